#pragma once

#include <cstdio>

namespace tavix::platform {

// Holds the C library's lock on a stream while it lives, so that what is written through it
// (std::cout too, which writes through stdout) comes out whole: POSIX's flockfile, the C
// runtime's _lock_file on Windows.
class StreamLock {
 public:
  explicit StreamLock(std::FILE* stream) : stream_(stream) {
#ifdef _WIN32
    _lock_file(stream_);
#else
    flockfile(stream_);
#endif
  }
  ~StreamLock() {
#ifdef _WIN32
    _unlock_file(stream_);
#else
    funlockfile(stream_);
#endif
  }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  std::FILE* stream_;
};

}  // namespace tavix::platform
