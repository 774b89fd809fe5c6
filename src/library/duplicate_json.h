#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "library/duplicate_records.h"

namespace tavix::library {

// The records as the page reads them: keys in table order, absent values as null.
nlohmann::ordered_json to_json(const DuplicateScanResult& result);
nlohmann::ordered_json to_json(const DuplicatesScanProgress& progress);
nlohmann::ordered_json to_json(const std::vector<DeleteTrackResult>& results);

}  // namespace tavix::library
