#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "platform/file_system.h"

namespace tavix {

// A part file that this program created, by where it lies and which file it is.
struct RecordedPartFile {
  std::filesystem::path path;
  platform::FileIdentity identity;
};

// The part files this program has created and not yet moved into place or deleted, kept in
// "part_files.json" of a folder (the app data folder) so that a later run tells them from a
// DJ's own "*.part.mp3" and finds them in every folder it has written to. Every change is a
// read and a durable rewrite under the lock of "part_files.lock" beside it, so that
// conversions running at the same time, in this process or another, keep each other's entries.
class PartFileRecord {
 public:
  explicit PartFileRecord(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // The record in this user's app data folder.
  static Result<PartFileRecord> of_this_user();

  // The entries; none when the record does not exist. The error is the system's text.
  Result<std::vector<RecordedPartFile>> entries() const;
  // Records `part` under its absolute path, in place of an entry of that path or that file.
  Status add(const RecordedPartFile& part) const;
  // Drops the entry of `path` (made absolute), if any.
  Status forget(const std::filesystem::path& path) const;
  // Keeps the entries that `keep` accepts, all under the lock; `keep` may act on the files.
  Status retain(const std::function<bool(const RecordedPartFile&)>& keep) const;

 private:
  std::filesystem::path folder_;
};

// The recorded part files as a scan looks them up: a file named "*.part.mp3" is one of them
// only when it is the very file recorded.
class RecordedPartFiles {
 public:
  RecordedPartFiles() = default;
  // This user's record; none when it cannot be read.
  static RecordedPartFiles of_this_user();
  explicit RecordedPartFiles(const std::vector<RecordedPartFile>& entries);

  bool holds(std::string_view name, const platform::FileInfo& info) const;
  // `name` in `folder`, its link looked through.
  bool holds(const platform::Folder& folder, std::string_view name) const;
  bool holds(const std::filesystem::path& path) const;

 private:
  std::unordered_set<platform::FileIdentity, platform::FileIdentityHash> identities_;
};

}  // namespace tavix
