/*
 * Converts a profile edit from the page's JSON argument into a request record, and that record
 * into the JSON body for the web service. Both directions walk the same field index, 0 to 9, and
 * the two lookup templates turn an index into a member. The index order therefore joins both key
 * tables, the lookups and the array form of the argument, and a new field has to take the same
 * position in all of them.
 */
#include "account/update_profile_request.h"

#include <array>
#include <string_view>

#include "account/record_fields.h"
#include "lib/json/json_writer.h"
#include "lib/json/value_reader.h"

namespace tavix::account {

namespace {

// Positions 3 and 4 must stay the two lists, because the lookups below choose members by number
// and not by key.
constexpr std::array<std::string_view, 10> kPageKeys = {
    "artist_name",     "city",          "bio",
    "music_styles",    "event_types",   "link_instagram",
    "link_soundcloud", "link_mixcloud", "link_youtube",
    "link_website",
};
constexpr std::array<std::string_view, 10> kServiceKeys = {
    "artistName",    "city",           "bio",          "musicStyles", "eventTypes",
    "linkInstagram", "linkSoundcloud", "linkMixcloud", "linkYoutube", "linkWebsite",
};

// The field at `index` when it holds a text (works for const and mutable requests alike).
template <class Request>
auto text_field(Request& request, std::size_t index) -> decltype(&request.city) {
  // Indexes 3 and 4 have no case here: they are lists, so they yield null and belong to
  // list_field.
  switch (index) {
    case 0:
      return &request.artist_name;
    case 1:
      return &request.city;
    case 2:
      return &request.bio;
    case 5:
      return &request.link_instagram;
    case 6:
      return &request.link_soundcloud;
    case 7:
      return &request.link_mixcloud;
    case 8:
      return &request.link_youtube;
    case 9:
      return &request.link_website;
  }
  return nullptr;
}

template <class Request>
auto list_field(Request& request, std::size_t index) -> decltype(&request.music_styles) {
  return index == 3 ? &request.music_styles : index == 4 ? &request.event_types : nullptr;
}

}  // namespace

Result<UpdateProfileRequest> update_profile_request_from_value(const nlohmann::json& value) {
  json::ValueReader reader(value);
  UpdateProfileRequest request;
  // Every field is optional as a key, but the array form must list all ten.
  reader.read_struct(
      "UpdateProfileRequest", kPageKeys, 0,
      [&](std::size_t index) {
        // Lists go first, which is what makes the dereference below valid: text_field is null only
        // for 3, 4 and indexes past 9.
        if (auto* list = list_field(request, index)) return read_optional_text_list(reader, *list);
        return read_optional_text(reader, *text_field(request, index));
      },
      json::ArrayForm::kEveryField);
  if (reader.failed()) return make_error(reader.error().text());
  return request;
}

std::string update_profile_request_body(const UpdateProfileRequest& request) {
  json::JsonWriter out;
  out.begin_object();
  for (std::size_t index = 0; index < kServiceKeys.size(); ++index) {
    if (auto* list = list_field(request, index)) {
      // This tests the optional, not the vector, so a list that is present but empty is still
      // written.
      if (*list) out.key(kServiceKeys[index]).string_list(**list);
    } else if (auto* text = text_field(request, index); *text) {
      out.key(kServiceKeys[index]).string(**text);
    }
  }
  return out.end_object().take().take();
}

}  // namespace tavix::account
