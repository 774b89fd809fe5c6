// Mapping a buffer's pages ahead of writing must leave what it and its neighbours hold as is.
#include "platform/free_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tavix::platform {
namespace {

// Each row of the table describes a range in a buffer of eight pages. The test fills the buffer
// with a pattern, passes the range to map_for_writing and compares the whole buffer with an
// earlier copy. Lengths are given in pages because the page size is known only at run time.
struct Range {
  const char* name;
  std::size_t offset;
  std::size_t pages;  // whole pages, then `extra` bytes more
  std::size_t extra;
};

class MapForWriting : public ::testing::TestWithParam<Range> {};

TEST_P(MapForWriting, KeepsEveryByteInsideAndAroundTheRange) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<char> buffer(page * 8);
  // The multiplier 7 is odd, so all 256 byte values occur before the pattern repeats, and a page
  // replaced by zeros would differ.
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(i * 7 + 1);
  const std::vector<char> before = buffer;
  const Range& range = GetParam();
  map_for_writing(buffer.data() + range.offset, range.pages * page + range.extra);
  EXPECT_EQ(buffer, before);
  buffer[range.offset] = 'x';
  EXPECT_EQ(buffer[range.offset], 'x');
}

// With 4096-byte pages, the unaligned row runs from 123 to 12488, covering two whole pages and
// part of one at each end.
INSTANTIATE_TEST_SUITE_P(Table, MapForWriting,
                         ::testing::Values(Range{"Empty", 5, 0, 0},
                                           Range{"WithinOnePage", 100, 0, 300},
                                           Range{"UnalignedAcrossPages", 123, 3, 77},
                                           Range{"WholeBuffer", 0, 8, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavix::platform
