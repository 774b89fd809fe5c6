/*
 * Polls a condition every 20 ms until it holds or the limit passes; the condition comes before the
 * clock, so it runs at least once.
 */
#pragma once

#include <chrono>
#include <thread>

namespace tavix::testing {

// Waits up to `limit` for `condition`.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace tavix::testing
