#include "account/session.h"

#include "account/api_envelope.h"
#include "lib/json/json_writer.h"
#include "lib/runtime/runtime.h"
#include "lib/secrets.h"
#include "net/http_client.h"
#include "net/http_status.h"

namespace tavix::account {

namespace {

constexpr std::string_view kExpiredText = "Sessão expirada. Faça login novamente.";
constexpr std::string_view kRefreshFailedPrefix = "Falha ao renovar a sessão: ";
constexpr std::string_view kRefreshUnexpectedPrefix =
    "Resposta inesperada do servidor ao renovar a sessão: ";

Error prefixed(std::string_view prefix, std::string_view text) {
  return make_error(std::string(prefix) + std::string(text));
}

// Only these refusals say that the refresh token itself is no good; any other status (an
// outage, a rate limit) keeps it, so that a bad moment of the service signs nobody out.
bool refusal_ends_session(long status) { return status == 400 || status == 401 || status == 403; }

enum class StoreOutcome { kStored, kDiscarded };

// Saves the refresh token, then caches the access token. With `logouts_seen` (a refresh), a
// logout begun since the refresh token was read makes it store nothing; a logout counts itself
// only while holding the write lock, so none can begin while this runs.
asio::awaitable<Result<StoreOutcome>> store_tokens(const WebService& service, AccountState& account,
                                                   const LoginResultResponse& tokens,
                                                   std::optional<std::uint64_t> logouts_seen) {
  AsyncLock writing = co_await account.token_writes.lock();
  if (logouts_seen) {
    auto session = co_await account.session.lock();
    if (session->logouts != *logouts_seen) co_return StoreOutcome::kDiscarded;
  }
  Status saved = co_await run_blocking(
      service.runtime, [&tokens] { return save_secret(kRefreshTokenEntry, tokens.refresh_token); });
  if (!saved) co_return std::move(saved).take_error();
  auto session = co_await account.session.lock();
  session->token = CachedAccessToken{tokens.access_token, account.now() + kAccessTokenLifetime};
  co_return StoreOutcome::kStored;
}

// Deletes the stored refresh token after a refusal, unless a sign-in has meanwhile stored
// another one.
asio::awaitable<void> forget_refused_token(const WebService& service, AccountState& account,
                                           const std::string& refused) {
  AsyncLock writing = co_await account.token_writes.lock();
  co_await run_blocking(service.runtime, [&refused] {
    auto stored = read_secret(kRefreshTokenEntry);
    if (stored && stored->has_value() && **stored != refused) return;
    (void)delete_secret(kRefreshTokenEntry);
  });
}

// The stored refresh token and the count of logouts begun when it was read. Read under the
// write lock, so a logout (which counts itself under that lock) is either wholly before the
// read or counted after it.
struct StoredRefreshToken {
  std::optional<std::string> token;
  std::uint64_t logouts_seen = 0;
};

asio::awaitable<Result<StoredRefreshToken>> read_refresh_token(const WebService& service,
                                                               AccountState& account) {
  AsyncLock writing = co_await account.token_writes.lock();
  StoredRefreshToken stored;
  {
    auto session = co_await account.session.lock();
    stored.logouts_seen = session->logouts;
  }
  auto token =
      co_await run_blocking(service.runtime, [] { return read_secret(kRefreshTokenEntry); });
  if (!token) co_return std::move(token).take_error();
  stored.token = std::move(*token);
  co_return stored;
}

AccessTokenOutcome store_failure(Error error) { return AccessTokenOutcome(std::move(error), true); }

asio::awaitable<AccessTokenOutcome> refresh_session(const WebService& service,
                                                    AccountState& account) {
  auto stored = co_await read_refresh_token(service, account);
  if (!stored) co_return store_failure(std::move(stored).take_error());
  if (!stored->token) co_return make_error(std::string(kNoSessionText));
  const std::string refresh_token = std::move(*stored->token);
  const std::uint64_t logouts_seen = stored->logouts_seen;
  if (!net::is_transmittable_token(refresh_token))
    co_return prefixed(kRefreshFailedPrefix, net::kBuilderError);

  net::HttpClient client;
  net::HttpRequest request;
  request.method = net::HttpMethod::kPost;
  request.url = service.url("/auth/refresh");
  request.json_body = refresh_token_body(refresh_token);
  auto reply = co_await net::send_request(service.runtime, client, request);
  if (!reply) co_return prefixed(kRefreshFailedPrefix, reply.error());
  if (!net::is_success_status(reply->status)) {
    if (refusal_ends_session(reply->status)) {
      co_await forget_refused_token(service, account, refresh_token);
      co_return make_error(std::string(kExpiredText));
    }
    co_return prefixed(kRefreshFailedPrefix, net::status_text(reply->status));
  }
  if (reply->body_failure) co_return prefixed(kRefreshUnexpectedPrefix, *reply->body_failure);
  auto tokens = decode_envelope<LoginResultResponse>(reply->body, read_login_result_response);
  if (!tokens) co_return prefixed(kRefreshUnexpectedPrefix, tokens.error());

  auto outcome = co_await store_tokens(service, account, *tokens, logouts_seen);
  if (!outcome) co_return store_failure(std::move(outcome).take_error());
  if (*outcome == StoreOutcome::kDiscarded) co_return make_error(std::string(kNoSessionText));
  co_return std::move(tokens->access_token);
}

}  // namespace

asio::awaitable<Result<std::string>> ensure_access_token(const WebService& service,
                                                         AccountState& account) {
  co_return (co_await obtain_access_token(service, account)).token;
}

asio::awaitable<AccessTokenOutcome> obtain_access_token(const WebService& service,
                                                        AccountState& account) {
  std::shared_ptr<RefreshFlight> flight;
  AsyncLock leading;  // held while this call runs the refresh
  bool leads = false;
  {
    auto session = co_await account.session.lock();
    if (session->token && account.now() < session->token->expires_at) {
      co_return session->token->access_token;
    }
    if (session->refresh) {
      flight = session->refresh;
    } else {
      flight = std::make_shared<RefreshFlight>();
      (void)flight->running.try_lock();  // a new mutex: always free
      leading = AsyncLock(&flight->running);
      leads = true;
      session->refresh = flight;
    }
  }
  if (!leads) {
    AsyncLock finished = co_await flight->running.lock();
    co_return *flight->outcome;
  }
  AccessTokenOutcome outcome = co_await refresh_session(service, account);
  {
    auto session = co_await account.session.lock();
    session->refresh.reset();
    flight->outcome = outcome;
  }
  co_return outcome;
}

asio::awaitable<Result<std::string>> renew_access_token(const WebService& service,
                                                        AccountState& account,
                                                        const std::string& refused) {
  {
    auto session = co_await account.session.lock();
    if (session->token && session->token->access_token == refused) session->token.reset();
  }
  co_return co_await ensure_access_token(service, account);
}

asio::awaitable<Status> store_session_tokens(const WebService& service, AccountState& account,
                                             const LoginResultResponse& tokens) {
  auto outcome = co_await store_tokens(service, account, tokens, std::nullopt);
  if (!outcome) co_return std::move(outcome).take_error();
  co_return Status{};
}

std::string refresh_token_body(std::string_view refresh_token) {
  json::JsonWriter out;
  out.begin_object().key("refreshToken").string(refresh_token);
  return out.end_object().take().take();
}

}  // namespace tavix::account
