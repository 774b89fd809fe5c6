#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavix::media {

// The names that our work folders start with, each followed by "{pid}-{unix ms}-".
inline constexpr std::string_view kYoutubeWorkFolder = "tavix-yt-";
inline constexpr std::string_view kYoutubeFallbackWorkFolder = "tavix-yt-fallback-";
inline constexpr std::string_view kSoulseekWorkFolder = "tavix-slskd-";
inline constexpr std::string_view kDaemonInstallWorkFolder = "tavix-slskd-install-";

// A folder of one download job under the system's temporary folder: created exclusively
// (mode 0700, a random suffix after the prefix), removed with its content when dropped.
class WorkFolder {
 public:
  // `prefix` such as "tavix-yt-{pid}-{ms}-"; missing parents of the temporary folder are
  // created. The error is the system's text.
  static Result<WorkFolder> create(const std::string& prefix);
  // "{name}{pid}-{unix ms}-", the name a download job's folder starts with.
  static std::string prefix_for(std::string_view name);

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

// Removes our work folders under the temporary folder whose process has ended (told by its
// pid and start time, so a reused pid does not keep one): what a killed run left. Best-effort.
void remove_work_folders_of_ended_processes();

// Removes this process's own work folders, whatever their downloads are doing: at exit, when
// the jobs that own them will never finish. Best-effort.
void remove_own_work_folders();

}  // namespace tavix::media
