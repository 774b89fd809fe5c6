#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "lib/runtime/unique_callback.h"

namespace tavix {

// Runs the synchronous commands one at a time, in call order, off the UI thread, so the
// window keeps drawing (and showing progress) while one runs.
class CommandThread {
 public:
  CommandThread();
  ~CommandThread();
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  void post(UniqueCallback job);
  // Blocks until the command that is running now, if any, has returned.
  void wait_for_running();

 private:
  void work();

  // Guards the queue, the running flag and the stop flag.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<UniqueCallback> jobs_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tavix
