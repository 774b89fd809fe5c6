// The tag reader's stream: every read gives the file's own bytes at the position, whatever
// mix of seeks and read sizes (across cached pieces, past the end) the reader uses.
#include "library/descriptor_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "support/temp_dir.h"

namespace tavix::library {
namespace {

namespace fs = std::filesystem;

// Bytes that differ from their neighbours, so that a piece read from the wrong offset shows.
std::string patterned_bytes(std::size_t size) {
  // Neighbours differ by 7, and the `i / 251` term keeps the pattern from repeating every 256
  // bytes: byte 0 is 0 but byte 256 is 1. Byte 65536 is 5, so a block taken from exactly 64 KiB
  // away would also show.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

// EXPECT is used because ASSERT needs a function that returns void. The caller gives the length,
// and the stream takes over the open file.
DescriptorStream open_stream(const fs::path& path, long length) {
  auto file = platform::open_file(path, platform::OpenMode::kRead);
  EXPECT_TRUE(file) << file.error();
  return DescriptorStream(std::move(*file), platform::path_to_utf8(path), length);
}

// Copies by size and not up to a terminator, because the pattern contains zero bytes.
std::string text_of(const TagLib::ByteVector& block) {
  return std::string(block.data(), block.size());
}

TEST(DescriptorStreamTest, ReadsGiveTheFileBytesAtThePositionAfterAnySeek) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "track.mp3";
  const std::string bytes = patterned_bytes(200'000);
  write_file(path, bytes);
  const long size = static_cast<long>(bytes.size());

  using Position = TagLib::IOStream::Position;
  // `expected_start` is the position after the seek, worked out from the steps before it where
  // `from` is Current.
  struct Step {
    const char* what;
    long offset;
    Position from;
    unsigned long length;
    long expected_start;  // where the read begins
  };
  // The steps share one stream, so their order matters. The read past the end leaves the position
  // at size + 10, the refused seek does not move it, and the last step goes from there: size + 10
  // - (size - 100) = 110. Inserting or moving a step changes the expected start of those that
  // follow.
  const std::vector<Step> steps = {
      {"the start", 0, Position::Beginning, 10, 0},
      {"the next piece", 0, Position::Current, 20, 10},
      {"across a cached piece's edge", 65'530, Position::Beginning, 20, 65'530},
      {"the tail", -128, Position::End, 128, size - 128},
      {"the start again after the tail", 3, Position::Beginning, 4, 3},
      {"a third place, then the first", 150'000, Position::Beginning, 1, 150'000},
      {"back to the start", 0, Position::Beginning, 1'000, 0},
      {"larger than a cached piece", 1'000, Position::Beginning, 100'000, 1'000},
      {"nothing", 50, Position::Beginning, 0, 50},
      {"up to the end and no further", -10, Position::End, 100, size - 10},
      {"past the end", 10, Position::End, 10, size + 10},
      {"before the start is refused", -5, Position::Beginning, 5, size + 10},
      {"backwards from the current position", -(size - 100), Position::Current, 5, 110},
  };
  DescriptorStream stream = open_stream(path, size);
  EXPECT_EQ(stream.length(), size);
  for (const Step& step : steps) {
    stream.seek(step.offset, step.from);
    EXPECT_EQ(stream.tell(), step.expected_start) << step.what;
    const std::string read = text_of(stream.readBlock(step.length));
    // `substr` throws when the start lies beyond the end, so reads from there are expected to be
    // empty without calling it. Near the end it shortens the result by itself: 100 bytes asked for
    // at size - 10 give 10.
    const std::string expected =
        step.expected_start >= size
            ? std::string()
            : bytes.substr(static_cast<std::size_t>(step.expected_start), step.length);
    EXPECT_EQ(read, expected) << step.what;
    // The position advances by the bytes delivered, not by the number asked for.
    EXPECT_EQ(stream.tell(), step.expected_start + static_cast<long>(expected.size())) << step.what;
  }
}

TEST(DescriptorStreamTest, AFileShortenedAfterOpeningGivesOnlyWhatIsLeft) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "track.mp3";
  const std::string bytes = patterned_bytes(100'000);
  write_file(path, bytes);
  DescriptorStream stream = open_stream(path, static_cast<long>(bytes.size()));
  // The stream was told 100000 bytes when it was created, so it now believes in 99000 bytes that
  // are gone.
  fs::resize_file(path, 1'000);

  // One length is small and one is larger than a cached piece, so both ways of reading meet the
  // shortened file. Each gets bytes 500 to 999 and stops at 1000.
  for (const unsigned long length : {1'000ul, 90'000ul}) {
    stream.seek(500, TagLib::IOStream::Beginning);
    EXPECT_EQ(text_of(stream.readBlock(length)), bytes.substr(500, 500)) << length;
    EXPECT_EQ(stream.tell(), 1'000) << length;
  }
  // Position 2000 lies within the length the stream was given but beyond the real end, so the read
  // has to come back empty.
  stream.seek(2'000, TagLib::IOStream::Beginning);
  EXPECT_TRUE(stream.readBlock(100).isEmpty());
}

}  // namespace
}  // namespace tavix::library
