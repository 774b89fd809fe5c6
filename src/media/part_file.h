#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"
#include "platform/file_system.h"

namespace tavix::media {

// An MP3 being written beside its final name, under "{stem}.part.mp3". The part file is
// created exclusively, so two conversions of the same track never share one, and its writer
// holds an exclusive lock on it until it is moved or deleted: a part file that nobody holds was
// left by a writer that is gone.
struct PartFile {
  std::filesystem::path folder;
  std::string file_name;  // the final name before any number is added
  std::uint32_t number = 1;
  std::filesystem::path final_path;
  std::filesystem::path part_path;
  platform::FileHandle file;  // open for reading and writing
  platform::FileHandle lock;  // holds the lock, kept open after `file` (open_lock_holder)
};

// Removes the stale part files in `folder` (our name, a regular file of ours that no writer
// holds), then picks the first free final name whose part file can be created, and creates
// it. The error is the system's text.
Result<PartFile> create_part_file(const std::filesystem::path& folder,
                                  const std::string& file_name);

// Removes the part files in `folder` that a killed or failed conversion left; best-effort.
void remove_stale_part_files(const std::filesystem::path& folder);

// Closes the part file and moves it to its final name, or to the next free number when a file
// of that name has appeared meanwhile (nothing is ever replaced). Returns the final path.
Result<std::filesystem::path> move_part_into_place(PartFile& part);

// Closes and deletes the part file; best-effort.
void discard_part_file(PartFile& part);

}  // namespace tavix::media
