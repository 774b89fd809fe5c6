#include "lib/runtime/runtime.h"

#include "platform/usable_cores.h"

namespace tavix {

// One worker per processor this process may run on, however many the machine has.
Runtime::Runtime() : blocking_(512), workers_(platform::usable_cores()) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  workers_.stop();
  workers_.join();
}

}  // namespace tavix
