#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "library/duplicate_records.h"

namespace tavix::library {

// The files the page may play back: those of the latest duplicate scan result, nothing else.
class PreviewFiles {
 public:
  // Replaces the allowed files with the tracks of `result`.
  void allow_only(const DuplicateScanResult& result);
  // Whether `path`, exactly as the scan reported it, may be played.
  bool is_allowed(const std::string& path) const;

 private:
  // Guards `paths_`; held only for a lookup or a swap.
  mutable std::mutex mutex_;
  std::unordered_set<std::string> paths_;
};

}  // namespace tavix::library
