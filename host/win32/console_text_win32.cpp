#include "host/console_text.h"

#include <iostream>
#include <streambuf>

#include "format/utf8.h"
#include "host/win32/win32.h"

namespace host {
namespace {

// Collects what a stream writes and hands it to the console as UTF-16. A character whose bytes
// come in two writes waits for the rest, so that it is never shown as two broken halves.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (pending_.size() >= kFlushSize) WriteComplete();
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<size_t>(count));
    if (pending_.size() >= kFlushSize) WriteComplete();
    return count;
  }

  int sync() override {
    WriteComplete();
    return 0;
  }

 private:
  static constexpr size_t kFlushSize = 4096;

  void WriteComplete() {
    const size_t complete = format::CompleteUtf8Length(pending_);
    if (complete == 0) return;
    const win32::WideText wide = win32::Widen(pending_.substr(0, complete));
    pending_.erase(0, complete);
    const wchar_t* next = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(console_, next, left, &written, nullptr) || written == 0) return;
      next += written;
      left -= written;
    }
  }

  HANDLE console_;
  std::string pending_;
};

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void ShowOnConsole(std::ostream& stream, DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (!IsConsole(handle)) return;
  stream.flush();
  // Never freed: the stream writes through it until the program's very end, after every
  // destructor that could free it has run.
  stream.rdbuf(new ConsoleBuffer(handle));
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(win32::Narrow(argv[i]));
  return arguments;
}

void ShowUtf8OnConsole() {
  ShowOnConsole(std::cout, STD_OUTPUT_HANDLE);
  ShowOnConsole(std::cerr, STD_ERROR_HANDLE);
}

}  // namespace host
