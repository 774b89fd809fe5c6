#include "shell/window/deflated_reply.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "shell/bridge/reply_policy.h"

namespace tavix::shell {

namespace {

constexpr std::size_t kOutputStep = reply_policy::kDeflateStepBytes;
// zlib counts its input in 32 bits.
constexpr std::size_t kInputSlice = std::size_t{1} << 30;

// Owns the zlib stream.
struct Deflater {
  Deflater() {
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&stream); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  z_stream stream{};
};

}  // namespace

std::string deflated(std::span<const std::string_view> pieces) {
  Deflater deflater;
  z_stream& stream = deflater.stream;
  std::string out;
  std::size_t produced = 0;
  // Runs deflate until it has taken all its input (or, finishing, written its end).
  auto run = [&](int flush) {
    int status = Z_OK;
    do {
      out.resize(produced + kOutputStep);
      stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
      stream.avail_out = static_cast<uInt>(kOutputStep);
      status = deflate(&stream, flush);
      produced += kOutputStep - stream.avail_out;
    } while (flush == Z_FINISH ? status != Z_STREAM_END : stream.avail_out == 0);
  };
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const std::size_t slice = std::min(piece.size(), kInputSlice);
      // zlib's input pointer is not const, but it only reads through it.
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
      stream.avail_in = static_cast<uInt>(slice);
      run(Z_NO_FLUSH);
      piece.remove_prefix(slice);
    }
  }
  run(Z_FINISH);
  out.resize(produced);
  return out;
}

}  // namespace tavix::shell
