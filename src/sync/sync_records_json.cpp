#include "sync/sync_records_json.h"

#include <array>
#include <string_view>

#include "lib/json/field_readers.h"
#include "lib/json/value_reader.h"

namespace tavix::sync {

namespace {

using json::ValueReader;
using nlohmann::ordered_json;

constexpr std::array<std::string_view, 3> kSyncRequestFields = {
    "music_library_path", "serato_library_path", "sort_alphabetically"};
constexpr std::array<std::string_view, 5> kApplyRequestFields = {
    "music_library_path", "serato_library_path", "sort_alphabetically", "operations", "references"};
constexpr std::array<std::string_view, 2> kOperationFields = {"from", "to"};
constexpr std::array<std::string_view, 2> kReferenceFields = {"track_path", "crate_file_name"};

using json::all_fields;
using json::read_flag;
using json::read_text;
using json::text_or_null;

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
    default:
      return read_sync_field(reader, request.sync, index);
  }
}

// An object whose members never move once added: growing an ordered object copies its
// members (their keys are const), lists and all.
ordered_json object_with_room(std::size_t members) {
  ordered_json object = ordered_json::object();
  object.get_ref<ordered_json::object_t&>().reserve(members);
  return object;
}

// Moves the texts into the reply: a large plan is never held twice.
ordered_json text_list(std::vector<std::string> texts) {
  ordered_json list = ordered_json::array();
  auto& items = list.get_ref<ordered_json::array_t&>();
  items.reserve(texts.size());
  for (std::string& text : texts) items.emplace_back(std::move(text));
  return list;
}

}  // namespace

std::string_view crate_change_kind_text(CrateChangeKind kind) {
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

ordered_json crate_change_to_json(CrateChange change) {
  ordered_json out = object_with_room(9);
  out["kind"] = std::string(crate_change_kind_text(change.kind));
  out["file_name"] = std::move(change.file_name);
  out["source_path"] = text_list(std::move(change.source_path));
  out["tracks_before"] = text_list(std::move(change.tracks_before));
  out["tracks_after"] = text_list(std::move(change.tracks_after));
  out["added_tracks"] = text_list(std::move(change.added_tracks));
  out["removed_tracks"] = text_list(std::move(change.removed_tracks));
  out["order_changed"] = change.order_changed;
  out["extra_tracks"] = text_list(std::move(change.extra_tracks));
  return out;
}

ordered_json sync_preview_to_json(SyncPreview preview) {
  ordered_json changes = ordered_json::array();
  changes.get_ref<ordered_json::array_t&>().reserve(preview.changes.size());
  for (CrateChange& change : preview.changes) {
    changes.push_back(crate_change_to_json(std::move(change)));
  }
  preview.changes = {};
  ordered_json out = object_with_room(4);
  out["changes"] = std::move(changes);
  out["total_tracks_scanned"] = preview.total_tracks_scanned;
  out["total_directories_scanned"] = preview.total_directories_scanned;
  out["root_level_track_count"] = preview.root_level_track_count;
  return out;
}

ordered_json sync_result_to_json(const SyncResult& result) {
  ordered_json out = ordered_json::object();
  out["created"] = result.created;
  out["updated"] = result.updated;
  out["removed"] = result.removed;
  out["adopted"] = result.adopted;
  out["unchanged"] = result.unchanged;
  out["backup_session_id"] = result.backup_session_id;
  out["backup_dir"] = text_or_null(result.backup_dir);
  out["crate_order_updated"] = result.crate_order_updated;
  out["crate_order_warning"] = text_or_null(result.crate_order_warning);
  return out;
}

ordered_json sync_progress_to_json(const SyncProgress& progress) {
  ordered_json out = ordered_json::object();
  out["current"] = progress.current;
  out["total"] = progress.total;
  out["message"] = progress.message;
  out["file_name"] = text_or_null(progress.file_name);
  return out;
}

}  // namespace tavix::sync
