// What the language runtime does in the installer where its own definitions would bring in more
// code than the installer's own: defined here, the runtime's are never linked.
//
// Ending on an exception that nothing catches, where nothing may leave: end, at once. The
// runtime's default handler prints the exception's demangled type to the standard error stream
// first, which a windowed program does not have; its demangler and formatted printing are a sixth
// of the program's code.
//
// The standard library's own throws (a string beyond its largest size, a position out of range,
// memory that runs out): the runtime's versions build the standard exception types, whose message
// is a reference-counted string of the older library ABI with a second string implementation
// behind it, a tenth of the program. Here they throw an exception that carries the library's
// message as it is; every handler in the installer catches std::exception and reports what(),
// which reads the same. Memory that runs out still throws std::bad_alloc.
// The library declares the throws it calls in <bits/functexcept.h>.
#include <bits/functexcept.h>

#include <cstdlib>
#include <exception>
#include <new>

namespace __gnu_cxx {

void __verbose_terminate_handler();

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

namespace {

class LibraryError : public std::exception {
 public:
  explicit LibraryError(const char* text) : text_(text) {}
  const char* what() const noexcept override { return text_; }

 private:
  const char* text_;
};

}  // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw LibraryError("std::bad_cast"); }
void __throw_bad_typeid() { throw LibraryError("std::bad_typeid"); }
void __throw_bad_exception() { throw LibraryError("std::bad_exception"); }
void __throw_logic_error(const char* text) { throw LibraryError(text); }
void __throw_domain_error(const char* text) { throw LibraryError(text); }
void __throw_invalid_argument(const char* text) { throw LibraryError(text); }
void __throw_length_error(const char* text) { throw LibraryError(text); }
void __throw_out_of_range(const char* text) { throw LibraryError(text); }
// The format's arguments are left out: the text names the operation that failed.
void __throw_out_of_range_fmt(const char* text, ...) { throw LibraryError(text); }
void __throw_runtime_error(const char* text) { throw LibraryError(text); }
void __throw_range_error(const char* text) { throw LibraryError(text); }
void __throw_overflow_error(const char* text) { throw LibraryError(text); }
void __throw_underflow_error(const char* text) { throw LibraryError(text); }

}  // namespace std
