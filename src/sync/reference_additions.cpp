/*
 * Prepares reference additions to be recorded after a batch of moves. Each one is checked against
 * the disk as it is before the batch, then its track path and its crate name are carried through
 * the moves. The moves must come in batch order, each source already expressed as it stands after
 * the earlier ones. One refused addition fails the whole list.
 */
#include "sync/reference_additions.h"

#include "lib/unicode_text.h"
#include "library/music_scan.h"
#include "platform/absolute_path.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "serato/bookkeeping_files.h"
#include "sync/music_paths.h"

namespace tavix::sync {

namespace {

Error refused_addition(const CrateReferenceAddition& addition, std::string_view reason) {
  return make_error("Não foi possível adicionar a referência '" + addition.track_path +
                    "' à crate '" + addition.crate_file_name + "': " + std::string(reason));
}

// The text as sent while no move touches it, so an untouched reference keeps its form.
std::string rebased_track_path(const std::string& track_path, const std::vector<BatchMove>& moves) {
  // The moves hold normalized paths, so the track is compared in that form too.
  std::filesystem::path path = normalize_path_lexically(platform::path_from_utf8(track_path));
  bool moved = false;
  for (const BatchMove& move : moves) {
    if (!path_is_within(path, move.from)) continue;
    // Later moves see the new path: with "/m/a" to "/m/b" and then "/m/b/s" to "/m/c",
    // "/m/a/s/x.mp3" passes through "/m/b/s/x.mp3" and ends as "/m/c/x.mp3".
    path = follow_move(path, move.from, move.to);
    moved = true;
  }
  return moved ? platform::path_to_utf8(path) : track_path;
}

std::string rebased_crate_file_name(std::string crate_file_name,
                                    const std::filesystem::path& music_root,
                                    const std::vector<BatchMove>& moves) {
  for (const BatchMove& move : moves) {
    // Crate names come from folders alone, so a moved file leaves them as they are.
    if (!move.is_folder) continue;
    const auto old_segments = relative_segments(move.from.lexically_relative(music_root));
    const auto new_segments = relative_segments(move.to.lexically_relative(music_root));
    if (new_segments.empty()) continue;
    if (auto renamed =
            serato::renamed_crate_file_name(crate_file_name, old_segments, new_segments)) {
      // The new name replaces the old one for the following moves, which may rename it again.
      crate_file_name = std::move(*renamed);
    }
  }
  return crate_file_name;
}

}  // namespace

bool is_referenceable_track(const std::string& track_path) {
  const std::filesystem::path path = platform::path_from_utf8(track_path);
  if (!platform::is_absolute_path(path)) return false;
  if (platform::kind_at(path) != platform::EntryKind::kFile) return false;
  // Lower-cased first, so "X.MP3" is accepted like "x.mp3".
  return library::has_supported_extension(lower_case(library::file_name_string(path)));
}

Result<std::vector<CrateReferenceAddition>> rebase_reference_additions(
    const std::filesystem::path& music_root, const std::vector<BatchMove>& moves,
    const std::vector<CrateReferenceAddition>& additions, const serato::TrackPaths& track_paths) {
  std::vector<CrateReferenceAddition> rebased;
  rebased.reserve(additions.size());
  for (const CrateReferenceAddition& addition : additions) {
    if (!serato::managed_crate_file_name_is_safe(addition.crate_file_name)) {
      return refused_addition(addition, "o nome da crate é inválido.");
    }
    // The page sends a track as the preview showed it: a track on a drive in its stored form.
    std::string track_path = addition.track_path;
    // From here on `track_path` is absolute, as both the disk check and the comparison with the
    // moves require.
    if (!platform::is_absolute_path(platform::path_from_utf8(track_path))) {
      auto on_disk = track_paths.disk_path(track_path);
      if (!on_disk) return refused_addition(addition, "o caminho da faixa não é absoluto.");
      track_path = platform::path_to_utf8(*on_disk);
    }
    // Tests the path before rebasing, because the file has not moved yet.
    if (!is_referenceable_track(track_path)) {
      return refused_addition(addition, "a faixa não existe ou não é um arquivo de áudio.");
    }
    rebased.push_back(CrateReferenceAddition{
        rebased_track_path(track_path, moves),
        rebased_crate_file_name(addition.crate_file_name, music_root, moves)});
  }
  return rebased;
}

}  // namespace tavix::sync
