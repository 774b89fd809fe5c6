#pragma once

#include <asio/awaitable.hpp>

#include "account/account_state.h"
#include "account/account_user.h"
#include "account/update_profile_request.h"
#include "account/web_service.h"
#include "base/result.h"

namespace tavix::account {

// Ends the session here: tells the service (whatever it answers), forgets the cached token and
// deletes the stored refresh token. A refresh under way when it begins stores nothing.
// Errors: the credential store's texts.
asio::awaitable<Status> account_logout(const WebService& service, AccountState& account);

// Records that the signed-in user accepts the current terms. Errors: the token provider's
// text, "Falha ao registrar o aceite dos termos: " with the client's text, "Não foi possível
// registrar o aceite dos termos.".
asio::awaitable<Status> accept_terms(const WebService& service, AccountState& account);

// Saves the profile fields that have a value and returns the user as the service now has it.
// Errors: the token provider's text, "Falha ao salvar o perfil: " with the client's text,
// "Não foi possível salvar o perfil.", "Resposta inesperada do servidor ao salvar o perfil: ".
asio::awaitable<Result<AccountUser>> update_profile(const WebService& service,
                                                    AccountState& account,
                                                    const UpdateProfileRequest& request);

}  // namespace tavix::account
