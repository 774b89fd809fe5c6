/*
 * Converts the crate references and the manifest between their records and indented JSON text.
 * Parsing runs as nested callbacks over one shared TextReader: the callback for a struct gets a
 * field index and picks the matching helper, and a helper returns false once a value could not be
 * read. The two parse functions ignore these results at the top level and ask the reader itself
 * for its error at the end. Writing goes field by field through a JsonWriter, with map entries in
 * the order in which the map iterates.
 */
#include "serato/bookkeeping_json.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "lib/json/json_writer.h"
#include "lib/json/text_reader.h"

namespace tavix::serato {

namespace {

// The order matters: the parse callbacks get a position in this list, so 0 has to stay the schema
// version and 1 the map.
constexpr std::array<std::string_view, 2> kReferencesFields = {"schema_version", "references"};
constexpr std::array<std::string_view, 2> kManifestFields = {"schema_version", "managed_crates"};
constexpr std::array<std::string_view, 1> kEntryFields = {"source_path"};

// Leaves `out` untouched when the read fails. The maximum given to the reader is what keeps the
// cast to 32 bits lossless.
bool read_schema_version(json::TextReader& reader, std::uint32_t& out) {
  auto value = reader.read_unsigned(std::numeric_limits<std::uint32_t>::max(), "u32");
  if (value) out = static_cast<std::uint32_t>(*value);
  return value.has_value();
}

bool read_string_list(json::TextReader& reader, std::vector<std::string>& out) {
  out.clear();
  return reader.read_seq([&] {
    auto text = reader.read_string();
    if (text) out.push_back(std::move(*text));
    return text.has_value();
  });
}

bool read_reference_map(json::TextReader& reader, CrateReferenceMap& out) {
  return reader.read_map([&](std::string crate_file_name) {
    // Read into a local first, so that a list that fails halfway never enters the map.
    std::vector<std::string> tracks;
    if (!read_string_list(reader, tracks)) return false;
    // A name that occurs twice keeps its later list.
    out.insert_or_assign(std::move(crate_file_name), std::move(tracks));
    return true;
  });
}

bool read_managed_entry(json::TextReader& reader, ManagedCrateEntry& out) {
  // kEntryFields has a single name, so the callback can ignore the index.
  return reader.read_struct("ManagedCrateEntry", kEntryFields, 1,
                            [&](std::size_t) { return read_string_list(reader, out.source_path); });
}

bool read_managed_map(json::TextReader& reader, ManagedCrateMap& out) {
  return reader.read_map([&](std::string crate_file_name) {
    ManagedCrateEntry entry;
    if (!read_managed_entry(reader, entry)) return false;
    // As with the references, a repeated crate name keeps the later entry.
    out.insert_or_assign(std::move(crate_file_name), std::move(entry));
    return true;
  });
}

template <class Record>
Result<Record> finish_reading(json::TextReader& reader, Record record) {
  // Runs before failed() is asked, so that an error raised by finish() counts too. A partly filled
  // record is dropped in favour of the error.
  reader.finish();
  if (reader.failed()) return make_error(reader.error().text());
  return record;
}

}  // namespace

Result<CrateReferences> parse_crate_references(std::string_view text) {
  json::TextReader reader(text);
  CrateReferences record;
  reader.read_struct("CrateReferences", kReferencesFields, 0, [&](std::size_t field) {
    if (field == 0) return read_schema_version(reader, record.schema_version);
    return read_reference_map(reader, record.references);
  });
  return finish_reading(reader, std::move(record));
}

Result<Manifest> parse_manifest(std::string_view text) {
  json::TextReader reader(text);
  Manifest record;
  reader.read_struct("Manifest", kManifestFields, 0, [&](std::size_t field) {
    if (field == 0) return read_schema_version(reader, record.schema_version);
    return read_managed_map(reader, record.managed_crates);
  });
  return finish_reading(reader, std::move(record));
}

// An empty map still gives both keys, with `references` as an empty object.
std::string crate_references_to_text(const CrateReferences& references) {
  json::JsonWriter out(json::JsonLayout::kIndented);
  out.begin_object();
  out.key("schema_version").number(references.schema_version);
  out.key("references").begin_object();
  for (const auto& [crate_file_name, tracks] : references.references) {
    out.key(crate_file_name).string_list(tracks);
  }
  out.end_object();
  return out.end_object().take().take();
}

std::string manifest_to_text(const Manifest& manifest) {
  json::JsonWriter out(json::JsonLayout::kIndented);
  out.begin_object();
  out.key("schema_version").number(manifest.schema_version);
  out.key("managed_crates").begin_object();
  for (const auto& [crate_file_name, entry] : manifest.managed_crates) {
    out.key(crate_file_name).begin_object();
    out.key("source_path").string_list(entry.source_path);
    out.end_object();
  }
  out.end_object();
  return out.end_object().take().take();
}

}  // namespace tavix::serato
