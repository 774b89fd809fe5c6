// Feeds arbitrary bodies to the web service's reply readers: the envelope with the start-up
// record and with the account user, and the error body. None may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "account/account_user.h"
#include "account/api_envelope.h"
#include "account/bootstrap_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavix::account;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto bootstrap = decode_envelope<BootstrapResult>(body, read_bootstrap_result);
  if (bootstrap.ok()) static_cast<void>(bootstrap_result_to_json(*bootstrap).text());
  auto user = decode_envelope<AccountUser>(body, read_account_user);
  if (user.ok()) static_cast<void>(account_user_to_json(*user).text());
  static_cast<void>(read_api_error_body(body));
  return 0;
}
