#include "library/duplicate_deletion.h"

#include <filesystem>
#include <system_error>

#include "base/result.h"
#include "library/duplicate_scan.h"
#include "platform/path_text.h"
#include "platform/trash.h"

namespace tavix::library {

namespace {

constexpr const char* kPrefix = "Move to trash failed: ";

Error refusal(const std::string& path, const std::string& reason) {
  return make_error(kPrefix + path + ": " + reason);
}

// The file that the trash should take: the link's target when the path is a link, so that
// a link is never mistaken for the track it names.
Result<std::string> trash_target(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::canonical(platform::path_from_utf8(path), error);
  if (error) return refusal(path, error.message());
  const auto status = std::filesystem::symlink_status(resolved, error);
  if (error) return refusal(path, error.message());
  if (status.type() != std::filesystem::file_type::regular) {
    return refusal(path, "not a regular file");
  }
  if (!is_audio_file(resolved)) return refusal(path, "not an audio file");
  return platform::path_to_utf8(resolved);
}

DeleteTrackResult delete_one(const std::string& path) {
  auto target = trash_target(path);
  if (!target) return {path, false, target.error()};
  auto moved = platform::move_to_trash(*target);
  if (!moved) return {path, false, moved.error()};
  return {path, true, std::nullopt};
}

}  // namespace

std::vector<DeleteTrackResult> delete_tracks_to_trash(const std::vector<std::string>& paths) {
  std::vector<DeleteTrackResult> results;
  results.reserve(paths.size());
  for (const std::string& path : paths) results.push_back(delete_one(path));
  return results;
}

}  // namespace tavix::library
