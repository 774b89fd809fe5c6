/*
 * Builds a tagged MP3 in the destination folder from a downloaded file, by re-encoding it or, for
 * a Soulseek file that is already MP3, by copying it. Both routes keep one order: create a part
 * file, fill it through its open handle, close that handle, tag the file by path, rename it. The
 * final name therefore appears only on a complete file. An error before the rename discards the
 * part file and goes back to the caller.
 */
#include "media/mp3_output.h"

#include <algorithm>
#include <vector>

#include "lib/file_io.h"
#include "lib/utf8.h"
#include "media/mp3_encoder.h"
#include "media/mp3_tags.h"
#include "media/part_file.h"
#include "media/track_file_name.h"
#include "media/transcode.h"
#include "media/write_errors.h"
#include "platform/path_text.h"

namespace tavix::media {

namespace {

// Copies in pieces of 1 MiB, so memory use does not grow with the file; a read of zero bytes is
// the end.
Status copy_file_into(const std::filesystem::path& source, const platform::FileHandle& out) {
  auto in = open_for_reading(source);
  if (!in) return std::move(in).take_error();
  std::vector<std::byte> buffer(1 << 20);
  for (;;) {
    auto count = platform::read_some(*in, buffer);
    if (!count) return count.take_error();
    if (*count == 0) return {};
    if (auto written = write_all(out, std::span(buffer).first(*count), destination_error_text);
        !written) {
      return written;
    }
  }
}

// Tags the finished part file and moves it to its final name; the part file is deleted when
// tagging fails.
Result<std::filesystem::path> tag_and_place(PartFile& part,
                                            const std::optional<std::string>& artist,
                                            const std::string& title) {
  // write_mp3_tags opens the file anew by its path, so the writing handle is closed first;
  // `part.lock` stays open, which keeps a sweep from taking the file for stale meanwhile.
  if (auto closed = part.file.close(); !closed) {
    discard_part_file(part);
    return make_error(destination_error_text(closed.error()));
  }
  if (auto tagged = write_mp3_tags(part.part_path, artist, title); !tagged) {
    discard_part_file(part);
    return std::move(tagged).take_error();
  }
  // A failed move leaves the part file on disk and in the record, where a later sweep can find it.
  return move_part_into_place(part);
}

// ".MP3" gives "mp3"; an extension that is missing or not valid UTF-8 gives an empty text, so the
// file is transcoded.
std::string lower_case_extension(const std::filesystem::path& source) {
  std::string extension = platform::path_to_utf8(source.extension());
  if (!extension.empty()) extension.erase(0, 1);
  if (!is_valid_utf8(extension)) return {};
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// Compares whole path components, not characters: "/work/10" is not within "/work/1", while a
// folder is within itself. Both paths must be resolved beforehand, since ".." gets no special
// treatment here.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto [outer_end, inner_at] =
      std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  (void)inner_at;
  return outer_end == outer.end();
}

}  // namespace

Result<ConvertedMp3> convert_download_to_mp3(const std::filesystem::path& source,
                                             const std::filesystem::path& destination_folder,
                                             const std::optional<std::string>& artist,
                                             const std::string& title, std::uint32_t bitrate_kbps) {
  auto part = create_part_file(destination_folder, build_track_file_name(artist, title));
  if (!part) return std::move(part).take_error();
  auto bitrate = transcode_to_mp3(source, bitrate_kbps, part->file);
  if (!bitrate) {
    discard_part_file(*part);
    return std::move(bitrate).take_error();
  }
  auto placed = tag_and_place(*part, artist, title);
  if (!placed) return std::move(placed).take_error();
  return ConvertedMp3{std::move(*placed), *bitrate};
}

Result<std::filesystem::path> finalize_soulseek_download(
    const std::filesystem::path& source, const std::filesystem::path& destination_folder,
    const std::optional<std::string>& artist, const std::string& title) {
  const bool is_mp3 = lower_case_extension(source) == "mp3";
  auto part = create_part_file(destination_folder, build_track_file_name(artist, title));
  if (!part) return std::move(part).take_error();
  Status written;
  if (is_mp3) {
    written = copy_file_into(source, part->file);
  } else if (auto bitrate = transcode_to_mp3(source, 320, part->file); !bitrate) {
    written = std::move(bitrate).take_error();
  }
  if (!written) {
    discard_part_file(*part);
    return std::move(written).take_error();
  }
  return tag_and_place(*part, artist, title);
}

Result<std::filesystem::path> finalize_soulseek_download_task(
    const std::filesystem::path& source, const std::filesystem::path& destination_folder,
    const std::optional<std::string>& artist, const std::string& title,
    const std::filesystem::path& work_folder) {
  auto result = finalize_soulseek_download(source, destination_folder, artist, title);
  const auto source_folder = source.parent_path();
  std::error_code error;
  // Resolving links and ".." first judges the folder by where it really lies; if either path
  // cannot be resolved, nothing is removed.
  const auto real_folder = std::filesystem::canonical(source_folder, error);
  if (source_folder.empty() || error) return result;
  const auto real_work_folder = std::filesystem::canonical(work_folder, error);
  if (error || !lies_within(real_folder, real_work_folder)) return result;
  // Takes everything else in that folder too; a failure here does not change `result`.
  std::filesystem::remove_all(real_folder, error);
  return result;
}

}  // namespace tavix::media
