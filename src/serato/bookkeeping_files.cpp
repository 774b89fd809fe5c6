#include "serato/bookkeeping_files.h"

#include <string>
#include <string_view>
#include <system_error>

#include "lib/durable_files.h"
#include "serato/backups.h"
#include "serato/bookkeeping_json.h"
#include "serato/paths.h"
#include "serato/write_batch.h"

namespace tavix::serato {

namespace {

// A bookkeeping file of a huge library stays far below this; a link to /dev/zero does not.
constexpr std::size_t kMaxBookkeepingBytes = std::size_t{256} * 1024 * 1024;

std::filesystem::path bookkeeping_folder(const std::filesystem::path& serato_folder) {
  return serato_folder / "Tavix";
}

// The file's text, or nothing when its metadata cannot be queried (above all: it is missing).
Result<std::optional<std::string>> read_text_if_present(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return std::optional<std::string>();
  auto text = read_bounded_text_file(path, kMaxBookkeepingBytes);
  if (!text) return std::move(text).take_error();
  return std::optional<std::string>(std::move(*text));
}

template <class Record, class Parse>
Result<Record> load_record(const std::filesystem::path& path, Parse parse) {
  auto text = read_text_if_present(path);
  if (!text) return std::move(text).take_error();
  if (!*text) return Record{};
  return parse(**text);
}

// Never truncates the file in place: a crash mid-write leaves the old content or the new. A
// file that already holds the text is left alone, which spares a sync without changes two
// flushes to disk. With a backup id, the file it replaces is first copied to the run's backup
// folder.
Status replace_text(const std::filesystem::path& serato_folder, const std::filesystem::path& path,
                    std::string_view text, const std::string* backup_id) {
  auto current = read_text_if_present(path);
  if (current && *current && **current == text) return {};
  if (backup_id != nullptr && current && *current) {
    if (auto copied =
            backup_file(serato_folder, *backup_id, path.lexically_relative(serato_folder));
        !copied) {
      return copied;
    }
  }
  if (auto status = create_folder_chain(path.parent_path()); !status) return status;
  return replace_file_durably(path, text);
}

}  // namespace

std::filesystem::path crate_references_path(const std::filesystem::path& serato_folder) {
  return bookkeeping_folder(serato_folder) / "crate_references.json";
}

std::filesystem::path managed_crates_path(const std::filesystem::path& serato_folder) {
  return bookkeeping_folder(serato_folder) / "managed_crates.json";
}

Result<CrateReferences> load_crate_references(const std::filesystem::path& serato_folder) {
  return load_record<CrateReferences>(crate_references_path(serato_folder), parse_crate_references);
}

Status save_crate_references(const std::filesystem::path& serato_folder,
                             const CrateReferences& references) {
  return replace_text(serato_folder, crate_references_path(serato_folder),
                      crate_references_to_text(references), nullptr);
}

Status save_crate_references(const std::filesystem::path& serato_folder,
                             const CrateReferences& references, const std::string& backup_id) {
  return replace_text(serato_folder, crate_references_path(serato_folder),
                      crate_references_to_text(references), &backup_id);
}

Result<Manifest> load_managed_crates(const std::filesystem::path& serato_folder) {
  return load_record<Manifest>(managed_crates_path(serato_folder), parse_manifest);
}

Status save_managed_crates(const std::filesystem::path& serato_folder, const Manifest& manifest) {
  return replace_text(serato_folder, managed_crates_path(serato_folder), manifest_to_text(manifest),
                      nullptr);
}

Status save_managed_crates(const std::filesystem::path& serato_folder, const Manifest& manifest,
                           const std::string& backup_id) {
  return replace_text(serato_folder, managed_crates_path(serato_folder), manifest_to_text(manifest),
                      &backup_id);
}

}  // namespace tavix::serato
