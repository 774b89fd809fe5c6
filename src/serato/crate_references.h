#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::serato {

// Crate file name to the extra track paths the crate shows, each list in the order added.
// Keys are in byte order.
using CrateReferenceMap = std::map<std::string, std::vector<std::string>>;

// The content of "crate_references.json".
struct CrateReferences {
  // Carried unchanged from load to save.
  std::uint32_t schema_version = 1;
  CrateReferenceMap references;

  bool operator==(const CrateReferences&) const = default;
};

// What the program knows of one crate it manages.
struct ManagedCrateEntry {
  // The folder names from the music folder down to the folder the crate mirrors.
  std::vector<std::string> source_path;

  bool operator==(const ManagedCrateEntry&) const = default;
};

// Crate file name to its entry, keys in byte order.
using ManagedCrateMap = std::map<std::string, ManagedCrateEntry>;

// The content of "managed_crates.json": the crates the program created or adopted.
struct Manifest {
  // Carried unchanged from load to save.
  std::uint32_t schema_version = 1;
  ManagedCrateMap managed_crates;

  bool operator==(const Manifest&) const = default;
};

// Whether a managed crate's key may be used as a file name inside "Subcrates": one plain path
// component ending in ".crate", without "/" or NUL and other than "." and "..". Any other key
// stays in the file but must never become a path.
bool managed_crate_file_name_is_safe(std::string_view crate_file_name);

// Appends the track path to the crate's list unless that exact path is already there.
void add_crate_reference(CrateReferenceMap& references, const std::string& crate_file_name,
                         const std::string& track_path);

// Drops the crate's list; an absent crate is no error.
void remove_crate_references(CrateReferenceMap& references, const std::string& crate_file_name);

// Replaces every entry equal to `old_path` by `new_path` in every list, keeping order and
// length.
void replace_track_reference(CrateReferenceMap& references, const std::string& old_path,
                             const std::string& new_path);

// The keys, in map order, whose name without ".crate" equals `old_name` or begins with
// `old_prefix`.
std::vector<std::string> crate_names_under(const CrateReferenceMap& references,
                                           std::string_view old_name, std::string_view old_prefix);

// The name the crate file takes once the folder of `old_segments` becomes `new_segments`: the
// same for the folder's crate and its sub-crates, nothing for any other crate.
std::optional<std::string> renamed_crate_file_name(std::string_view crate_file_name,
                                                   const std::vector<std::string>& old_segments,
                                                   const std::vector<std::string>& new_segments);

// Moves the lists of the crate named by `old_segments` and of its sub-crates to the names made
// from `new_segments`, appending to lists already there.
void rename_crate_references(CrateReferenceMap& references,
                             const std::vector<std::string>& old_segments,
                             const std::vector<std::string>& new_segments);

// Drops the crate's entry; an absent crate is no error.
void remove_managed_crate(ManagedCrateMap& managed_crates, const std::string& crate_file_name);

// Inserts or replaces the crate's entry with this source path.
void record_managed_crate(ManagedCrateMap& managed_crates, const std::string& crate_file_name,
                          const std::vector<std::string>& source_path);

}  // namespace tavix::serato
