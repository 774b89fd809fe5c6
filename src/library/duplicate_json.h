#pragma once

#include <vector>

#include "lib/json/json_writer.h"
#include "library/duplicate_records.h"

namespace tavix::library {

// The records as the page reads them: keys in table order, absent values as null.
json::JsonText to_json(const DuplicateScanResult& result);
json::JsonText to_json(const DuplicatesScanProgress& progress);
json::JsonText to_json(const std::vector<DeleteTrackResult>& results);

}  // namespace tavix::library
