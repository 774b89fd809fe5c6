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

// Whether the path may go to the trash: what it names, links followed, is a regular file, and
// its own name is an audio file's. The path itself goes, so a link leaves and the file it names
// stays: the two are one file, and the copy picked is the one that leaves.
Status check_trashable(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::canonical(platform::path_from_utf8(path), error);
  if (error) return refusal(path, error.message());
  const auto status = std::filesystem::symlink_status(resolved, error);
  if (error) return refusal(path, error.message());
  if (status.type() != std::filesystem::file_type::regular) {
    return refusal(path, "not a regular file");
  }
  if (!is_audio_file(platform::path_from_utf8(path))) return refusal(path, "not an audio file");
  return {};
}

// In the DJ's words: the drive keeps no trash, so trying again cannot help.
std::string no_trash_text(const std::string& path) {
  return "A unidade de " + path + " não tem lixeira; nada foi movido.";
}

DeleteTrackResult delete_one(const std::string& path) {
  auto trashable = check_trashable(path);
  if (!trashable) return {path, false, trashable.error()};
  auto failure = platform::move_to_trash(path);
  if (!failure) return {path, true, std::nullopt};
  if (failure->has_no_trash) return {path, false, no_trash_text(path)};
  return {path, false, std::move(failure->message)};
}

}  // namespace

std::vector<DeleteTrackResult> delete_tracks_to_trash(const std::vector<std::string>& paths) {
  std::vector<DeleteTrackResult> results;
  results.reserve(paths.size());
  for (const std::string& path : paths) results.push_back(delete_one(path));
  return results;
}

}  // namespace tavix::library
