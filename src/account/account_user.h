#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/json/json_writer.h"
#include "lib/json/text_reader.h"

namespace tavix::account {

// The signed-in user as the web service describes it: the account's identity (the first nine
// fields) and the DJ profile the user edits (the last ten). Relayed, never interpreted.
struct AccountUser {
  std::string id;
  std::string spotify_id;
  std::optional<std::string> email;
  std::string display_name;
  std::optional<std::string> avatar_url;
  std::optional<std::string> country;
  std::vector<std::string> roles;
  std::string locale;
  std::optional<std::string> last_login_at;
  std::optional<std::string> artist_name;
  std::optional<std::string> city;
  std::optional<std::string> bio;
  std::vector<std::string> music_styles;  // empty when the service leaves it out
  std::vector<std::string> event_types;   // empty when the service leaves it out
  std::optional<std::string> link_instagram;
  std::optional<std::string> link_soundcloud;
  std::optional<std::string> link_mixcloud;
  std::optional<std::string> link_youtube;
  std::optional<std::string> link_website;

  bool operator==(const AccountUser&) const = default;
};

// Reads the service form (camelCase keys, or the array of the nineteen values).
bool read_account_user(json::TextReader& reader, AccountUser& user);
// Reads an AccountUser or null.
bool read_optional_account_user(json::TextReader& reader, std::optional<AccountUser>& user);
// The front-end form: the nineteen snake_case keys in field order.
json::JsonText account_user_to_json(const AccountUser& user);
// Writes the user as the page reads it.
void write_account_user(json::JsonWriter& out, const AccountUser& user);

}  // namespace tavix::account
