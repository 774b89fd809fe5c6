/*
 * Decodes a source file on one thread while the calling thread encodes the blocks to MP3 and
 * writes them out. A bounded queue joins the two: it slows the decoder when encoding lags, carries
 * a decoding error across, and lets either side tell the other that it has stopped. After the last
 * block the encoder is flushed, and its tag frame is written over the start of the output.
 */
#include "media/transcode.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "lib/file_io.h"
#include "media/audio_decoder.h"
#include "media/mp3_encoder.h"
#include "media/write_errors.h"

namespace tavix::media {

namespace {

constexpr std::size_t kFramesPerBlock = 32 * 1024;
// Bounds the memory held when decoding outruns encoding.
constexpr std::size_t kBlocksAhead = 4;

// Hands decoded blocks from the decoding thread to the encoding one, at most kBlocksAhead
// at a time.
class BlockQueue {
 public:
  // Waits for room; false when the consumer has gone.
  bool push(DecodedBlock block) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return blocks_.size() < kBlocksAhead || abandoned_; });
    if (abandoned_) return false;
    blocks_.push_back(std::move(block));
    changed_.notify_all();
    return true;
  }
  void close(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    error_ = std::move(error);
    changed_.notify_all();
  }
  void abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
  }
  // The next block, or none at the end (then `error()` tells whether decoding failed).
  std::optional<DecodedBlock> pop() {
    std::unique_lock lock(mutex_);
    // Blocks still queued are handed out before the end is reported, so a decoding error surfaces
    // only after the audio ahead of it has been encoded.
    changed_.wait(lock, [&] { return !blocks_.empty() || closed_; });
    if (blocks_.empty()) return std::nullopt;
    DecodedBlock block = std::move(blocks_.front());
    blocks_.pop_front();
    changed_.notify_all();
    return block;
  }
  std::optional<Error> error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  // Guards the blocks and the three end states.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<DecodedBlock> blocks_;
  bool closed_ = false;
  bool abandoned_ = false;
  std::optional<Error> error_;
};

void decode_into(AudioDecoder& decoder, BlockQueue& queue) {
  for (;;) {
    DecodedBlock block;
    auto more = decoder.next_block(block, kFramesPerBlock);
    if (!more) {
      queue.close(std::move(more).take_error());
      return;
    }
    // A refused push means the encoding side has left, so decoding stops early instead of running
    // through the rest of the source.
    if (!*more || !queue.push(std::move(block))) break;
  }
  queue.close(std::nullopt);
}

}  // namespace

Result<std::uint32_t> transcode_to_mp3(const std::filesystem::path& source,
                                       std::uint32_t bitrate_kbps,
                                       const platform::FileHandle& out) {
  auto decoder = AudioDecoder::open(source);
  if (!decoder) return std::move(decoder).take_error();
  BlockQueue queue;
  // The order of these locals matters. Destructors run in reverse: `abandon` wakes a push that
  // waits for room, then the jthread joins, and only then do the queue and the decoder it uses go
  // away. Without the abandon, an early return could wait forever in that join.
  std::jthread decoding([&] { decode_into(*decoder, queue); });
  // Lets the decoding thread finish on every way out.
  struct Abandon {
    BlockQueue& queue;
    ~Abandon() { queue.abandon(); }
  } abandon{queue};

  std::optional<Mp3Encoder> encoder;
  while (auto block = queue.pop()) {
    // The first block sets the channel count and sample rate for the whole stream.
    if (!encoder) {
      auto created = Mp3Encoder::create(block->channels, block->sample_rate, bitrate_kbps);
      if (!created) return std::move(created).take_error();
      encoder.emplace(std::move(*created));
    }
    auto bytes = encoder->encode(block->samples);
    if (!bytes) return std::move(bytes).take_error();
    // The encoder's bytes last only until its next call, so they are written before another block
    // is taken.
    if (auto written = write_all(out, std::as_bytes(*bytes), destination_error_text); !written) {
      return std::move(written).take_error();
    }
  }
  // Asked only after pop has returned none, when the error state is final.
  if (auto failed = queue.error()) return std::move(*failed);
  if (!encoder) return make_error(kNoSamplesText);
  auto tail = encoder->finish();
  if (!tail) return std::move(tail).take_error();
  if (auto written = write_all(out, std::as_bytes(*tail), destination_error_text); !written) {
    return std::move(written).take_error();
  }
  const auto tag = encoder->tag_frame();
  if (!tag.empty()) {
    // Offset 0 is the first frame only if `out` was empty when the transcoding began.
    if (auto written = platform::write_at(out, std::as_bytes(std::span(tag)), 0); !written) {
      return make_error(destination_error_text(written.error()));
    }
  }
  return encoder->bitrate_kbps();
}

}  // namespace tavix::media
