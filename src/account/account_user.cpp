/*
 * Reads an account user from the service's camelCase JSON and writes it out again with snake_case
 * keys. On reading, a key's position in kServiceKeys goes to read_field, whose switch picks the
 * member to fill; the same position is the bit number in kRequired. Table, mask and switch
 * therefore have to change together. The writer keeps its own list of keys, so a new field must be
 * added there separately, and its output does not suit the reader, which knows "displayName" but
 * not "display_name".
 */
#include "account/account_user.h"

#include <array>
#include <string_view>

#include "account/record_fields.h"

namespace tavix::account {

namespace {

// New keys belong at the end: one inserted in the middle shifts all later positions, and the
// switch would then put values into the wrong members. The array size has to grow too; too small
// does not compile, and too large leaves empty keys at the end.
constexpr std::array<std::string_view, 19> kServiceKeys = {
    "id",          "spotifyId",  "email",         "displayName",    "avatarUrl",    "country",
    "roles",       "locale",     "lastLoginAt",   "artistName",     "city",         "bio",
    "musicStyles", "eventTypes", "linkInstagram", "linkSoundcloud", "linkMixcloud", "linkYoutube",
    "linkWebsite",
};

// id, spotifyId, displayName, roles, locale; the two profile lists default to empty.
constexpr std::uint64_t kRequired = (1u << 0) | (1u << 1) | (1u << 3) | (1u << 6) | (1u << 7);

// The helper shows how a field may look: read_text for texts that must be there,
// read_optional_text for members that can be without a value, read_text_list for lists. The result
// is passed straight on, so a value that cannot be read fails the whole record.
bool read_field(json::TextReader& reader, AccountUser& user, std::size_t index) {
  switch (index) {
    case 0:
      return read_text(reader, user.id);
    case 1:
      return read_text(reader, user.spotify_id);
    case 2:
      return read_optional_text(reader, user.email);
    case 3:
      return read_text(reader, user.display_name);
    case 4:
      return read_optional_text(reader, user.avatar_url);
    case 5:
      return read_optional_text(reader, user.country);
    case 6:
      return read_text_list(reader, user.roles);
    case 7:
      return read_text(reader, user.locale);
    case 8:
      return read_optional_text(reader, user.last_login_at);
    case 9:
      return read_optional_text(reader, user.artist_name);
    case 10:
      return read_optional_text(reader, user.city);
    case 11:
      return read_optional_text(reader, user.bio);
    case 12:
      return read_text_list(reader, user.music_styles);
    case 13:
      return read_text_list(reader, user.event_types);
    case 14:
      return read_optional_text(reader, user.link_instagram);
    case 15:
      return read_optional_text(reader, user.link_soundcloud);
    case 16:
      return read_optional_text(reader, user.link_mixcloud);
    case 17:
      return read_optional_text(reader, user.link_youtube);
    case 18:
      return read_optional_text(reader, user.link_website);
  }
  // Reached only for an index above 18, for example when a key was added to the table without a
  // case here; the read then fails instead of dropping the value silently.
  return false;
}

}  // namespace

// In kRequired, bit n stands for kServiceKeys[n]: displayName is at index 3, hence 1 << 3 = 8, and
// the five bits together make 1 + 2 + 8 + 64 + 128 = 203.
bool read_account_user(json::TextReader& reader, AccountUser& user) {
  return reader.read_struct(
      "AccountUser", kServiceKeys, kRequired,
      [&](std::size_t index) { return read_field(reader, user, index); },
      json::ArrayForm::kEveryField);
}

bool read_optional_account_user(json::TextReader& reader, std::optional<AccountUser>& user) {
  return read_optional_record(reader, user, read_account_user);
}

// Appends one complete object to the caller's writer, so a user can also be nested in a larger
// document. An optional member without a value keeps its key and is written as null, so the set of
// keys is the same for every user.
void write_account_user(json::JsonWriter& out, const AccountUser& user) {
  out.begin_object();
  out.key("id").string(user.id);
  out.key("spotify_id").string(user.spotify_id);
  out.key("email").string_or_null(user.email);
  out.key("display_name").string(user.display_name);
  out.key("avatar_url").string_or_null(user.avatar_url);
  out.key("country").string_or_null(user.country);
  out.key("roles").string_list(user.roles);
  out.key("locale").string(user.locale);
  out.key("last_login_at").string_or_null(user.last_login_at);
  out.key("artist_name").string_or_null(user.artist_name);
  out.key("city").string_or_null(user.city);
  out.key("bio").string_or_null(user.bio);
  out.key("music_styles").string_list(user.music_styles);
  out.key("event_types").string_list(user.event_types);
  out.key("link_instagram").string_or_null(user.link_instagram);
  out.key("link_soundcloud").string_or_null(user.link_soundcloud);
  out.key("link_mixcloud").string_or_null(user.link_mixcloud);
  out.key("link_youtube").string_or_null(user.link_youtube);
  out.key("link_website").string_or_null(user.link_website);
  out.end_object();
}

// For a user that is a document of its own; the writer is local, and its text is taken out only
// after the object has been closed.
json::JsonText account_user_to_json(const AccountUser& user) {
  json::JsonWriter out;
  write_account_user(out, user);
  return out.take();
}

}  // namespace tavix::account
