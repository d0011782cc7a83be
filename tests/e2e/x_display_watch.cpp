#include "tests/e2e/x_display_watch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>

#include "tests/e2e/driver_support.h"
#include "tests/e2e/package_fixture.h"
#include "tests/e2e/unix_command.h"

namespace e2e {
namespace {

// Where Wine's X11 driver keeps the X window of a top-level window.
constexpr char kXWindowProperty[] = "__wine_x11_whole_window";
// How xev reports a mapping heard through the root window: the event's first line, and on the
// next line the window mapped ("    event 0x1e3, window 0x2200001, override NO").
constexpr char kMapNotify[] = "MapNotify event";
constexpr char kWindowField[] = ", window ";
// A marker mapped before the listener listened is never reported; it is mapped again after this
// long without a report.
constexpr std::chrono::milliseconds kMapAgainAfter{500};

void HandleOwnMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

}  // namespace

MappedWindowWatch::MappedWindowWatch(const std::string& folder)
    : output_(folder + "\\x-events.txt"), process_file_(folder + "\\x-listener.pid") {
  const std::string script = "xev -root -event substructure </dev/null >" +
                             ShellQuote(UnixPath(output_)) + " 2>&1 & echo $! >" +
                             ShellQuote(UnixPath(process_file_));
  started_ = RunUnixShell(script) == 0;
  ready_ = started_ && MarkerHeard();
}

MappedWindowWatch::~MappedWindowWatch() {
  if (started_) RunUnixShell("kill $(cat " + ShellQuote(UnixPath(process_file_)) + ")");
}

std::string MappedWindowWatch::Account() const {
  if (!started_) return "the host shell did not start xev (Debian package x11-utils)";
  std::ostringstream account;
  account << (ready_ ? "xev heard these mappings: " : "xev did not report the test's window: ");
  for (const std::string& window : Mapped()) account << window << " ";
  account << "(markers:";
  for (const std::string& marker : markers_) account << " " << marker;
  account << ")";
  if (!ready_) account << "\n" << ReadFileBytes(output_);
  return account.str();
}

std::vector<std::string> MappedWindowWatch::MappedSoFar() {
  if (!ready_ || !MarkerHeard()) return {"<the watch stopped hearing>"};
  std::vector<std::string> mapped = Mapped();
  mapped.erase(std::remove_if(mapped.begin(), mapped.end(),
                              [this](const std::string& window) {
                                return std::find(markers_.begin(), markers_.end(), window) !=
                                       markers_.end();
                              }),
               mapped.end());
  return mapped;
}

std::string MappedWindowWatch::XWindowOf(HWND window) {
  const auto value = reinterpret_cast<uintptr_t>(GetPropA(window, kXWindowProperty));
  if (value == 0) return {};
  std::ostringstream text;
  text << "0x" << std::hex << value;
  return text.str();
}

bool MappedWindowWatch::MarkerHeard() {
  HWND marker = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP, 0,
                                0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!marker) return false;
  ShowWindow(marker, SW_SHOWNOACTIVATE);
  const std::string id = XWindowOf(marker);
  markers_.push_back(id);
  auto map_again_at = std::chrono::steady_clock::now() + kMapAgainAfter;
  const bool heard = !id.empty() && WaitFor([&] {
    HandleOwnMessages();
    const std::vector<std::string> mapped = Mapped();
    if (std::find(mapped.begin(), mapped.end(), id) != mapped.end()) return true;
    if (std::chrono::steady_clock::now() >= map_again_at) {
      ShowWindow(marker, SW_HIDE);
      ShowWindow(marker, SW_SHOWNOACTIVATE);
      map_again_at = std::chrono::steady_clock::now() + kMapAgainAfter;
    }
    return false;
  });
  DestroyWindow(marker);
  HandleOwnMessages();
  return heard;
}

std::vector<std::string> MappedWindowWatch::Mapped() const {
  std::vector<std::string> mapped;
  std::istringstream lines(ReadFileBytes(output_));
  std::string line;
  bool after_map_notify = false;
  while (std::getline(lines, line)) {
    if (after_map_notify) {
      const size_t field = line.find(kWindowField);
      if (field != std::string::npos) {
        const size_t start = field + sizeof(kWindowField) - 1;
        mapped.push_back(line.substr(start, line.find(',', start) - start));
      }
    }
    after_map_notify = line.rfind(kMapNotify, 0) == 0;
  }
  return mapped;
}

}  // namespace e2e
