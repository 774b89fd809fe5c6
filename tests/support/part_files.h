#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/part_file_record.h"
#include "platform/file_system.h"

namespace tavix::testing {

// Puts an existing file in this user's record of part files, as a conversion of ours does
// when it creates one: what a killed conversion leaves is such a file, unlocked.
inline void record_part_file(const std::filesystem::path& path) {
  auto record = PartFileRecord::of_this_user();
  ASSERT_TRUE(record) << record.error();
  auto info = platform::info_at(path, false);
  ASSERT_TRUE(info) << path;
  auto added = record->add(RecordedPartFile{std::filesystem::absolute(path), info->identity});
  ASSERT_TRUE(added) << added.error();
}

}  // namespace tavix::testing
