// An InstallerUi that also writes what the user sees into the log: each message and status text
// goes into the log, then on to the user interface that shows it (the window's, or one that
// shows nothing). Portable.
#pragma once

#include <string>

#include "app/run/install_log.h"
#include "host/installer_ui.h"

namespace app {

class LoggingUi final : public host::InstallerUi {
 public:
  // Neither is owned; both must outlive every call.
  LoggingUi(host::InstallerUi& shown, InstallLog& log) : shown_(shown), log_(log) {}

  void ShowUserMessage(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  void SetBusyCursor(bool busy) override;
  void EndProgram() override;

 private:
  host::InstallerUi& shown_;
  InstallLog& log_;
};

}  // namespace app
