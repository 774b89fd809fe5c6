/*
 * Checks the music and Serato folders and returns the first problem as an error. Existence is
 * tested before the drives are compared, so a missing folder is reported ahead of a drive
 * mismatch. The drive check works on its own too and does not look at whether the folders exist.
 */
#include "sync/folder_checks.h"

#include <system_error>

#include "platform/absolute_path.h"

namespace tavix::sync {

namespace {

bool is_folder(const std::filesystem::path& path) {
  // A failed query, such as one denied access, gives false and so is reported like a missing
  // folder.
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace

Status validate_sync_folders(const std::filesystem::path& music_folder,
                             const std::filesystem::path& serato_folder) {
  if (!is_folder(music_folder)) {
    return make_error("Unable to detect your media library. It doesn't exist.");
  }
  if (!is_folder(serato_folder)) {
    return make_error("Unable to detect your Serato library. It doesn't exist.");
  }
  return check_one_drive(music_folder, serato_folder);
}

Status check_one_drive(const std::filesystem::path& music_folder,
                       const std::filesystem::path& serato_folder) {
  const auto music_drive = platform::drive_letter_of(music_folder);
  const auto serato_drive = platform::drive_letter_of(serato_folder);
  // Without two letters there is nothing to compare, so the check passes: C with D is refused, C
  // with no letter is accepted.
  if (!music_drive || !serato_drive || *music_drive == *serato_drive) return {};
  return make_error("A pasta de músicas está na unidade " + *music_drive +
                    " e a pasta do Serato na unidade " + *serato_drive +
                    ". O Serato só encontra as faixas de uma unidade pela pasta _Serato_ dessa "
                    "unidade: escolha a pasta _Serato_ da unidade " +
                    *music_drive + ".");
}

std::filesystem::path subcrates_folder(const std::filesystem::path& serato_folder) {
  return serato_folder / "Subcrates";
}

}  // namespace tavix::sync
