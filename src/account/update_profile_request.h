#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavix::account {

// The profile fields the user edits; a field without a value is not sent.
struct UpdateProfileRequest {
  std::optional<std::string> artist_name;
  std::optional<std::string> city;
  std::optional<std::string> bio;
  std::optional<std::vector<std::string>> music_styles;
  std::optional<std::vector<std::string>> event_types;
  std::optional<std::string> link_instagram;
  std::optional<std::string> link_soundcloud;
  std::optional<std::string> link_mixcloud;
  std::optional<std::string> link_youtube;
  std::optional<std::string> link_website;

  bool operator==(const UpdateProfileRequest&) const = default;
};

// Reads the page's `request` argument (snake_case keys, or the array of the ten values); the
// error is the reader's message.
Result<UpdateProfileRequest> update_profile_request_from_value(const nlohmann::json& value);

// The body sent to the service: camelCase keys in field order, fields without a value left out.
std::string update_profile_request_body(const UpdateProfileRequest& request);

}  // namespace tavix::account
