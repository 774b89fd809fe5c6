#pragma once

#include <filesystem>

#include "lib/result.h"
#include "serato/bytes.h"
#include "serato/crate_file.h"

namespace tavix::serato {

// Creates or truncates the file and writes the whole crate, filling absent fields with the
// defaults and every track in stored form. On failure the file holds whatever was written.
Status write_crate(const SeratoCrate& crate, const std::filesystem::path& path);

// The bytes `write_crate` would write.
Result<Bytes> encode_crate(const SeratoCrate& crate);

}  // namespace tavix::serato
