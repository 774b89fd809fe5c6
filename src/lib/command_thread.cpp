/*
 * A single worker takes jobs from the front of a shared queue, with one mutex and one condition
 * variable serving both the worker and wait_for_running.
 */
#include "lib/command_thread.h"

namespace tavix {

// thread_ is declared last, so the members that work() uses exist before it starts.
CommandThread::CommandThread() : thread_([this] { work(); }) {}

CommandThread::~CommandThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Waiting jobs are dropped unrun; join still waits for the one in progress.
    jobs_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void CommandThread::post(UniqueCallback job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void CommandThread::wait_for_running() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !running_; });
}

void CommandThread::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    UniqueCallback job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    lock.unlock();
    job();
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace tavix
