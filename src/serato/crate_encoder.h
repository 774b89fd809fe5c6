#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"
#include "serato/bytes.h"
#include "serato/crate_file.h"

namespace tavix::serato {

// Creates or truncates the file and writes the whole crate, filling absent fields with the
// defaults and every track in stored form. On failure the file holds whatever was written.
Status write_crate(const SeratoCrate& crate, const std::filesystem::path& path);

// The bytes `write_crate` would write.
Result<Bytes> encode_crate(const SeratoCrate& crate);

// `write_crate` of a new crate holding these tracks, without copying them into one.
Status write_default_crate(std::span<const std::string> tracks, const std::filesystem::path& path);

// The bytes `write_default_crate` would write: those of every crate a sync writes.
Result<Bytes> encode_default_crate(std::span<const std::string> tracks);
// The same bytes in `out`, replacing what it held: one buffer serves a whole library's crates.
Status encode_default_crate(std::span<const std::string> tracks, Bytes& out);

}  // namespace tavix::serato
