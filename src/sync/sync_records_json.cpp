/*
 * Turns the JSON arguments of the sync commands into records, and plans, results and progress
 * reports back into JSON text. On the way in, a `ValueReader` gets a table of key names and calls
 * back with a position in it, and the callback stores the value in the record field for that
 * position. Failures collect in the reader, so both entry points look at it before they hand out
 * the record. On the way out, a `JsonWriter` takes the keys in the order of the calls, so that
 * order is the order of the reply.
 */
#include "sync/sync_records_json.h"

#include <array>
#include <string_view>
#include <utility>

#include "lib/json/field_readers.h"
#include "lib/json/value_reader.h"

namespace tavix::sync {

namespace {

using json::ValueReader;

// A name's position is the index that `read_sync_field` switches on, so a reordered table needs
// the same change there.
constexpr std::array<std::string_view, 3> kSyncRequestFields = {
    "music_library_path", "serato_library_path", "sort_alphabetically"};
// The first three names must repeat `kSyncRequestFields` in the same order, because
// `read_apply_field` passes those indexes on; 3 and 4 are its own.
constexpr std::array<std::string_view, 5> kApplyRequestFields = {
    "music_library_path", "serato_library_path", "sort_alphabetically", "operations", "references"};
// Index 0 fills `from` and any other index fills `to`, so a third name would need a real switch in
// `read_operation`.
constexpr std::array<std::string_view, 2> kOperationFields = {"from", "to"};
constexpr std::array<std::string_view, 2> kReferenceFields = {"track_path", "crate_file_name"};

using json::all_fields;
using json::read_flag;
using json::read_text;

// The three sync keys share their indexes in both requests.
bool read_sync_field(ValueReader& reader, SyncRequest& request, std::size_t index) {
  switch (index) {
    case 0:
      return read_text(reader, request.music_library_path);
    case 1:
      return read_text(reader, request.serato_library_path);
    case 2:
      return read_flag(reader, request.sort_alphabetically);
  }
  return false;
}

// Reads one array element into a local and appends it after success, so a half-read operation
// never reaches `out`.
bool read_operation(ValueReader& reader, std::vector<CrateFileOperation>& out) {
  CrateFileOperation operation;
  const bool read =
      reader.read_struct("CrateFileOperation", kOperationFields,
                         all_fields(kOperationFields.size()), [&](std::size_t index) {
                           return read_text(reader, index == 0 ? operation.from : operation.to);
                         });
  if (read) out.push_back(std::move(operation));
  return read;
}

bool read_reference(ValueReader& reader, std::vector<CrateReferenceAddition>& out) {
  CrateReferenceAddition addition;
  const bool read = reader.read_struct(
      "CrateReferenceAddition", kReferenceFields, all_fields(kReferenceFields.size()),
      [&](std::size_t index) {
        return read_text(reader, index == 0 ? addition.track_path : addition.crate_file_name);
      });
  if (read) out.push_back(std::move(addition));
  return read;
}

bool read_apply_field(ValueReader& reader, ApplyCrateChangesRequest& request, std::size_t index) {
  switch (index) {
    case 3:
      return reader.read_seq([&] { return read_operation(reader, request.operations); });
    case 4:
      return reader.read_seq([&] { return read_reference(reader, request.references); });
    // Indexes 0 to 2 land in the nested `request.sync`, although their keys stand at the top level
    // of the JSON: index 2 sets `request.sync.sort_alphabetically`.
    default:
      return read_sync_field(reader, request.sync, index);
  }
}

}  // namespace

std::string_view crate_change_kind_text(CrateChangeKind kind) {
  // Without a default label, a compiler that warns about unhandled enumerators can point out a new
  // kind here.
  switch (kind) {
    case CrateChangeKind::kNew:
      return "new";
    case CrateChangeKind::kUpdated:
      return "updated";
    case CrateChangeKind::kUnchanged:
      return "unchanged";
    case CrateChangeKind::kRemoved:
      return "removed";
    case CrateChangeKind::kAdoptedExisting:
      return "adopted_existing";
  }
  return "unchanged";
}

Result<SyncRequest> sync_request_from_value(const nlohmann::json& value) {
  ValueReader reader(value);
  SyncRequest request;
  // The returned flag is dropped because the reader keeps the failure, and its text becomes the
  // error below.
  reader.read_struct("SyncRequest", kSyncRequestFields, all_fields(kSyncRequestFields.size()),
                     [&](std::size_t index) { return read_sync_field(reader, request, index); });
  if (reader.failed()) return make_error(reader.error().text());
  return request;
}

Result<ApplyCrateChangesRequest> apply_request_from_value(const nlohmann::json& value) {
  ValueReader reader(value);
  ApplyCrateChangesRequest request;
  reader.read_struct("ApplyCrateChangesRequest", kApplyRequestFields,
                     all_fields(kApplyRequestFields.size()),
                     [&](std::size_t index) { return read_apply_field(reader, request, index); });
  if (reader.failed()) return make_error(reader.error().text());
  return request;
}

namespace {

void write_crate_change(json::JsonWriter& out, const CrateChange& change) {
  out.begin_object();
  out.key("kind").string(crate_change_kind_text(change.kind));
  out.key("file_name").string(change.file_name);
  out.key("source_path").string_list(change.source_path);
  out.key("tracks_before").string_list(change.tracks_before);
  out.key("tracks_after").string_list(change.tracks_after);
  out.key("added_tracks").string_list(change.added_tracks);
  out.key("removed_tracks").string_list(change.removed_tracks);
  out.key("order_changed").boolean(change.order_changed);
  out.key("extra_tracks").string_list(change.extra_tracks);
  out.end_object();
}

// Counts two brackets, plus two quotes and a comma per text. For "ab" and "c" that is 2 + 5 + 4 =
// 11, one more than the 10 characters of `["ab","c"]`; an empty list gives 2.
std::size_t list_text_size(const std::vector<std::string>& texts) {
  std::size_t size = 2;
  for (const std::string& text : texts) size += text.size() + 3;
  return size;
}

// The text's size when nothing needs escaping: one allocation for the reply, not a doubling
// chain that holds the old and the new copy at once.
std::size_t preview_text_size(const SyncPreview& preview) {
  // 256 leaves room for the outer keys and the three counts, and 200 per change for its keys, kind
  // and punctuation, which come to about 160 characters. Escaped characters can push the text past
  // the sum, so it is an estimate and no upper bound.
  std::size_t size = 256;
  for (const CrateChange& change : preview.changes) {
    size += 200 + change.file_name.size() + list_text_size(change.source_path) +
            list_text_size(change.tracks_before) + list_text_size(change.tracks_after) +
            list_text_size(change.added_tracks) + list_text_size(change.removed_tracks) +
            list_text_size(change.extra_tracks);
  }
  return size;
}

}  // namespace

json::JsonText sync_preview_to_json(const SyncPreview& preview) {
  json::JsonWriter out;
  out.reserve(preview_text_size(preview));
  out.begin_object().key("changes").begin_array();
  for (const CrateChange& change : preview.changes) write_crate_change(out, change);
  out.end_array();
  out.key("total_tracks_scanned").number(preview.total_tracks_scanned);
  out.key("total_directories_scanned").number(preview.total_directories_scanned);
  out.key("root_level_track_count").number(preview.root_level_track_count);
  return out.end_object().take();
}

json::JsonText sync_preview_to_json(SyncPreview&& preview) {
  // The reply's pages are all mapped before the first change is written, so handing the plan's
  // freed texts back to the system as they go would not lower the peak, only cost time; the
  // dispatcher gives them back once after the reply.
  json::JsonText text = sync_preview_to_json(std::as_const(preview));
  // Destroys the texts and lists of the changes; the three counts stay readable in the caller's
  // object.
  preview.changes.clear();
  return text;
}

json::JsonText sync_result_to_json(const SyncResult& result) {
  json::JsonWriter out;
  out.begin_object();
  out.key("created").number(result.created);
  out.key("updated").number(result.updated);
  out.key("removed").number(result.removed);
  out.key("adopted").number(result.adopted);
  out.key("unchanged").number(result.unchanged);
  out.key("backup_session_id").string(result.backup_session_id);
  // An absent directory still writes its key, with null, so the reply has the same nine keys
  // whatever the outcome.
  out.key("backup_dir").string_or_null(result.backup_dir);
  out.key("crate_order_updated").boolean(result.crate_order_updated);
  out.key("crate_order_warning").string_or_null(result.crate_order_warning);
  return out.end_object().take();
}

json::JsonText sync_progress_to_json(const SyncProgress& progress) {
  json::JsonWriter out;
  out.begin_object();
  out.key("current").number(progress.current);
  out.key("total").number(progress.total);
  out.key("message").string(progress.message);
  out.key("file_name").string_or_null(progress.file_name);
  return out.end_object().take();
}

}  // namespace tavix::sync
