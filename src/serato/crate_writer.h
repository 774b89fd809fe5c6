#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lib/result.h"

namespace tavix::serato {

// The hidden name a crate is first written under, beside the target: ".<name>.tavix-tmp".
std::filesystem::path crate_temporary_path(const std::filesystem::path& crate_path);

// Replaces the crate file by a fresh default crate holding exactly these tracks (already in
// stored form): writes a temporary file beside it, reads it back, compares, then renames.
// The target is either unchanged or a complete crate that read back correctly.
Status write_crate_file(const std::filesystem::path& crate_path,
                        const std::vector<std::string>& tracks);

}  // namespace tavix::serato
