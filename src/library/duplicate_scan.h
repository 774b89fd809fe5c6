#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "library/duplicate_records.h"

namespace tavix::library {

// Receives each progress record while a scan runs.
using ScanProgressSink = std::function<void(const DuplicatesScanProgress&)>;

// Whether the path's last component, lower-cased, ends with "." and an audio extension.
bool is_audio_file(const std::filesystem::path& path);

// Whether a file name, lower-cased, ends with "." and an audio extension.
bool is_audio_name(std::string_view name);

// Puts the groups in order of lower-cased artist, then title, in byte order; groups that tie
// keep their order.
void sort_duplicate_groups(std::vector<DuplicateGroup>& groups);

// Finds the audio files below `folder_path` that share artist and title keys. Fails with
// "Pasta não encontrada: {folder_path}" when it is not a folder, before any report.
Result<DuplicateScanResult> scan_duplicates(const std::string& folder_path,
                                            const ScanProgressSink& progress);

}  // namespace tavix::library
