/*
 * Sends the account's logout, terms acceptance and profile update to the web service. The last two
 * share a path: ensure_access_token yields a token, send_authorized carries the request, and the
 * answer is checked in layers, first for a token failure, then for a failed exchange, then for the
 * HTTP status. Logout instead puts the stored refresh token in the request body and coordinates
 * with refreshes through token_writes and the session's logout count. Credential-store calls go
 * through run_blocking, and the session lock is held only in short blocks without network or store
 * access.
 */
#include "account/account_requests.h"

#include "account/api_envelope.h"
#include "account/authorized_request.h"
#include "account/session.h"
#include "lib/runtime/runtime.h"
#include "lib/secrets.h"
#include "net/http_client.h"
#include "net/http_status.h"

namespace tavix::account {

namespace {

// Tells the service to revoke `refresh_token`; the outcome does not matter.
asio::awaitable<void> send_logout(const WebService& service, const std::string& refresh_token) {
  // A token that cannot be transmitted is not sent, and the logout still goes on locally.
  if (!net::is_transmittable_token(refresh_token)) co_return;
  net::HttpClient client;
  net::HttpRequest request;
  request.method = net::HttpMethod::kPost;
  request.url = service.url("/auth/logout");
  request.json_body = refresh_token_body(refresh_token);
  request.reads_body = false;
  (void)co_await net::send_request(service.runtime, client, request);
}

}  // namespace

asio::awaitable<Status> account_logout(const WebService& service, AccountState& account) {
  // Counted under the write lock: a refresh that read the stored token before this point
  // stores nothing, and one that reads it later finds the entry gone. A logout that cannot read
  // the store is none, so it is counted only after the read.
  AsyncLock writing = co_await account.token_writes.lock();
  // An error ends the logout with the count, the cached token and the stored entry untouched. An
  // empty entry only skips the request; the clearing and deletion below still run.
  auto stored =
      co_await run_blocking(service.runtime, [] { return read_secret(kRefreshTokenEntry); });
  if (!stored) co_return std::move(stored).take_error();
  {
    auto session = co_await account.session.lock();
    // Counted before the request goes out, so that a refresh finishing while send_logout waits
    // already sees the newer count.
    ++session->logouts;
  }
  if (stored->has_value()) co_await send_logout(service, **stored);
  {
    auto session = co_await account.session.lock();
    // The session lock is taken a second time instead of being kept from above, because the
    // network request lies between the two.
    session->token.reset();
  }
  // `writing` lives until this deletion has finished, so no refresh can save a token between the
  // read and the delete.
  co_return co_await run_blocking(service.runtime,
                                  [] { return delete_secret(kRefreshTokenEntry); });
}

asio::awaitable<Status> accept_terms(const WebService& service, AccountState& account) {
  auto token = co_await ensure_access_token(service, account);
  if (!token) co_return std::move(token).take_error();
  net::HttpClient client;
  net::HttpRequest request;
  request.method = net::HttpMethod::kPost;
  request.url = service.url("/app-config/accept-terms");
  request.reads_body = false;
  auto sent =
      co_await send_authorized(service, account, client, std::move(request), std::move(*token));
  // `sent` holds a result within a result: the outer failure is passed on unchanged, while the
  // inner one is that of the exchange and gets this function's prefix.
  if (!sent) co_return std::move(sent).take_error();
  const auto& reply = *sent;
  if (!reply) co_return make_error("Falha ao registrar o aceite dos termos: " + reply.error());
  if (!net::is_success_status(reply->status)) {
    co_return make_error("Não foi possível registrar o aceite dos termos.");
  }
  co_return Status{};
}

asio::awaitable<Result<AccountUser>> update_profile(const WebService& service,
                                                    AccountState& account,
                                                    const UpdateProfileRequest& profile) {
  auto token = co_await ensure_access_token(service, account);
  if (!token) co_return std::move(token).take_error();
  net::HttpClient client;
  net::HttpRequest request;
  request.method = net::HttpMethod::kPatch;
  request.url = service.url("/users/me");
  request.json_body = update_profile_request_body(profile);
  auto sent =
      co_await send_authorized(service, account, client, std::move(request), std::move(*token));
  if (!sent) co_return std::move(sent).take_error();
  const auto& reply = *sent;
  if (!reply) co_return make_error("Falha ao salvar o perfil: " + reply.error());
  // The status is checked before the body, so a refused update is reported as not saved, even if
  // its body could not be read.
  if (!net::is_success_status(reply->status))
    co_return make_error("Não foi possível salvar o perfil.");
  constexpr std::string_view kUnexpected = "Resposta inesperada do servidor ao salvar o perfil: ";
  // A success status can still come with a body that failed to arrive. The profile may then be
  // saved already, so the text speaks of an unexpected answer.
  if (reply->body_failure) co_return make_error(std::string(kUnexpected) + *reply->body_failure);
  auto user = decode_envelope<AccountUser>(reply->body, read_account_user);
  if (!user) co_return make_error(std::string(kUnexpected) + user.error());
  co_return std::move(*user);
}

}  // namespace tavix::account
