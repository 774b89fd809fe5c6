#include "serato/write_batch.h"

#include <system_error>

#include "lib/durable_files.h"
#include "lib/file_io.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "serato/file_io.h"

namespace tavix::serato {

namespace {

constexpr std::string_view kTemporaryEnding = ".tavix-tmp";
// Up to this many files are flushed one by one; more share one flush of the file system.
constexpr std::size_t kMaxSingleFlushes = 4;

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

bool is_plain_file(const std::filesystem::path& path) {
  return platform::kind_at(path) == platform::EntryKind::kFile;
}

// What a temporary name adds to the target's name: "." before it, "." and the random suffix
// and the ending after it.
constexpr std::size_t kTemporaryExtra = 1 + 1 + kRandomNameSuffixLength + kTemporaryEnding.size();
// Names up to this long keep their whole length in the temporary name.
constexpr std::size_t kShortName = 64;

// UTF-16 units of the code point whose UTF-8 sequence starts with `lead`.
std::size_t utf16_units_of(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

}  // namespace

std::string temporary_name_part(std::string_view target_name) {
  if (target_name.size() <= kShortName) return std::string(target_name);
  // Whole characters go from the end until the temporary name is no longer than the target's,
  // counted in bytes and in UTF-16 units alike, so it fits wherever the target's name fits.
  std::size_t end = target_name.size();
  std::size_t dropped_units = 0;
  while (end > 0 && dropped_units < kTemporaryExtra) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(target_name[start]) & 0xC0) == 0x80) --start;
    dropped_units += utf16_units_of(static_cast<unsigned char>(target_name[start]));
    end = start;
  }
  return std::string(target_name.substr(0, end));
}

bool is_temporary_file_name(std::string_view name) {
  return name.size() > kTemporaryEnding.size() + 1 && name.starts_with('.') &&
         name.ends_with(kTemporaryEnding);
}

WriteBatch::WriteBatch(std::filesystem::path flush_root) : flush_root_(std::move(flush_root)) {}

Result<std::filesystem::path> WriteBatch::new_temporary(const std::filesystem::path& target) {
  const std::filesystem::path folder = folder_of(target);
  {
    std::lock_guard lock(cleaning_);
    if (cleaned_folders_.insert(folder).second) remove_stale_files(folder, is_temporary_file_name);
  }
  const std::filesystem::path temporary =
      folder / platform::path_from_utf8(
                   "." + temporary_name_part(platform::path_to_utf8(target.filename())) + "." +
                   random_name_suffix() + std::string(kTemporaryEnding));
  auto created = create_exclusive(temporary);
  if (!created) return std::move(created).take_error();
  return temporary;
}

void WriteBatch::stage_rename(const std::filesystem::path& temporary,
                              const std::filesystem::path& target) {
  steps_.push_back(Step{temporary, target});
}

Result<std::filesystem::path> WriteBatch::copy_to_temporary(const std::filesystem::path& source,
                                                            const std::filesystem::path& target) {
  auto temporary = new_temporary(target);
  if (!temporary) return std::move(temporary).take_error();
  if (auto copied = copy_file_contents(source, *temporary); !copied) {
    std::error_code ignored;
    std::filesystem::remove(*temporary, ignored);
    return std::move(copied).take_error();
  }
  return temporary;
}

Status WriteBatch::stage_copy(const std::filesystem::path& source,
                              const std::filesystem::path& target) {
  auto temporary = copy_to_temporary(source, target);
  if (!temporary) return std::move(temporary).take_error();
  stage_rename(*temporary, target);
  return {};
}

void WriteBatch::stage_removal(const std::filesystem::path& target) {
  steps_.push_back(Step{{}, target});
}

Status WriteBatch::flush_staged_files() const {
  std::size_t files = 0;
  for (const Step& step : steps_) files += step.temporary.empty() ? 0 : 1;
  if (files == 0) return {};
  if (files > kMaxSingleFlushes) {
    auto flushed = flush_file_system(flush_root_);
    if (!flushed) return std::move(flushed).take_error();
    if (*flushed) return {};
  }
  for (const Step& step : steps_) {
    if (step.temporary.empty()) continue;
    if (auto flushed = flush_file(step.temporary); !flushed) return flushed;
  }
  return {};
}

// Every folder that got or lost an entry, and its ancestors up to the flush root: folders
// created for this batch (a new backup folder) must reach the disk too.
Status WriteBatch::flush_folders() const {
  std::set<std::filesystem::path> folders;
  for (const Step& step : steps_) {
    for (std::filesystem::path folder = folder_of(step.target);; folder = folder.parent_path()) {
      if (!folders.insert(folder).second) break;
      if (folder == flush_root_ || !folder.has_relative_path() || folder == folder.parent_path()) {
        break;
      }
    }
  }
  for (const std::filesystem::path& folder : folders) {
    if (auto flushed = flush_folder(folder); !flushed) return flushed;
  }
  return {};
}

Status WriteBatch::commit() {
  Status outcome = flush_staged_files();
  std::size_t done = 0;
  for (; outcome && done < steps_.size(); ++done) {
    const Step& step = steps_[done];
    if (step.temporary.empty()) {
      if (is_plain_file(step.target))
        outcome = platform::plain_status(platform::remove_file(step.target));
    } else {
      outcome = platform::plain_status(platform::replace_file(step.temporary, step.target));
    }
  }
  if (outcome) {
    outcome = flush_folders();
  } else {
    // The failed file keeps its temporary name; those never tried are dropped.
    for (; done < steps_.size(); ++done) {
      if (!steps_[done].temporary.empty()) (void)platform::remove_file(steps_[done].temporary);
    }
  }
  steps_.clear();
  return outcome;
}

Status replace_file_durably(const std::filesystem::path& target, std::string_view bytes) {
  WriteBatch batch(folder_of(target));
  auto temporary = batch.new_temporary(target);
  if (!temporary) return std::move(temporary).take_error();
  if (auto written = write_file_bytes(
          *temporary, ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      !written) {
    return written;
  }
  batch.stage_rename(*temporary, target);
  return batch.commit();
}

}  // namespace tavix::serato
