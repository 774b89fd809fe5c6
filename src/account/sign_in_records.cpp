/*
 * Reads the two sign-in replies from JSON into their structs. Each reader gives read_struct a
 * table of keys and a callback, which picks the field to fill by the key's position in that table.
 */
#include "account/sign_in_records.h"

#include <array>
#include <string_view>

#include "account/record_fields.h"

namespace tavix::account {

namespace {

// Reordering these keys would swap the fields: position 0 fills `url`, and the other fills
// `state`.
constexpr std::array<std::string_view, 2> kAuthUrlKeys = {"url", "state"};
constexpr std::array<std::string_view, 3> kLoginResultKeys = {"user", "accessToken",
                                                              "refreshToken"};

}  // namespace

bool read_spotify_auth_url_response(json::TextReader& reader, SpotifyAuthUrlResponse& response) {
  return reader.read_struct("SpotifyAuthUrlResponse", kAuthUrlKeys, 0b11, [&](std::size_t index) {
    return read_text(reader, index == 0 ? response.url : response.state);
  });
}

bool read_login_result_response(json::TextReader& reader, LoginResultResponse& response) {
  return reader.read_struct("LoginResultResponse", kLoginResultKeys, 0b111, [&](std::size_t index) {
    switch (index) {
      case 0:
        return read_account_user(reader, response.user);
      case 1:
        return read_text(reader, response.access_token);
      // Position 2, "refreshToken", is the one left.
      default:
        return read_text(reader, response.refresh_token);
    }
  });
}

}  // namespace tavix::account
