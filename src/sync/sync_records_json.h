#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "lib/json/json_writer.h"
#include "sync/sync_records.h"

namespace tavix::sync {

// Reads a `SyncRequest`; every key required, null accepted for none. The error is the
// reader's own message.
Result<SyncRequest> sync_request_from_value(const nlohmann::json& value);
// Reads an `ApplyCrateChangesRequest` (the sync keys at the top level), with the same rules.
Result<ApplyCrateChangesRequest> apply_request_from_value(const nlohmann::json& value);

// The reply and payload forms: every key in table order, absent texts as null.
json::JsonText sync_preview_to_json(const SyncPreview& preview);
// The same text; the plan's changes are freed as soon as it is written.
json::JsonText sync_preview_to_json(SyncPreview&& preview);
json::JsonText sync_result_to_json(const SyncResult& result);
json::JsonText sync_progress_to_json(const SyncProgress& progress);

}  // namespace tavix::sync
