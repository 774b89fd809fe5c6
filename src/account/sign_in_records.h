#pragma once

#include <string>

#include "account/account_user.h"
#include "lib/json/text_reader.h"

namespace tavix::account {

// The reply to the login start: the sign-in page to open and the state the redirect must carry.
struct SpotifyAuthUrlResponse {
  std::string url;
  std::string state;
};

// The reply to the login finish and to a refresh.
struct LoginResultResponse {
  AccountUser user;
  std::string access_token;
  std::string refresh_token;
};

bool read_spotify_auth_url_response(json::TextReader& reader, SpotifyAuthUrlResponse& response);
bool read_login_result_response(json::TextReader& reader, LoginResultResponse& response);

}  // namespace tavix::account
