/*
 * Wraps the platform layer's file calls in the program's Result and Status types and adds two
 * longer routines. remove_stale_files clears old temporary files as far as it can and ignores
 * failures. read_bounded_text_file checks kind, size and encoding before it hands any text back.
 */
#include "lib/durable_files.h"

#include <array>
#include <random>
#include <vector>

#include "lib/file_io.h"
#include "lib/utf8.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

namespace tavix {

namespace {

std::string display(const std::filesystem::path& path) {
  return to_valid_utf8(platform::path_to_utf8(path));
}

}  // namespace

std::string random_name_suffix() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::string suffix;
  // 36 is the number of characters in kDigits without its closing null.
  for (std::size_t i = 0; i < kRandomNameSuffixLength; ++i) suffix += kDigits[device() % 36];
  return suffix;
}

Result<platform::FileHandle> create_exclusive(const std::filesystem::path& path) {
  return platform::open_file(path, platform::OpenMode::kCreateNew);
}

Result<bool> flush_file_system(const std::filesystem::path& path) {
  auto flushed = platform::flush_file_system(path);
  if (!flushed) return flushed.take_error();
  return *flushed;
}

Status flush_folder(const std::filesystem::path& folder) {
  return platform::plain_status(platform::flush_folder(folder));
}

Status flush_file(const std::filesystem::path& path) {
  return platform::plain_status(platform::flush_file(path));
}

void remove_stale_files(const std::filesystem::path& folder,
                        const std::function<bool(std::string_view)>& is_ours,
                        std::chrono::seconds min_age) {
  auto dir = platform::Folder::open(folder);
  if (!dir) return;
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  // Names are collected first and removed after the listing, so this function does not change the
  // folder while reading it.
  std::vector<std::string> stale;
  (void)dir->list([&](std::string_view name, platform::EntryKind) {
    if (!is_ours(name)) return;
    auto info = dir->entry_info(name, false);
    // With a min_age of 60 seconds, a file 59 seconds old stays and one 60 seconds old goes. The
    // limit spares a temporary file that another writer is still filling. A modification time in
    // the future gives a negative age, so that file stays too.
    if (!info || info->kind != platform::EntryKind::kFile || now - info->modified < min_age) {
      return;
    }
    stale.emplace_back(name);
  });
  for (const std::string& name : stale) (void)dir->remove_entry(name);
}

Result<std::string> read_bounded_text_file(const std::filesystem::path& path,
                                           std::size_t max_bytes) {
  auto file = platform::open_file(path, platform::OpenMode::kReadNoWait);
  if (!file) return std::move(file).take_error();
  // Asked of the open handle, not the path, so the checks apply to the very file that is read.
  auto info = platform::info_of(*file);
  if (!info) return info.take_error();
  if (info->kind == platform::EntryKind::kFolder)
    return make_error(platform::is_a_folder_error().text());
  if (info->kind != platform::EntryKind::kFile) {
    return make_error("'" + display(path) + "' is not a regular file");
  }
  const std::string too_large =
      "'" + display(path) + "' is larger than " + std::to_string(max_bytes) + " bytes";
  // Exactly max_bytes is allowed. Checking before the reserve also keeps a huge file from claiming
  // memory.
  if (info->size > max_bytes) return make_error(too_large);
  std::string content;
  content.reserve(static_cast<std::size_t>(info->size));
  std::array<char, 65536> buffer;
  while (true) {
    auto count = platform::read_some(*file, std::as_writable_bytes(std::span(buffer)));
    if (!count) return count.take_error();
    if (*count == 0) break;
    // The file may grow while it is read.
    if (content.size() + *count > max_bytes) return make_error(too_large);
    content.append(buffer.data(), *count);
  }
  // Checked on the whole text, since a multi-byte character may be split between two reads.
  if (!is_valid_utf8(content)) return make_error("stream did not contain valid UTF-8");
  return content;
}

}  // namespace tavix
