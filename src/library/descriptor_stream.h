#pragma once

#include <taglib/tiostream.h>

#include <string>

#include "lib/file_descriptor.h"

namespace tavix::library {

// A read-only TagLib stream over a file the caller has already opened (and checked), so the
// tag reader never opens the path a second time.
class DescriptorStream final : public TagLib::IOStream {
 public:
  // `name` is only for the tag reader's format detection by extension.
  DescriptorStream(FileDescriptor file, std::string name)
      : file_(std::move(file)), name_(std::move(name)) {}

  TagLib::FileName name() const override { return name_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return file_.is_open(); }
  void seek(long offset, Position position) override;
  void clear() override {}
  long tell() const override;
  long length() override;
  void truncate(long) override {}

 private:
  FileDescriptor file_;
  std::string name_;
};

}  // namespace tavix::library
