#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "lib/part_file_record.h"
#include "platform/file_system.h"

namespace tavix::media {

// An MP3 being written beside its final name, under "{stem}.part.mp3". The part file is
// created exclusively, so two conversions of the same track never share one, and its writer
// holds an exclusive lock on it until it is moved or deleted: a part file that nobody holds was
// left by a writer that is gone. It is in the record of part files from its creation until it
// has its final name or is deleted.
struct PartFile {
  std::filesystem::path folder;
  std::string file_name;  // the final name before any number is added
  std::uint32_t number = 1;
  std::filesystem::path final_path;
  std::filesystem::path part_path;
  platform::FileHandle file;  // open for reading and writing
  platform::FileHandle lock;  // holds the lock, kept open after `file` (open_lock_holder)
  PartFileRecord record;
};

// How the error starts when a part file cannot be put in the record, before the system's text.
inline constexpr std::string_view kUnrecordedPartPrefix =
    "Não foi possível registrar o arquivo temporário da faixa na pasta de dados do Tavix: ";

// Removes the stale part files of every folder (see remove_stale_part_files), then picks the
// first free final name in `folder` whose part file can be created, creates it and records
// it. The error is the system's text, or kUnrecordedPartPrefix and the record's.
Result<PartFile> create_part_file(const std::filesystem::path& folder,
                                  const std::string& file_name);

// Removes the part files that a killed or failed conversion left, wherever they lie: those in
// the record that are still the file recorded and that no writer holds. Best-effort.
void remove_stale_part_files(const PartFileRecord& record);
// The same with this user's record: what a killed run left, at start.
void remove_stale_part_files();

// Closes the part file and moves it to its final name, or to the next free number when a file
// of that name has appeared meanwhile (nothing is ever replaced). Returns the final path.
Result<std::filesystem::path> move_part_into_place(PartFile& part);

// Closes and deletes the part file; best-effort.
void discard_part_file(PartFile& part);

}  // namespace tavix::media
