#pragma once

#include <asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "account/account_state.h"
#include "account/sign_in_records.h"
#include "account/web_service.h"
#include "base/result.h"

namespace tavix::account {

// How long the program trusts an access token, from the moment it stores it.
inline constexpr std::chrono::seconds kAccessTokenLifetime{3000};

// "Sessão não encontrada. Faça login novamente."
inline constexpr std::string_view kNoSessionText = "Sessão não encontrada. Faça login novamente.";

// An access token for the `Authorization` header: the cached one while it is younger than
// 3000 seconds, else a fresh one from a refresh with the stored refresh token. Only one
// refresh runs at a time; callers that come meanwhile get its outcome. Errors: the
// credential store's text; "Sessão não encontrada. Faça login novamente." (nothing sent);
// "Sessão expirada. Faça login novamente." (refused with 400, 401 or 403: the stored refresh
// token is deleted); "Falha ao renovar a sessão: " with the client's text or the status;
// "Resposta inesperada do servidor ao renovar a sessão: " with the client's text.
asio::awaitable<Result<std::string>> ensure_access_token(const WebService& service,
                                                         AccountState& account);
// The same, telling a failure of the credential store from the others.
asio::awaitable<AccessTokenOutcome> obtain_access_token(const WebService& service,
                                                        AccountState& account);

// A token in place of `refused`, which the service has just refused though it is still cached:
// the cache is emptied unless it already holds another token, then ensure_access_token runs
// (a refresh, shared with any under way). Errors: those of ensure_access_token.
asio::awaitable<Result<std::string>> renew_access_token(const WebService& service,
                                                        AccountState& account,
                                                        const std::string& refused);

// Saves the refresh token of a sign-in, then caches its access token for 3000 seconds. When the
// save fails, its error is returned and the cache keeps its previous value.
asio::awaitable<Status> store_session_tokens(const WebService& service, AccountState& account,
                                             const LoginResultResponse& tokens);

// The body {"refreshToken": token} that the refresh and the logout send.
std::string refresh_token_body(std::string_view refresh_token);

}  // namespace tavix::account
