#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "download/spotify/spotify_records.h"
#include "lib/json/field_readers.h"

namespace tavix::download {

// The keys of a track record, in field order: the page's snake_case ones or the service's
// camelCase ones. The first four are required.
using TrackKeys = std::array<std::string_view, 9>;
inline constexpr TrackKeys kPageTrackKeys = {
    "id", "title", "artists", "album", "duration_ms", "track_number", "year", "isrc", "cover_url"};
inline constexpr TrackKeys kServiceTrackKeys = {
    "id", "title", "artists", "album", "durationMs", "trackNumber", "year", "isrc", "coverUrl"};
inline constexpr std::uint64_t kRequiredTrackFields = 0b01111;

// Reads one track with either reader (TextReader or ValueReader); false leaves the error in it.
template <json::JsonFieldSource Reader>
bool read_spotify_track(Reader& reader, std::string_view struct_name, const TrackKeys& keys,
                        SpotifyTrack& track) {
  auto read_u32 = [&reader](std::optional<std::uint32_t>& out) {
    return json::read_optional(reader, out, [](Reader& r, std::uint32_t& number) {
      auto value = r.read_unsigned(std::numeric_limits<std::uint32_t>::max(), "u32");
      if (value) number = static_cast<std::uint32_t>(*value);
      return value.has_value();
    });
  };
  auto read_i32 = [&reader](std::optional<std::int32_t>& out) {
    return json::read_optional(reader, out, [](Reader& r, std::int32_t& number) {
      auto value = r.read_signed(std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max(), "i32");
      if (value) number = static_cast<std::int32_t>(*value);
      return value.has_value();
    });
  };
  return reader.read_struct(struct_name, keys, kRequiredTrackFields, [&](std::size_t index) {
    switch (index) {
      case 0:
        return json::read_text(reader, track.id);
      case 1:
        return json::read_text(reader, track.title);
      case 2:
        return json::read_text_list(reader, track.artists);
      case 3:
        return json::read_text(reader, track.album);
      case 4: {
        // The service may know no length: null (or no key) reads as 0, unknown.
        std::optional<std::uint64_t> duration;
        const bool read = json::read_optional(reader, duration, [](Reader& r, std::uint64_t& ms) {
          auto value = r.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
          if (value) ms = *value;
          return value.has_value();
        });
        track.duration_ms = duration.value_or(0);
        return read;
      }
      case 5:
        return read_u32(track.track_number);
      case 6:
        return read_i32(track.year);
      case 7:
        return json::read_optional_text(reader, track.isrc);
      case 8:
        return json::read_optional_text(reader, track.cover_url);
    }
    return false;
  });
}

}  // namespace tavix::download
