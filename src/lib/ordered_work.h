#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tavix {

// Runs `prepare(index, worker)` once for every index below `count` on a few worker threads,
// ahead of the caller, who takes the results in index order with `take`. A result the caller
// asks for before any worker has started it is prepared on the caller's own thread. `worker`
// tells the threads apart (0 .. workers; the caller's thread is `workers`), so each can keep
// buffers of its own. An exception thrown by `prepare` is thrown again by `take`.
template <typename Result>
class OrderedWork {
 public:
  using Prepare = std::function<Result(std::size_t index, std::size_t worker)>;

  OrderedWork(std::size_t count, std::size_t workers, Prepare prepare)
      : prepare_(std::move(prepare)),
        slots_(count),
        states_(std::make_unique<std::atomic<State>[]>(count)) {
    for (std::size_t i = 0; i < count; ++i) states_[i].store(State::kFree);
    threads_.reserve(workers);
    for (std::size_t worker = 0; worker < workers; ++worker) {
      threads_.emplace_back([this, worker](std::stop_token stop) { work(stop, worker); });
    }
  }

  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;
  ~OrderedWork() { stop(); }

  std::size_t size() const { return slots_.size(); }

  // The result at `index`, moved out; each index is taken at most once.
  Result take(std::size_t index) {
    State expected = State::kFree;
    if (states_[index].compare_exchange_strong(expected, State::kClaimed)) {
      run(index, threads_.size());
    } else {
      wait_until_ready(index);
    }
    Slot& slot = slots_[index];
    if (slot.failure) std::rethrow_exception(slot.failure);
    return std::move(*slot.result);
  }

  // Starts no further result and waits for those already started. Afterwards `prepared`
  // tells which of the results not taken exist, so the caller can undo them.
  void stop() {
    for (std::jthread& thread : threads_) thread.request_stop();
    threads_.clear();
  }

  // After `stop`: whether the result at `index` was made (and holds no exception).
  bool prepared(std::size_t index) const {
    return states_[index].load() == State::kReady && slots_[index].result.has_value();
  }
  Result& peek(std::size_t index) { return *slots_[index].result; }

 private:
  enum class State : unsigned char { kFree, kClaimed, kReady };
  static constexpr int kYieldsBeforeSleeping = 16;
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
  };

  // A result is most often ready within a few yields; going to sleep at once would cost a
  // wake-up, a switch on both threads, for nearly every result.
  void wait_until_ready(std::size_t index) {
    for (int yields = 0; yields < kYieldsBeforeSleeping; ++yields) {
      if (states_[index].load() == State::kReady) return;
      std::this_thread::yield();
    }
    std::unique_lock lock(ready_mutex_);
    ++sleepers_;
    ready_.wait(lock, [&] { return states_[index].load() == State::kReady; });
    --sleepers_;
  }

  void work(const std::stop_token& stop, std::size_t worker) {
    while (!stop.stop_requested()) {
      const std::size_t index = next_.fetch_add(1);
      if (index >= slots_.size()) return;
      State expected = State::kFree;
      if (states_[index].compare_exchange_strong(expected, State::kClaimed)) run(index, worker);
    }
  }

  void run(std::size_t index, std::size_t worker) {
    Slot& slot = slots_[index];
    try {
      slot.result.emplace(prepare_(index, worker));
    } catch (...) {
      slot.failure = std::current_exception();
    }
    states_[index].store(State::kReady);
    // Only a sleeper needs waking: it counts itself before it checks, and this load follows
    // the store, so either it finds the result ready or this finds it. Taking the lock once
    // then waits until it sleeps, so the wake-up is not lost.
    if (sleepers_.load() == 0) return;
    { const std::lock_guard lock(ready_mutex_); }
    ready_.notify_all();
  }

  Prepare prepare_;
  std::vector<Slot> slots_;
  std::unique_ptr<std::atomic<State>[]> states_;
  std::atomic<std::size_t> next_{0};
  // Not std::atomic::wait: winpthreads' form of it never wakes.
  std::mutex ready_mutex_;
  std::condition_variable ready_;
  // Callers asleep on `ready_`; changed under `ready_mutex_`.
  std::atomic<int> sleepers_{0};
  // Last, so the threads end before what they use is destroyed.
  std::vector<std::jthread> threads_;
};

}  // namespace tavix
