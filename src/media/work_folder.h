#pragma once

#include <filesystem>
#include <string>

#include "lib/result.h"

namespace tavix::media {

// A folder of one download job under the system's temporary folder: created exclusively
// (mode 0700, a random suffix after the prefix), removed with its content when dropped.
class WorkFolder {
 public:
  // `prefix` such as "tavix-yt-{pid}-{ms}-"; the error is the system's text.
  static Result<WorkFolder> create(const std::string& prefix);
  // "{name}{pid}-{unix ms}-", the name a download job's folder starts with.
  static std::string prefix_for(const std::string& name);

  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&& other) noexcept;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();

  const std::filesystem::path& path() const { return path_; }
  // Removes it now; a failure is ignored.
  void remove();

 private:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace tavix::media
