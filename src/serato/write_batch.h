#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavix::serato {

// Whether a file name is one of our temporary files: ".<name>.<suffix>.tavix-tmp" (and the
// ".<name>.tavix-tmp" of earlier versions).
bool is_temporary_file_name(std::string_view name);

// The part of a target's name that its temporary names keep: the whole name when it is short,
// else the name shortened by whole characters so that the temporary name is no longer than the
// target's own, in bytes and in UTF-16 units. A name the file system holds thus never fails for
// its temporary name.
std::string temporary_name_part(std::string_view target_name);

// A filled temporary file and the file it is to replace.
struct PendingRename {
  std::filesystem::path temporary;
  std::filesystem::path target;
};

// New files of one run made durable together. Each file is first written under a unique
// temporary name beside its target; commit() flushes them all to disk at once, then renames
// them into place and removes the files asked for, in the order staged, then flushes the
// folders involved. So after a crash or a power cut every target is the old file or the new
// complete one, never an empty or half-written file.
class WriteBatch {
 public:
  // `flush_root`: a folder on the file system of every target, flushed as a whole when many
  // files are staged.
  explicit WriteBatch(std::filesystem::path flush_root);

  // A new, empty temporary file beside `target`, for the caller to fill; stale temporaries of
  // a killed run are removed from that folder first. Safe to call from several threads.
  Result<std::filesystem::path> new_temporary(const std::filesystem::path& target);
  // A temporary beside `target` holding a copy of `source`, not yet staged. Safe to call from
  // several threads.
  Result<std::filesystem::path> copy_to_temporary(const std::filesystem::path& source,
                                                  const std::filesystem::path& target);
  // Renames the filled temporary over `target` at commit.
  void stage_rename(const std::filesystem::path& temporary, const std::filesystem::path& target);
  void stage_rename(const PendingRename& rename) { stage_rename(rename.temporary, rename.target); }
  // Copies `source` to a temporary and renames it over `target` at commit.
  Status stage_copy(const std::filesystem::path& source, const std::filesystem::path& target);
  // Deletes `target` at commit when it is then a regular file.
  void stage_removal(const std::filesystem::path& target);

  // Flushes, renames, removes and flushes the folders; stops at the first failure with the
  // system's text. The file that failed keeps its temporary name, the temporary files staged
  // after it are deleted. The batch is empty afterwards.
  Status commit();

 private:
  struct Step {
    std::filesystem::path temporary;  // empty for a removal
    std::filesystem::path target;
  };

  Status flush_staged_files() const;
  Status flush_folders() const;

  std::filesystem::path flush_root_;
  std::vector<Step> steps_;
  std::mutex cleaning_;
  std::set<std::filesystem::path> cleaned_folders_;
};

// Replaces one file durably: a temporary beside it, flushed, renamed over it, the folder
// flushed. The error is the system's text.
Status replace_file_durably(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tavix::serato
