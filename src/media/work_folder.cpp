#include "media/work_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/known_folders.h"
#include "platform/os_error.h"

namespace tavix::media {

Result<WorkFolder> WorkFolder::create(const std::string& prefix) {
  std::string pattern = (platform::temp_dir() / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return make_error(platform::os_error_text(errno));
  return WorkFolder(std::filesystem::path(pattern));
}

std::string WorkFolder::prefix_for(const std::string& name) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return name + std::to_string(::getpid()) + "-" + std::to_string(now.count()) + "-";
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

WorkFolder::~WorkFolder() { remove(); }

void WorkFolder::remove() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace tavix::media
