// Times how soon an installer ends when the user cancels a running job, for
// bench/cancel_bench.py: starts it with TEMP and TMP set to the folder given, waits until its
// window is ready and past its first timer tick, presses OK, waits the milliseconds given (the
// job runs meanwhile), presses Escape, and waits for the process to end. Prints the milliseconds
// from Escape to the end, then how many items the product folder holds at the end.
//
// usage: cancel_bench_driver INSTALLER TEMP_FOLDER PRODUCT_FOLDER DELAY_MS
// Exit status 0 when the installer ended with 0 before any result box came; 1 otherwise.
#include "host/win32/win32.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "app/window/installer_form_controls.h"
#include "tests/e2e/driver_support.h"

namespace {

// The items of a folder, . and .. left out.
size_t CountItems(const std::string& folder) {
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  size_t count = 0;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") ++count;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: cancel_bench_driver INSTALLER TEMP_FOLDER PRODUCT_FOLDER DELAY_MS\n");
    return 1;
  }
  const std::string installer = argv[1];
  const std::string temp = argv[2];
  const std::string product = temp + "\\" + argv[3];
  const int delay_ms = std::stoi(argv[4]);
  e2e::InstallerRun run(installer, {{"TEMP", temp}, {"TMP", temp}});
  if (!run.started() || run.WaitForForm() == nullptr) {
    std::fprintf(stderr, "the installer's window did not come\n");
    return 1;
  }
  // Past the first timer tick (500 ms after the window was made): a press is carried out at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  if (!run.Click(run.Control(app::kOkButtonId))) {
    std::fprintf(stderr, "OK could not be pressed\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  if (!run.MessageBoxesNow().empty()) {
    std::fprintf(stderr, "the job ended before Escape\n");
    return 1;
  }
  const auto pressed = std::chrono::steady_clock::now();
  run.PressKey(VK_ESCAPE);
  const std::optional<DWORD> code = run.WaitForExit();
  const auto ended = std::chrono::steady_clock::now();
  if (code != std::optional<DWORD>(0)) {
    std::fprintf(stderr, "the installer did not end with 0\n");
    return 1;
  }
  std::printf("%.1f\n%zu\n", std::chrono::duration<double, std::milli>(ended - pressed).count(),
              CountItems(product));
  return 0;
}
