#pragma once

#include <asio/awaitable.hpp>

#include "account/account_state.h"
#include "account/bootstrap_records.h"
#include "account/web_service.h"
#include "base/result.h"

namespace tavix::account {

// Asks the service for the data of the start-up decision, with the access token when one can
// be had (without a session the request simply goes out without it; a token the service
// refuses with 401 is renewed once, and without a renewal the request goes out without it).
// Errors: the credential store's text when it fails on the way to a token; "Falha ao
// consultar o servidor: " with the client's text, "O servidor respondeu com erro ({status})."
// and "Resposta inesperada do servidor: " with the client's text.
asio::awaitable<Result<BootstrapResult>> bootstrap_app(const WebService& service,
                                                       AccountState& account);

}  // namespace tavix::account
