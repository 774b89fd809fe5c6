#include "media/work_folder.h"

#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <vector>

#include "media/write_errors.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/path_text.h"
#include "platform/process_identity.h"

namespace tavix::media {

namespace {

constexpr std::array<std::string_view, 4> kWorkFolderNames = {
    kYoutubeWorkFolder, kYoutubeFallbackWorkFolder, kSoulseekWorkFolder, kDaemonInstallWorkFolder};
// The random part of make_private_folder's names.
constexpr std::size_t kRandomPartLength = 6;

// Who made a work folder, read from its name.
struct WorkFolderOwner {
  platform::ProcessId pid = 0;
  std::chrono::system_clock::time_point created;
};

// Reads a decimal number followed by "-" from the front of `text`.
template <class T>
std::optional<T> take_number(std::string_view& text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || end == text.data() + text.size() ||
      *end != '-') {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return value;
}

// "{name}{pid}-{ms}-{6 random}" for one of our names; none for anything else.
std::optional<WorkFolderOwner> owner_of(std::string_view folder_name) {
  for (const std::string_view name : kWorkFolderNames) {
    if (!folder_name.starts_with(name)) continue;
    std::string_view rest = folder_name.substr(name.size());
    const auto pid = take_number<platform::ProcessId>(rest);
    if (!pid || *pid <= 0) continue;
    const auto ms = take_number<long long>(rest);
    if (!ms || rest.size() != kRandomPartLength) continue;
    return WorkFolderOwner{*pid,
                           std::chrono::system_clock::time_point(std::chrono::milliseconds(*ms))};
  }
  return std::nullopt;
}

// A process that started after the folder was made reuses the pid of the one that made it.
bool has_ended(const WorkFolderOwner& owner) {
  const auto started = platform::process_started_at(owner.pid);
  return !started || *started > owner.created + std::chrono::seconds(1);
}

// Removes each folder of ours (a real folder owned by this user) that `should_go` picks.
template <class Predicate>
void remove_work_folders(Predicate should_go) {
  const std::filesystem::path temp = platform::temp_dir();
  std::vector<std::filesystem::path> doomed;
  {
    auto dir = platform::Folder::open(temp);
    if (!dir) return;
    (void)dir->list([&](std::string_view name, platform::EntryKind) {
      const auto owner = owner_of(name);
      if (!owner || !should_go(*owner)) return;
      auto info = dir->entry_info(name, false);
      if (!info || info->kind != platform::EntryKind::kFolder || !info->owned_by_user) return;
      doomed.push_back(temp / platform::path_from_utf8(name));
    });
  }
  for (const auto& folder : doomed) {
    // A child still writing there can add an entry while the folder is emptied.
    std::error_code error;
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::filesystem::remove_all(folder, error);
      if (!error) break;
    }
  }
}

}  // namespace

Result<WorkFolder> WorkFolder::create(const std::string& prefix) {
  const std::filesystem::path temp = platform::temp_dir();
  std::error_code error;
  std::filesystem::create_directories(temp, error);
  if (error) return make_error(temporary_folder_error_text(error.value()));
  auto made = platform::make_private_folder(temp, prefix);
  if (!made) return make_error(temporary_folder_error_text(made.error()));
  return WorkFolder(std::move(*made));
}

std::string WorkFolder::prefix_for(std::string_view name) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return std::string(name) + std::to_string(platform::current_process_id()) + "-" +
         std::to_string(now.count()) + "-";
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

void remove_work_folders_of_ended_processes() { remove_work_folders(has_ended); }

void remove_own_work_folders() {
  const platform::ProcessId self = platform::current_process_id();
  remove_work_folders([self](const WorkFolderOwner& owner) { return owner.pid == self; });
}

}  // namespace tavix::media
