// The fault and hardening suite of Setup.exe under Wine. Its programs and files come on the
// command line:
//   fault_e2e_tests --setup=Setup.exe --pack=setup-pack.exe --child=fake_setup.exe
//                   --plant=planted.dll
#include <gtest/gtest.h>

#include <optional>

#include "tests/e2e/fault_fixture.h"
#include "tests/e2e/suite_start.h"

int main(int argc, char** argv) {
  const std::optional<int> cannot_run = e2e::StartSuite(
      argc, argv, "fault_e2e_tests", {{"--plant=", &e2e::ExtraPaths().planted_dll}});
  if (cannot_run) return *cannot_run;
  return RUN_ALL_TESTS();
}
