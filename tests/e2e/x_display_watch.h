// Which windows the X display has shown, as the display itself reports it. Under Wine every
// top-level window of a Windows program is an X window, a child of the root window while no
// window manager runs; an X client on the host side (xev, listening to the root window's
// substructure) hears the X server map each one, however briefly it is shown, whichever program
// it belongs to.
#pragma once

#include <string>
#include <vector>

#include "host/win32/win32.h"

namespace e2e {

class MappedWindowWatch {
 public:
  // Starts listening; `folder` (Windows spelling) takes what the listener hears. ready() once it
  // was heard to hear: a window of the test's own was mapped and reported.
  explicit MappedWindowWatch(const std::string& folder);
  ~MappedWindowWatch();
  MappedWindowWatch(const MappedWindowWatch&) = delete;
  MappedWindowWatch& operator=(const MappedWindowWatch&) = delete;

  bool ready() const { return ready_; }
  // Says why the watch is not ready, or what it heard, for a failure message.
  std::string Account() const;

  // The X windows (as "0x..." numbers) mapped since the watch started, the test's own marker
  // windows left out. First maps a new marker and waits until it is reported: the X server
  // reports in order, so everything mapped before has been reported by then too.
  std::vector<std::string> MappedSoFar();

  // The X window that Wine made for a window of any program of the session; empty when it has
  // none (yet).
  static std::string XWindowOf(HWND window);

 private:
  bool MarkerHeard();
  std::vector<std::string> Mapped() const;

  std::string output_;
  std::string process_file_;
  std::vector<std::string> markers_;
  bool started_ = false;
  bool ready_ = false;
};

}  // namespace e2e
