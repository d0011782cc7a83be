/*
 * Prepares a suite's process: GoogleTest first removes its own flags from argv, so ReadPathOptions
 * sees only what is left; a missing display ends with kCannotRunExitCode, and an unreadable option
 * ends with kMissingOptionExitCode.
 */
#include "tests/e2e/suite_start.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

constexpr int kMissingOptionExitCode = 2;

}  // namespace

std::optional<int> StartSuite(int& argc, char** argv, const char* suite,
                              const std::vector<PathOption>& more) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!HasDisplay(suite)) return kCannotRunExitCode;
  DriverPaths& paths = Paths();
  std::vector<PathOption> options = {{"--setup=", &paths.setup_template},
                                     {"--pack=", &paths.pack_tool},
                                     {"--child=", &paths.fake_setup}};
  // The suite's own options follow the three shared ones.
  options.insert(options.end(), more.begin(), more.end());
  if (!ReadPathOptions(argc, argv, suite, options)) return kMissingOptionExitCode;
  return std::nullopt;
}

}  // namespace e2e
