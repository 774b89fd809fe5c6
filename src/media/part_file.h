#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "lib/file_descriptor.h"
#include "lib/result.h"

namespace tavix::media {

// An MP3 being written beside its final name, under "{stem}.part.mp3". The part file is
// created exclusively, so two conversions of the same track never share one.
struct PartFile {
  std::filesystem::path folder;
  std::string file_name;  // the final name before any number is added
  std::uint32_t number = 1;
  std::filesystem::path final_path;
  std::filesystem::path part_path;
  FileDescriptor file;  // open for reading and writing
};

// Picks the first free final name in `folder` whose part file can be created, and creates it.
// The error is the system's text.
Result<PartFile> create_part_file(const std::filesystem::path& folder,
                                  const std::string& file_name);

// Closes the part file and moves it to its final name, or to the next free number when a file
// of that name has appeared meanwhile (nothing is ever replaced). Returns the final path.
Result<std::filesystem::path> move_part_into_place(PartFile& part);

// Closes and deletes the part file; best-effort.
void discard_part_file(PartFile& part);

}  // namespace tavix::media
