/*
 * Puts the crate order file on disk into a new order, with the checks placed ahead of the
 * replacement. The file is read, parsed and reordered in memory, the result is compared with the
 * old entries, and the new bytes are parsed again, all before anything is written. One WriteBatch
 * then carries both the backup and the new file, and its commit renames them in the order they
 * were staged. The outermost call turns an error from these steps into a warning text.
 */
#include "serato/order_rewrite.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/os_error.h"
#include "platform/path_text.h"
#include "serato/crate_order.h"
#include "serato/file_io.h"
#include "serato/order_pref.h"
#include "serato/paths.h"
#include "serato/write_batch.h"

namespace tavix::serato {

namespace {

std::vector<std::string> sorted_by_bytes(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Refuses a new order that adds, drops or changes an entry.
Status check_pure_reordering(const NeworderPref& old_pref, const NeworderPref& new_pref) {
  if (old_pref.entries.size() != new_pref.entries.size()) {
    return make_error("neworder.pref: entry count changed (" +
                      std::to_string(old_pref.entries.size()) + " -> " +
                      std::to_string(new_pref.entries.size()) + "), refusing to write");
  }
  // Sorted copies keep duplicates, so A, A, B against A, B, B has equal counts and still fails
  // here.
  if (sorted_by_bytes(old_pref.entries) != sorted_by_bytes(new_pref.entries)) {
    return make_error("neworder.pref: entries changed (a name/path differs), refusing to write");
  }
  return {};
}

// The file's new bytes, checked to parse back to the same entries.
Result<Bytes> serialize_checked(const NeworderPref& pref) {
  Bytes bytes = serialize_neworder_pref(pref);
  // Catches entries that the line format cannot hold: "a\nb" would be written as the lines
  // "[crate]a" and "b", and the second has no prefix, so parsing fails.
  auto reparsed = parse_neworder_pref(bytes);
  if (!reparsed) return std::move(reparsed).take_error();
  if (reparsed->entries != pref.entries) {
    return make_error(
        "neworder.pref: internal validation failed (re-parsed content did not match); refusing "
        "to write");
  }
  return bytes;
}

// Writes the bytes beside the file, reads them back and stages them to replace it.
Status stage_through_temporary(const std::filesystem::path& pref_path, const Bytes& bytes,
                               WriteBatch& batch) {
  auto temporary = batch.new_temporary(pref_path);
  if (!temporary) return std::move(temporary).take_error();
  if (auto status = write_file_bytes(*temporary, bytes); !status) return status;
  auto read_back = read_file_bytes(*temporary);
  if (!read_back) return std::move(read_back).take_error();
  if (*read_back != bytes) {
    // The file is not staged yet, so the batch would not remove it. A failed removal is ignored in
    // favour of the mismatch error.
    std::error_code ignored;
    std::filesystem::remove(*temporary, ignored);
    return make_error("neworder.pref: validation failed reading back the written file");
  }
  batch.stage_rename(*temporary, pref_path);
  return {};
}

}  // namespace

std::filesystem::path neworder_backup_path(const std::filesystem::path& pref_path) {
  const std::string name = utf8_file_name(pref_path).value_or("neworder.pref");
  return pref_path.parent_path() / platform::path_from_utf8(name + ".bak");
}

Result<bool> rewrite_neworder_pref(const std::filesystem::path& pref_path) {
  auto bytes = read_file_bytes(pref_path);
  if (!bytes) return std::move(bytes).take_error();
  auto old_pref = parse_neworder_pref(*bytes);
  if (!old_pref) return std::move(old_pref).take_error();
  const NeworderPref new_pref = build_crate_order(*old_pref);
  if (auto status = check_pure_reordering(*old_pref, new_pref); !status) {
    return std::move(status).take_error();
  }
  // Returning before the batch exists also leaves an earlier ".bak" as it was.
  if (new_pref.entries == old_pref->entries) return false;

  auto new_bytes = serialize_checked(new_pref);
  if (!new_bytes) return std::move(new_bytes).take_error();
  const auto parent = parent_folder(pref_path);
  // A bare file name passes, with the empty path as its parent; a root or an empty path stops
  // here.
  if (!parent) return make_error("neworder.pref has no parent directory");
  // The copy and the new file reach the disk together, the copy renamed into place first.
  WriteBatch batch(*parent);
  // Staged first because commit stops at the first failed step: if the backup cannot be renamed
  // into place, the order file is not replaced.
  if (auto status = batch.stage_copy(pref_path, neworder_backup_path(pref_path)); !status) {
    return std::move(status).take_error();
  }
  if (auto status = stage_through_temporary(pref_path, *new_bytes, batch); !status) {
    // Only the backup is staged at this point, so this commit puts the ".bak" in place and leaves
    // the order file alone. Its result is dropped so that the first error is the one reported.
    static_cast<void>(batch.commit());
    return std::move(status).take_error();
  }
  if (auto status = batch.commit(); !status) return std::move(status).take_error();
  return true;
}

CrateOrderOutcome update_crate_order(const std::filesystem::path& serato_folder) {
  const std::filesystem::path pref_path = serato_folder / "neworder.pref";
  std::error_code error;
  // With an error code this does not throw; a missing file, a folder of that name and a failed
  // lookup all give the same warning.
  if (!std::filesystem::is_regular_file(pref_path, error)) {
    return {false,
            "neworder.pref não encontrado; a ordem das playlists na barra lateral do Serato não "
            "pôde ser ajustada."};
  }
  auto rewritten = rewrite_neworder_pref(pref_path);
  if (!rewritten) return {false, rewritten.error()};
  // False without a warning means the file was already in order.
  return {*rewritten, std::nullopt};
}

}  // namespace tavix::serato
