/*
 * Keeps a JSON list of part files, each with its absolute path and file identity, and answers
 * whether a given file is one of them. Changes go through add and retain (forget is a retain),
 * which take a lock file, read the whole list, alter it and replace the record.
 * PartFileRecord::entries reads without the lock. RecordedPartFiles is a snapshot of the
 * identities, so it does not see entries added after it was made.
 */
#include "lib/part_file_record.h"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <thread>

#include "lib/durable_files.h"
#include "lib/file_io.h"
#include "lib/json/json_writer.h"
#include "lib/part_file_name.h"
#include "lib/settings.h"
#include "platform/path_text.h"

namespace tavix {

namespace {

constexpr std::string_view kRecordName = "part_files.json";
// A file of its own, because the record is replaced on each write and a lock on it would not carry
// over to its successor.
constexpr std::string_view kLockName = "part_files.lock";
// Far more than a record of the few conversions that can be at work holds.
constexpr std::size_t kLongestRecord = 4 * 1024 * 1024;
// Another writer holds the lock only for a read and a write of this small file.
constexpr std::chrono::seconds kLongestLockWait{10};

std::vector<RecordedPartFile> parse_entries(const std::string& text) {
  std::vector<RecordedPartFile> entries;
  const auto value = nlohmann::json::parse(text, nullptr, false);
  // Text that is not JSON parses to a discarded value, which is no array, so a damaged record
  // reads as empty instead of failing. The next add then writes a list with just its own entry.
  if (!value.is_array()) return entries;
  for (const auto& item : value) {
    if (!item.is_object()) continue;
    const auto path = item.find("path");
    const auto volume = item.find("volume");
    const auto high = item.find("id_high");
    const auto low = item.find("id_low");
    // Entries with a missing or mistyped member are passed over one by one, and negative or
    // fractional ids count as mistyped. They are gone from the record once it is next rewritten.
    if (path == item.end() || !path->is_string() || volume == item.end() ||
        !volume->is_number_unsigned() || high == item.end() || !high->is_number_unsigned() ||
        low == item.end() || !low->is_number_unsigned()) {
      continue;
    }
    entries.push_back(RecordedPartFile{
        platform::path_from_utf8(path->get<std::string>()),
        platform::FileIdentity{volume->get<std::uint64_t>(), high->get<std::uint64_t>(),
                               low->get<std::uint64_t>()}});
  }
  return entries;
}

std::string record_text(const std::vector<RecordedPartFile>& entries) {
  json::JsonWriter out(json::JsonLayout::kIndented);
  out.begin_array();
  for (const RecordedPartFile& entry : entries) {
    out.begin_object();
    out.key("id_high").number(entry.identity.id_high);
    out.key("id_low").number(entry.identity.id_low);
    out.key("path").string(platform::path_to_utf8(entry.path));
    out.key("volume").number(entry.identity.volume);
    out.end_object();
  }
  return out.end_array().take().take();
}

// Recorded paths are absolute, so that a later run started elsewhere finds them.
std::filesystem::path absolute_path(const std::filesystem::path& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  // If the path cannot be made absolute it is used as given. The result is not normalized, so
  // later comparisons are by spelling: "a/../b" and "b" differ.
  return error ? path : absolute;
}

Result<std::vector<RecordedPartFile>> read_entries(const std::filesystem::path& record) {
  // A missing record is an empty list; one that exists but cannot be read is an error, so add and
  // retain stop before overwriting it.
  if (!platform::name_exists(record)) return std::vector<RecordedPartFile>{};
  auto text = read_bounded_text_file(record, kLongestRecord);
  if (!text) return std::move(text).take_error();
  return parse_entries(*text);
}

// The record's lock, had within kLongestLockWait.
Result<platform::FileHandle> take_lock(const std::filesystem::path& folder) {
  if (auto made = make_directories(folder); !made) return std::move(made).take_error();
  auto file = platform::open_file(folder / kLockName, platform::OpenMode::kReadWriteCreate);
  if (!file) return std::move(file).take_error();
  const auto deadline = std::chrono::steady_clock::now() + kLongestLockWait;
  // Tries at least once, then about every 10 ms until the deadline. Only a lock that is held
  // elsewhere is retried; an error from the attempt itself is returned at once.
  for (;;) {
    auto locked = platform::lock_exclusively(*file, false);
    if (!locked) return locked.take_error();
    if (*locked) return std::move(*file);
    if (std::chrono::steady_clock::now() >= deadline) {
      return make_error("o registro de arquivos parciais está em uso por outro processo");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

Result<PartFileRecord> PartFileRecord::of_this_user() {
  auto dir = app_data_dir();
  if (!dir) return std::move(dir).take_error();
  return PartFileRecord(std::move(*dir));
}

Result<std::vector<RecordedPartFile>> PartFileRecord::entries() const {
  return read_entries(folder_ / kRecordName);
}

Status PartFileRecord::retain(const std::function<bool(const RecordedPartFile&)>& keep) const {
  // Nothing recorded: nothing to keep, and nothing is created (a first start writes nothing).
  if (!platform::name_exists(folder_ / kRecordName)) return {};
  // Taken before the read and kept to the end of the method, so no other writer's change falls
  // between reading the list and replacing it. `keep` runs under the lock and should be quick,
  // since others give up after kLongestLockWait.
  auto lock = take_lock(folder_);
  if (!lock) return std::move(lock).take_error();
  auto entries = read_entries(folder_ / kRecordName);
  if (!entries) return std::move(entries).take_error();
  std::vector<RecordedPartFile> kept;
  for (const RecordedPartFile& entry : *entries) {
    if (keep(entry)) kept.push_back(entry);
  }
  // Entries are only ever dropped here, so equal sizes mean nothing changed and the write is
  // spared.
  if (kept.size() == entries->size()) return {};
  return replace_file_atomically(folder_ / kRecordName, record_text(kept));
}

Status PartFileRecord::add(const RecordedPartFile& made) const {
  const RecordedPartFile part{absolute_path(made.path), made.identity};
  auto lock = take_lock(folder_);
  if (!lock) return std::move(lock).take_error();
  auto entries = read_entries(folder_ / kRecordName);
  if (!entries) return std::move(entries).take_error();
  // Leaves at most one entry per path and per identity, as a path can be reused for a new file and
  // a file can move. With (a, 1) and (b, 2) recorded, adding (a, 2) removes both and leaves only
  // (a, 2).
  std::erase_if(*entries, [&part](const RecordedPartFile& entry) {
    return entry.path == part.path || entry.identity == part.identity;
  });
  entries->push_back(part);
  return replace_file_atomically(folder_ / kRecordName, record_text(*entries));
}

Status PartFileRecord::forget(const std::filesystem::path& path) const {
  // Made absolute the same way as in add, or the comparison would miss the entry. A path that is
  // not recorded is no error.
  const std::filesystem::path absolute = absolute_path(path);
  return retain([&absolute](const RecordedPartFile& entry) { return entry.path != absolute; });
}

// Any failure to find or read the record yields an empty set, which holds no file.
RecordedPartFiles RecordedPartFiles::of_this_user() {
  auto record = PartFileRecord::of_this_user();
  if (!record) return {};
  auto entries = record->entries();
  if (!entries) return {};
  return RecordedPartFiles(*entries);
}

RecordedPartFiles::RecordedPartFiles(const std::vector<RecordedPartFile>& entries) {
  for (const RecordedPartFile& entry : entries) identities_.insert(entry.identity);
}

bool RecordedPartFiles::holds(std::string_view name, const platform::FileInfo& info) const {
  // Both tests are needed: a rename keeps the identity, so a recorded file that has lost the part
  // ending is no longer held. The recorded path plays no role.
  return is_part_file_name(name) && identities_.count(info.identity) > 0;
}

bool RecordedPartFiles::holds(const platform::Folder& folder, std::string_view name) const {
  // The cheap tests come first, so that the file system is asked only about names that could
  // match. A failed lookup counts as not held.
  if (identities_.empty() || !is_part_file_name(name)) return false;
  auto info = folder.entry_info(name, true);
  return info && holds(name, *info);
}

bool RecordedPartFiles::holds(const std::filesystem::path& path) const {
  const std::string name = platform::path_to_utf8(path.filename());
  if (identities_.empty() || !is_part_file_name(name)) return false;
  auto info = platform::info_at(path, true);
  return info && holds(name, *info);
}

}  // namespace tavix
