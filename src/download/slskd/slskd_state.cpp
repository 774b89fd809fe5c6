#include "download/slskd/slskd_state.h"

#include "lib/runtime/runtime.h"

namespace tavix::slskd {

std::shared_ptr<SlskdState> new_slskd_state() { return std::make_shared<SlskdState>(); }

asio::awaitable<void> stop_slskd_process(Runtime& runtime, SlskdState& state) {
  auto slot = co_await state.slot.lock();
  std::optional<SlskdRuntime> taken = std::exchange(*slot, std::nullopt);
  if (!taken || !taken->process) co_return;
  platform::ChildProcess process = std::move(*taken->process);
  taken.reset();
  if (!process.kill()) co_return;
  // The wait blocks, so it runs on the blocking pool while this task keeps the lock.
  co_await run_blocking(runtime, [&process] { (void)process.wait(); });
}

}  // namespace tavix::slskd
