/*
 * Makes the shared account state, on the steady clock or a clock the caller supplies.
 */
#include "account/account_state.h"

namespace tavix::account {

std::shared_ptr<AccountState> new_account_state() { return std::make_shared<AccountState>(); }

std::shared_ptr<AccountState> new_account_state(MonotonicClock clock) {
  return std::make_shared<AccountState>(std::move(clock));
}

}  // namespace tavix::account
