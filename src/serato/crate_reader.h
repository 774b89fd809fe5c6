#pragma once

#include <filesystem>

#include "base/result.h"
#include "serato/bytes.h"
#include "serato/crate_file.h"

namespace tavix::serato {

// Reads a whole crate file with every check of the format; no partial crate on failure.
// Track paths come back exactly as stored.
Result<SeratoCrate> read_crate(const std::filesystem::path& path);

// The same checks over crate bytes already in memory.
Result<SeratoCrate> parse_crate(ByteView bytes);

}  // namespace tavix::serato
