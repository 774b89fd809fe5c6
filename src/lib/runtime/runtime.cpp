#include "lib/runtime/runtime.h"

#include <algorithm>
#include <thread>

namespace tavix {

namespace {

std::size_t worker_count() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

Runtime::Runtime() : blocking_(512), workers_(worker_count()) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  workers_.stop();
  workers_.join();
}

}  // namespace tavix
