/*
 * Matches planned crate names with names already in use that differ only in how their accents are
 * encoded. Names from the crate folder and the managed crates are indexed by composed form first,
 * and the reference keys likewise; then each planned crate outside ASCII takes the indexed name if
 * needed and draws the references to it. Both the plan and the references are changed in place.
 */
#include "sync/crate_name_forms.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "lib/unicode_text.h"
#include "platform/path_text.h"

namespace tavix::sync {

namespace {

// Only names outside ASCII have more than one encoding.
bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The crate file names in the folder, in byte order, so the same one is chosen every time.
std::vector<std::string> crate_files_in(const std::filesystem::path& subcrates) {
  std::vector<std::string> names;
  // A missing or unreadable folder gives an empty list, and an error midway ends the list with the
  // names read so far; neither is reported.
  std::error_code error;
  for (std::filesystem::directory_iterator entry(subcrates, error), end; !error && entry != end;
       entry.increment(error)) {
    std::string name = platform::path_to_utf8(entry->path().filename());
    if (name.ends_with(".crate")) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

using KeysByForm = std::unordered_map<std::string, std::vector<std::string>>;

// The keys outside ASCII by their composed form.
KeysByForm reference_keys_by_form(const serato::CrateReferenceMap& references) {
  KeysByForm keys;
  for (const auto& [key, tracks] : references) {
    if (!is_ascii(key)) keys[nfc_text(key)].push_back(key);
  }
  return keys;
}

void move_equivalent_references(serato::CrateReferenceMap& references, const KeysByForm& keys,
                                const std::string& file_name) {
  const auto equivalent = keys.find(nfc_text(file_name));
  if (equivalent == keys.end()) return;
  for (const std::string& key : equivalent->second) {
    // The grouped keys were collected before any move, so a key may have been erased for an
    // earlier planned crate and has to be looked up again.
    auto found = references.find(key);
    if (key == file_name || found == references.end()) continue;
    std::vector<std::string> tracks = std::move(found->second);
    references.erase(found);
    for (const std::string& track : tracks)
      serato::add_crate_reference(references, file_name, track);
  }
}

}  // namespace

void adopt_recorded_name_forms(std::vector<PlannedCrate>& planned,
                               const std::filesystem::path& subcrates,
                               const serato::ManagedCrateMap& managed_crates,
                               serato::CrateReferenceMap& references) {
  // ASCII names have a single encoding, so such a plan, or an empty one, returns without reading
  // the folder.
  if (std::all_of(planned.begin(), planned.end(),
                  [](const PlannedCrate& crate) { return is_ascii(crate.file_name); })) {
    return;
  }
  std::unordered_set<std::string> as_recorded;
  std::unordered_map<std::string, std::string> by_composed;
  const auto note = [&](const std::string& name) {
    as_recorded.insert(name);
    // The first name noted for a composed form stays, so a file on disk wins over a managed crate.
    // Among files, byte order decides: "o" with a combining accent (6F CC 81) comes before the
    // single character (C3 B3).
    if (!is_ascii(name)) by_composed.try_emplace(nfc_text(name), name);
  };
  for (const std::string& name : crate_files_in(subcrates)) note(name);
  for (const auto& [name, entry] : managed_crates) note(name);
  const KeysByForm reference_keys = reference_keys_by_form(references);
  for (PlannedCrate& crate : planned) {
    if (is_ascii(crate.file_name)) continue;
    // A name already recorded exactly as planned is kept, even when another encoding of it was
    // noted first.
    if (!as_recorded.contains(crate.file_name)) {
      const auto found = by_composed.find(nfc_text(crate.file_name));
      if (found != by_composed.end()) crate.file_name = found->second;
    }
    // Also runs when the name did not change, since its references may still sit under another
    // encoding.
    move_equivalent_references(references, reference_keys, crate.file_name);
  }
}

}  // namespace tavix::sync
