// What both halves of the thread layer do alike: a joinable thread's moves, and its join.
#include "host/thread.h"

#include <utility>

namespace host {

JoinableThread::~JoinableThread() { Join(); }

JoinableThread::JoinableThread(JoinableThread&& other) noexcept
    : native_(std::exchange(other.native_, NativeThread{})),
      started_(std::exchange(other.started_, false)) {}

JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept {
  if (this != &other) {
    Join();
    native_ = std::exchange(other.native_, NativeThread{});
    started_ = std::exchange(other.started_, false);
  }
  return *this;
}

void JoinableThread::Join() {
  if (!started_) return;
  WaitAndRelease(native_);
  native_ = NativeThread{};
  started_ = false;
}

}  // namespace host
