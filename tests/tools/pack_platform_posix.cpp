/*
 * Supplies the attribute bits a POSIX plain file reports: none.
 */
#include "tests/tools/pack_fixture.h"

namespace pack_testing {

uint32_t PlainFileAttributes() { return 0; }

}  // namespace pack_testing
