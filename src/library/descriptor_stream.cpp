#include "library/descriptor_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavix::library {

TagLib::ByteVector DescriptorStream::readBlock(unsigned long length) {
  TagLib::ByteVector block(static_cast<unsigned int>(length), 0);
  std::size_t filled = 0;
  while (filled < length) {
    const ssize_t count = ::read(file_.get(), block.data() + filled, length - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    filled += static_cast<std::size_t>(count);
  }
  block.resize(static_cast<unsigned int>(filled));
  return block;
}

void DescriptorStream::seek(long offset, Position position) {
  const int whence = position == Beginning ? SEEK_SET : position == Current ? SEEK_CUR : SEEK_END;
  ::lseek(file_.get(), offset, whence);
}

long DescriptorStream::tell() const { return static_cast<long>(::lseek(file_.get(), 0, SEEK_CUR)); }

long DescriptorStream::length() {
  struct stat status;
  if (::fstat(file_.get(), &status) != 0) return 0;
  return static_cast<long>(status.st_size);
}

}  // namespace tavix::library
