/*
 * Encodes interleaved 16-bit samples to MP3 with LAME. create sets up the encoder, encode is
 * called for each run of samples, finish flushes what LAME still holds, and tag_frame then gives
 * the final tag frame, which belongs at the start of the stream. encode and finish share one
 * output buffer and return views into it, so the bytes must be copied before either is called
 * again. encode_mp3 shows the whole sequence for audio held in memory.
 */
#include "media/mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace tavix::media {

namespace {

// Frames per LAME call: keeps every count and buffer size far below INT_MAX.
constexpr std::size_t kFramesPerCall = 1 << 16;

// Kept apart from encode_code_text because the same number differs by call: -1 is a general error
// here but a full output buffer there.
std::string setup_code_text(int code) {
  switch (code) {
    case -1:
      return "error";
    case -10:
      return "alloc failure";
    case -11:
      return "bad bitrate";
    case -12:
      return "bad sample frequency";
    case -13:
      return "internal error";
    default:
      return "error code=" + std::to_string(code);
  }
}

std::string encode_code_text(int code) {
  switch (code) {
    case -1:
      return "output buffer is insufficient for encoder output";
    case -2:
      return "alloc failure";
    case -3:
      return "attempt to use uninitialized encoder";
    case -4:
      return "psycho acoustic problems";
    default:
      return "error code=" + std::to_string(code);
  }
}

Status check_setup(int code, const char* prefix) {
  if (code >= 0) return {};
  return make_error(prefix + setup_code_text(code));
}

// LAME's own bound for the output of `frames` frames of input, times the resampling ratio.
std::size_t output_bound(std::size_t frames, std::size_t ratio) {
  // For 65536 frames at ratio 1 this gives 65536 + 16384 + 7200 = 89120 bytes.
  const std::size_t out_frames = frames * ratio;
  return out_frames + (out_frames + 3) / 4 + 7200;
}

}  // namespace

// Any rate outside the three listed becomes 320, so 160 and 0 both give 320.
std::uint32_t encoder_bitrate(std::uint32_t requested_kbps) {
  switch (requested_kbps) {
    case 128:
    case 192:
    case 256:
      return requested_kbps;
    default:
      return 320;
  }
}

struct Mp3Encoder::State {
  lame_global_flags* lame = nullptr;
  int channels = 0;
  std::size_t resampling_ratio = 1;  // output frames per input frame, rounded up
  std::vector<std::uint8_t> output;
  std::vector<std::int16_t> mono_scratch;
  ~State() {
    if (lame != nullptr) lame_close(lame);
  }
};

Mp3Encoder::Mp3Encoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Mp3Encoder::Mp3Encoder(Mp3Encoder&&) noexcept = default;
Mp3Encoder& Mp3Encoder::operator=(Mp3Encoder&&) noexcept = default;
Mp3Encoder::~Mp3Encoder() = default;

Result<Mp3Encoder> Mp3Encoder::create(std::uint8_t channels, std::uint32_t sample_rate,
                                      std::uint32_t bitrate_kbps) {
  auto state = std::make_unique<State>();
  state->lame = lame_init();
  if (state->lame == nullptr) return make_error("Não foi possível iniciar o codificador MP3.");
  lame_global_flags* lame = state->lame;
  // LAME takes the rate as an int, so a larger value is capped instead of turning negative.
  const int rate = static_cast<int>(std::min<std::uint32_t>(sample_rate, INT_MAX));
  if (auto s =
          check_setup(lame_set_num_channels(lame, channels), "Configuração de canais inválida: ");
      !s) {
    return std::move(s).take_error();
  }
  if (auto s = check_setup(lame_set_in_samplerate(lame, rate), "Taxa de amostragem inválida: ");
      !s) {
    return std::move(s).take_error();
  }
  if (auto s = check_setup(lame_set_brate(lame, static_cast<int>(encoder_bitrate(bitrate_kbps))),
                           "Bitrate inválido: ");
      !s) {
    return std::move(s).take_error();
  }
  // 0 is LAME's best and slowest setting.
  if (auto s = check_setup(lame_set_quality(lame, 0), "Qualidade inválida: "); !s) {
    return std::move(s).take_error();
  }
  // As the lame program does by default: the tag frame then carries the track's ReplayGain.
  lame_set_findReplayGain(lame, 1);
  // Fixes the settings, so each lame_set call has to come before it; the output rate read below is
  // known only afterwards.
  if (auto s = check_setup(lame_init_params(lame), "Falha ao inicializar o codificador MP3: ");
      !s) {
    return std::move(s).take_error();
  }
  state->channels = channels;
  const auto out_rate = static_cast<std::size_t>(std::max(lame_get_out_samplerate(lame), 1));
  // LAME may resample, and more frames out need a larger buffer. Rounding up keeps the bound high
  // enough: 22050 Hz in and 32000 Hz out give (32000 + 22049) / 22050 = 2.
  state->resampling_ratio =
      std::max<std::size_t>(1, (out_rate + static_cast<std::size_t>(rate) - 1) /
                                   static_cast<std::size_t>(std::max(rate, 1)));
  return Mp3Encoder(std::move(state));
}

Result<std::span<const std::uint8_t>> Mp3Encoder::encode(std::span<const std::int16_t> samples) {
  State& s = *state_;
  const auto channels = static_cast<std::size_t>(s.channels);
  // Only whole frames count: five stereo samples give two frames and the fifth is left out.
  const std::size_t frames = samples.size() / channels;
  s.output.clear();
  for (std::size_t done = 0; done < frames;) {
    const std::size_t count = std::min(frames - done, kFramesPerCall);
    const std::int16_t* first = samples.data() + done * channels;
    const std::size_t at = s.output.size();
    const std::size_t room = output_bound(count, s.resampling_ratio);
    // Grows by the worst case for this chunk, then the resize after the call trims to the bytes
    // written. Zero bytes is normal, as LAME holds input back until it can fill a frame.
    s.output.resize(at + room);
    int code;
    if (s.channels == 1) {
      // The interleaved call would read two samples per frame from a mono buffer.
      code = lame_encode_buffer(s.lame, first, first, static_cast<int>(count), s.output.data() + at,
                                static_cast<int>(room));
    } else {
      code =
          lame_encode_buffer_interleaved(s.lame, const_cast<short*>(first), static_cast<int>(count),
                                         s.output.data() + at, static_cast<int>(room));
    }
    if (code < 0) return make_error("Falha ao codificar MP3: " + encode_code_text(code));
    s.output.resize(at + static_cast<std::size_t>(code));
    done += count;
  }
  return std::span<const std::uint8_t>(s.output.data(), s.output.size());
}

Result<std::span<const std::uint8_t>> Mp3Encoder::finish() {
  State& s = *state_;
  // Replaces the bytes of the last encode. At ratio 1 the room is 12960 + 65536 = 78496 bytes.
  s.output.resize(output_bound(4 * 1152, s.resampling_ratio) + 64 * 1024);
  // The plain flush encodes the samples still waiting in LAME; the no-gap flush would drop them.
  const int code = lame_encode_flush(s.lame, s.output.data(), static_cast<int>(s.output.size()));
  if (code < 0) return make_error("Falha ao finalizar o MP3: " + encode_code_text(code));
  return std::span<const std::uint8_t>(s.output.data(), static_cast<std::size_t>(code));
}

// Call it after finish, when LAME knows the totals the tag records. LAME returns the size it needs
// when the buffer is too small, so a larger result means nothing was written and gives an empty
// vector.
std::vector<std::uint8_t> Mp3Encoder::tag_frame() const {
  std::vector<std::uint8_t> frame(2880);
  const std::size_t size = lame_get_lametag_frame(state_->lame, frame.data(), frame.size());
  frame.resize(size <= frame.size() ? size : 0);
  return frame;
}

std::uint32_t Mp3Encoder::bitrate_kbps() const {
  // Asks LAME, since create may have replaced the requested rate.
  return static_cast<std::uint32_t>(lame_get_brate(state_->lame));
}

Result<std::vector<std::uint8_t>> encode_mp3(const DecodedAudio& audio,
                                             std::uint32_t bitrate_kbps) {
  auto encoder = Mp3Encoder::create(audio.channels, audio.sample_rate, bitrate_kbps);
  if (!encoder) return std::move(encoder).take_error();
  std::vector<std::uint8_t> stream;
  // A multiple of the channel count, so no chunk splits a frame: stereo takes 131072 samples at a
  // time. The minimum of 1 keeps the step from being zero.
  const std::size_t step = kFramesPerCall * std::max<std::size_t>(audio.channels, 1);
  for (std::size_t at = 0; at < audio.samples.size(); at += step) {
    const std::size_t count = std::min(step, audio.samples.size() - at);
    auto bytes = encoder->encode(std::span(audio.samples).subspan(at, count));
    if (!bytes) return std::move(bytes).take_error();
    stream.insert(stream.end(), bytes->begin(), bytes->end());
  }
  auto tail = encoder->finish();
  if (!tail) return std::move(tail).take_error();
  stream.insert(stream.end(), tail->begin(), tail->end());
  const auto tag = encoder->tag_frame();
  // LAME reserves a frame at the start of the stream for this tag, so it is overwritten in place
  // and the length stays the same. An empty or oversized tag leaves the stream as it is.
  if (!tag.empty() && tag.size() <= stream.size()) {
    std::copy(tag.begin(), tag.end(), stream.begin());
  }
  return stream;
}

}  // namespace tavix::media
