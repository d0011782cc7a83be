#include "host/posix/posix_error.h"

#include <cstring>

namespace host::posix {
namespace {

// glibc offers the GNU strerror_r (returning the text) and other systems the XSI one (filling the
// buffer); overloads on the result type take whichever the headers declare.
[[maybe_unused]] const char* PickErrorText(int /*xsi_result*/, const char* buffer) {
  return buffer;
}
[[maybe_unused]] const char* PickErrorText(const char* gnu_result, const char* /*buffer*/) {
  return gnu_result;
}

}  // namespace

std::string ErrnoText(int error) {
  char buffer[256] = {};
  return PickErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace host::posix
