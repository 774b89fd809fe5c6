#pragma once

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
// folder B inside A), naming both folders.
Status check_unique_crate_names(const std::vector<PlannedCrate>& crates);

}  // namespace tavix::sync
