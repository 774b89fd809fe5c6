#include "library/descriptor_stream.h"

#include <algorithm>
#include <cstring>

namespace tavix::library {

namespace {

// Big enough for a tag header, a frame search step or a small file whole.
constexpr long kChunkBytes = 64 * 1024;

}  // namespace

std::size_t DescriptorStream::read_at(char* out, std::size_t count, long offset) const {
  std::size_t filled = 0;
  while (filled < count) {
    const auto got =
        platform::read_at(file_, std::as_writable_bytes(std::span(out + filled, count - filled)),
                          static_cast<std::uint64_t>(offset) + filled);
    if (!got || *got == 0) break;
    filled += *got;
  }
  return filled;
}

DescriptorStream::Chunk& DescriptorStream::chunk_at(long offset) {
  ++uses_;
  for (Chunk& chunk : chunks_) {
    const long end = chunk.start + static_cast<long>(chunk.bytes.size());
    if (!chunk.bytes.empty() && offset >= chunk.start && offset < end) {
      chunk.last_use = uses_;
      return chunk;
    }
  }
  Chunk& oldest =
      *std::min_element(chunks_.begin(), chunks_.end(),
                        [](const Chunk& a, const Chunk& b) { return a.last_use < b.last_use; });
  oldest.start = offset - offset % kChunkBytes;
  oldest.bytes.resize(static_cast<std::size_t>(std::min(kChunkBytes, length_ - oldest.start)));
  oldest.bytes.resize(read_at(oldest.bytes.data(), oldest.bytes.size(), oldest.start));
  oldest.last_use = uses_;
  return oldest;
}

std::size_t DescriptorStream::copy_cached(char* out, std::size_t count) {
  const Chunk& chunk = chunk_at(position_);
  const long end = chunk.start + static_cast<long>(chunk.bytes.size());
  if (position_ < chunk.start || position_ >= end) return 0;  // the file got shorter
  const std::size_t copied = std::min(count, static_cast<std::size_t>(end - position_));
  std::memcpy(out, chunk.bytes.data() + (position_ - chunk.start), copied);
  return copied;
}

TagLib::ByteVector DescriptorStream::readBlock(unsigned long length) {
  const long available = std::max(0L, length_ - position_);
  const auto wanted = static_cast<std::size_t>(std::min<unsigned long>(length, available));
  TagLib::ByteVector block(static_cast<unsigned int>(wanted), 0);
  std::size_t filled = 0;
  if (static_cast<long>(wanted) > kChunkBytes) {
    // A large tag or picture is read once; caching it would only copy it twice.
    filled = read_at(block.data(), wanted, position_);
    position_ += static_cast<long>(filled);
  } else {
    while (filled < wanted) {
      const std::size_t copied = copy_cached(block.data() + filled, wanted - filled);
      if (copied == 0) break;
      filled += copied;
      position_ += static_cast<long>(copied);
    }
  }
  block.resize(static_cast<unsigned int>(filled));
  return block;
}

void DescriptorStream::seek(long offset, Position position) {
  const long base = position == Beginning ? 0 : position == Current ? position_ : length_;
  // As with lseek, a position before the start is refused and one past the end is kept.
  if (base + offset >= 0) position_ = base + offset;
}

}  // namespace tavix::library
