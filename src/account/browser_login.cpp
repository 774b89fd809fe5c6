/*
 * Runs the browser sign-in from start to stored session. A fresh verifier is made and only its
 * challenge goes out with the first request, which returns the page address and a `state`. The
 * local listener then waits for the redirect's code while the user signs in, and the last request
 * trades code, state and verifier for tokens. The order matters: each step uses what the one
 * before it produced, and the first failure ends the sign-in with a text for the user. Blocking
 * work, such as the wait itself, goes through run_blocking, while the requests are awaited
 * directly.
 */
#include "account/browser_login.h"

#include "account/api_envelope.h"
#include "account/pkce.h"
#include "account/session.h"
#include "account/sign_in_records.h"
#include "lib/json/json_writer.h"
#include "lib/runtime/runtime.h"
#include "lib/settings.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "net/url_rules.h"
#include "platform/url_opener.h"

namespace tavix::account {

namespace {

Error prefixed(std::string_view prefix, std::string_view text) {
  return make_error(std::string(prefix) + std::string(text));
}

// Asks for the sign-in page. Failures are sorted in order: no reply, a refusing status, an
// unreadable body, then a body that does not decode.
asio::awaitable<Result<SpotifyAuthUrlResponse>> start_sign_in(const WebService& service,
                                                              net::HttpClient& client,
                                                              const std::string& challenge) {
  net::HttpRequest request;
  request.url = net::with_query(service.url("/auth/spotify/url"), {{"codeChallenge", challenge}});
  auto reply = co_await net::send_request(service.runtime, client, request);
  if (!reply) co_return prefixed("Falha ao iniciar o login: ", reply.error());
  // Checked before the body, so a refusal gives this text even when its body could not be read
  // either.
  if (!net::is_success_status(reply->status)) {
    co_return make_error("Não foi possível iniciar o login. Tente novamente.");
  }
  constexpr std::string_view kUnexpected = "Resposta inesperada do servidor ao iniciar o login: ";
  if (reply->body_failure) co_return prefixed(kUnexpected, *reply->body_failure);
  auto start = decode_envelope<SpotifyAuthUrlResponse>(reply->body, read_spotify_auth_url_response);
  if (!start) co_return prefixed(kUnexpected, start.error());
  co_return std::move(*start);
}

// Trades the redirect's code for the session's tokens. The verifier leaves the program here for
// the first time, letting the service hash it and compare the result with the challenge sent at
// the start.
asio::awaitable<Result<LoginResultResponse>> finish_sign_in(
    const WebService& service, net::HttpClient& client, const LoginClientInfo& info,
    const std::string& code, const std::string& state, const std::string& verifier) {
  // Keys in ascending byte order, as the service expects them.
  json::JsonWriter body;
  body.begin_object();
  body.key("appVersion").string(info.app_version);
  body.key("arch").string(info.arch);
  body.key("code").string(code);
  body.key("codeVerifier").string(verifier);
  body.key("installationId").string(info.installation_id);
  body.key("platform").string(info.platform);
  body.key("state").string(state);
  net::HttpRequest request;
  request.method = net::HttpMethod::kPost;
  request.url = service.url("/auth/spotify/callback");
  request.json_body = body.end_object().take().take();
  auto reply = co_await net::send_request(service.runtime, client, request);
  if (!reply) co_return prefixed("Falha ao concluir o login: ", reply.error());
  if (!net::is_success_status(reply->status)) {
    co_return make_error("O servidor recusou o login. Tente novamente.");
  }
  constexpr std::string_view kUnexpected = "Resposta inesperada do servidor ao concluir o login: ";
  if (reply->body_failure) co_return prefixed(kUnexpected, *reply->body_failure);
  auto tokens = decode_envelope<LoginResultResponse>(reply->body, read_login_result_response);
  if (!tokens) co_return prefixed(kUnexpected, tokens.error());
  co_return std::move(*tokens);
}

// Opens the sign-in page; only an https page (or one on this machine) is handed to the
// browser, so the service cannot send the user anywhere in the clear.
Status open_sign_in_page(const SignInOptions& options, const std::string& url) {
  constexpr std::string_view kPrefix = "Não foi possível abrir o navegador para o login: ";
  if (!net::is_secure_or_loopback_url(url)) {
    return prefixed(kPrefix, "o endereço de login recebido do servidor não é https");
  }
  // An opener given in the options replaces the platform's, but it too sees only addresses that
  // passed the check above.
  Status opened =
      options.open_url ? options.open_url(url) : platform::open_url_in_default_handler(url);
  if (!opened) return prefixed(kPrefix, opened.error());
  return {};
}

// Opens the listener, the browser, and waits for the redirect's code; the listener is closed
// when this returns.
asio::awaitable<Result<std::string>> receive_code(const WebService& service,
                                                  const SignInOptions& options,
                                                  const SpotifyAuthUrlResponse& start) {
  // The port must be open before the browser is: a user who is already signed in may be redirected
  // at once, and the redirect would find nobody listening.
  auto listener = SignInListener::open(options.port);
  if (!listener) {
    co_return make_error("Não foi possível abrir a porta local " + std::to_string(options.port) +
                         " para o login: " + listener.error());
  }
  // The lambda borrows `options` and `start`; both outlive it, because this coroutine stays
  // suspended until the blocking call is done.
  Status opened =
      co_await run_blocking(service.runtime, [&] { return open_sign_in_page(options, start.url); });
  if (!opened) co_return std::move(opened).take_error();
  // Taken after the browser has opened, so a slow browser start does not use up the user's time.
  // With the default limit, the wait ends 180 seconds from here.
  const auto deadline = std::chrono::steady_clock::now() + options.wait_limit;
  co_return co_await run_blocking(service.runtime,
                                  [&] { return listener->wait_for_code(start.state, deadline); });
}

}  // namespace

// The parameters are references kept across suspensions, so the caller must keep the service,
// account, client information and options alive until the result arrives.
asio::awaitable<Result<AccountUser>> browser_login(const WebService& service, AccountState& account,
                                                   const LoginClientInfo& client_info,
                                                   const SignInOptions& options) {
  // Made anew for each sign-in and held in this frame until the final request; a challenge from
  // one attempt does not match the verifier of another.
  auto verifier = generate_code_verifier();
  if (!verifier) co_return prefixed("Falha ao iniciar o login: ", verifier.error());
  const std::string challenge = pkce_code_challenge(*verifier);

  // One client for both requests of this sign-in.
  net::HttpClient client;
  auto start = co_await start_sign_in(service, client, challenge);
  if (!start) co_return std::move(start).take_error();
  auto code = co_await receive_code(service, options, *start);
  if (!code) co_return std::move(code).take_error();
  // The state sent here is the one from the start reply, the same value the listener was given.
  auto tokens =
      co_await finish_sign_in(service, client, client_info, *code, start->state, *verifier);
  if (!tokens) co_return std::move(tokens).take_error();
  // Storing comes before success is reported: if it fails, the sign-in fails too, although the
  // service has already issued the tokens.
  if (Status stored = co_await store_session_tokens(service, account, *tokens); !stored) {
    co_return std::move(stored).take_error();
  }
  // The user is moved out last, once storing no longer needs the whole record.
  co_return std::move(tokens->user);
}

asio::awaitable<Result<AccountUser>> account_login(const WebService& service, Settings& settings,
                                                   AccountState& account,
                                                   const SignInOptions& options) {
  // Settings are a file, so they are read off the coroutine's thread. A failure here ends the
  // command before any request or browser window.
  auto client_info =
      co_await run_blocking(service.runtime, [&settings] { return login_client_info(settings); });
  if (!client_info) co_return std::move(client_info).take_error();
  co_return co_await browser_login(service, account, *client_info, options);
}

}  // namespace tavix::account
