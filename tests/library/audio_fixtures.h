#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavix::testing {

// Tag texts to write; an absent item is not written at all.
struct FixtureTags {
  std::optional<std::string> artist;
  std::optional<std::string> title;
  std::optional<std::string> album;
};

// Small audio files that the tag reader accepts, about three seconds long, tagged with the
// format's primary tag. The Ogg file carries real Vorbis identification and comment headers
// but a stub setup header, so it has tags and a length but would not decode.
void write_tagged_mp3(const std::filesystem::path& path, const FixtureTags& tags);
void write_tagged_wav_info(const std::filesystem::path& path, const FixtureTags& tags);
void write_tagged_aiff(const std::filesystem::path& path, const FixtureTags& tags);
void write_tagged_ogg(const std::filesystem::path& path, const FixtureTags& tags);
void write_tagged_alac(const std::filesystem::path& path, const FixtureTags& tags);
// A valid MP3 with no tag at all.
void write_untagged_mp3(const std::filesystem::path& path);

}  // namespace tavix::testing
