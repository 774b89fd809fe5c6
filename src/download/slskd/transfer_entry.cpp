/*
 * Looks up one transfer in a parsed transfers reply by walking its nested users, directories and
 * files in order and stopping at the first file that satisfies a predicate. The public lookups
 * differ only in that predicate and share the walk. The pointer they return refers into the
 * caller's JSON, so it is valid only while that value lives and stays unmodified.
 */
#include "download/slskd/transfer_entry.h"

#include <functional>
#include <nlohmann/json.hpp>

#include "download/slskd/json_values.h"

namespace tavix::slskd {

namespace {

using Match = std::function<bool(const nlohmann::json&)>;

// Null means no match as well as a missing or non-array "files", so callers can go on to the next
// place to look.
const nlohmann::json* find_in_files(const nlohmann::json& holder, const Match& matches) {
  const nlohmann::json* files = member(holder, "files");
  if (files == nullptr || !files->is_array()) return nullptr;
  for (const nlohmann::json& file : *files) {
    if (matches(file)) return &file;
  }
  return nullptr;
}

// A user's transfers: either its directories, each with files, or files directly.
const nlohmann::json* find_in_user(const nlohmann::json& user, const Match& matches) {
  // Files held directly by the user win over those in its directories.
  if (const nlohmann::json* entry = find_in_files(user, matches)) return entry;
  const nlohmann::json* directories = member(user, "directories");
  if (directories == nullptr || !directories->is_array()) return nullptr;
  for (const nlohmann::json& directory : *directories) {
    if (const nlohmann::json* entry = find_in_files(directory, matches)) return entry;
  }
  return nullptr;
}

const nlohmann::json* find_first(const nlohmann::json& transfers, const Match& matches) {
  // A lone object is one user; in an array each element is searched as a user, and one without a
  // match does not end the search.
  if (transfers.is_object()) return find_in_user(transfers, matches);
  if (!transfers.is_array()) return nullptr;
  for (const nlohmann::json& element : transfers) {
    if (const nlohmann::json* entry = find_in_user(element, matches)) return entry;
  }
  return nullptr;
}

// The type is checked before get_ref, which throws when the value is not a string; a numeric "id"
// thus simply fails to match.
bool text_is(const nlohmann::json& file, std::string_view key, std::string_view expected) {
  const nlohmann::json* value = member(file, key);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

}  // namespace

const nlohmann::json* find_transfer_entry(const nlohmann::json& transfers,
                                          std::string_view remote_file_name) {
  // Capturing by reference is enough, since the walk ends before this function returns.
  return find_first(transfers, [&](const nlohmann::json& file) {
    return text_is(file, "filename", remote_file_name);
  });
}

const nlohmann::json* find_transfer_entry_by_id(const nlohmann::json& transfers,
                                                std::string_view remote_file_name,
                                                std::string_view transfer_id) {
  return find_first(transfers, [&](const nlohmann::json& file) {
    return text_is(file, "filename", remote_file_name) && text_is(file, "id", transfer_id);
  });
}

std::optional<std::string> transfer_entry_state(const nlohmann::json& entry) {
  return text_member(entry, "state");
}

}  // namespace tavix::slskd
