#include "account/account_state.h"

namespace tavix::account {

std::shared_ptr<AccountState> new_account_state() { return std::make_shared<AccountState>(); }

}  // namespace tavix::account
