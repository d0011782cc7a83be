// How every end-to-end suite starts: GoogleTest takes its own options, the suite needs an X
// display, and the programs it drives come on its command line:
//   SUITE --setup=Setup.exe --pack=setup-pack.exe --child=fake_setup.exe [further options]
#pragma once

#include <optional>
#include <vector>

#include "tests/e2e/driver_support.h"

namespace e2e {

// Reads the three programs into Paths() and the suite's further path options into `more`. The
// exit status to end with when the suite cannot run here or an option is missing (it says why);
// none when its tests may run.
std::optional<int> StartSuite(int& argc, char** argv, const char* suite,
                              const std::vector<PathOption>& more = {});

}  // namespace e2e
