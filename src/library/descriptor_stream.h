#pragma once

#include <taglib/tiostream.h>

#include <array>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tavix::library {

// A read-only TagLib stream over a file the caller has already opened (and checked), so the
// tag reader never opens the path a second time. The tag reader asks for many small pieces
// near the start and the end of a file; they are served from two cached chunks, and the
// position is kept here, so a small file costs one read and no seeks.
class DescriptorStream final : public TagLib::IOStream {
 public:
  // `name` is only for the tag reader's format detection by extension; `length` is the
  // file's size when it was opened.
  DescriptorStream(platform::FileHandle file, std::string name, long length)
      : file_(std::move(file)), name_(std::move(name)), length_(length) {}

  TagLib::FileName name() const override { return name_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return file_.is_open(); }
  void seek(long offset, Position position) override;
  void clear() override {}
  long tell() const override { return position_; }
  long length() override { return length_; }
  void truncate(long) override {}

 private:
  // Bytes of the file from `start`; empty before the first use.
  struct Chunk {
    long start = 0;
    std::vector<char> bytes;
    unsigned long last_use = 0;
  };

  // Copies up to `count` bytes at the position into `out`; the number copied, 0 at the end.
  std::size_t copy_cached(char* out, std::size_t count);
  // Reads `count` bytes at `offset` straight from the file; the number read.
  std::size_t read_at(char* out, std::size_t count, long offset) const;
  Chunk& chunk_at(long offset);

  platform::FileHandle file_;
  std::string name_;
  long length_;
  long position_ = 0;
  std::array<Chunk, 2> chunks_;
  unsigned long uses_ = 0;
};

}  // namespace tavix::library
