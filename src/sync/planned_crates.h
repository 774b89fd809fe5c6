#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "library/music_scan.h"

namespace tavix::sync {

// The crate that one folder below the music folder stands for.
struct PlannedCrate {
  // The folder names joined with "%%", then ".crate".
  std::string file_name;
  // The folder names from just below the music folder down to this folder.
  std::vector<std::string> source_path;
  // The folder's own tracks, in scan order.
  std::vector<std::string> tracks;
};

// Appends the crates of the node's subtree in post-order (every folder after its subfolders),
// none for the node itself when `prefix` is empty. The tracks are moved out of the tree.
void subcrate_names(library::FolderNode& node, std::vector<std::string>& prefix,
                    std::vector<PlannedCrate>& out);

// Fails when two folders would write the same crate file (a folder named "A%%B" and the
// folder B inside A), or two crates that Serato shows alike (names that differ only in how
// their accents are encoded), naming both folders.
Status check_unique_crate_names(const std::vector<PlannedCrate>& crates);

// Fails, naming the folder and saying how to mend it, when a folder's name holds "%%" (Serato's
// sub-crate separator) or its crate file name is longer than the file system holds in `folder`,
// the deepest folder a crate file goes to.
Status check_crate_file_names(const std::vector<PlannedCrate>& crates,
                              const std::filesystem::path& folder);

// Why the folder (its path below the music folder) cannot be a crate: its name holds "%%".
std::string folder_with_crate_separator_text(const std::string& folder);

}  // namespace tavix::sync
