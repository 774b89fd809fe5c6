#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "serato/crate_references.h"

namespace tavix::serato {

// Reads "crate_references.json"'s text; the error is the JSON reader's message with its line
// and column.
Result<CrateReferences> parse_crate_references(std::string_view text);
// Reads "managed_crates.json"'s text, with the same kind of errors.
Result<Manifest> parse_manifest(std::string_view text);

// The file form: two-space indent, `schema_version` first, keys in byte order, no final
// line break.
std::string crate_references_to_text(const CrateReferences& references);
// The file form of the manifest, laid out the same way.
std::string manifest_to_text(const Manifest& manifest);

}  // namespace tavix::serato
