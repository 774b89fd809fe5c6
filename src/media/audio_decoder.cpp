/*
 * Decodes the audio track of a local file to interleaved 16-bit samples through FFmpeg. open
 * builds a State step by step: libraries, file handle, I/O context, container, stream and codec.
 * next_block then pulls frames from the codec, feeding it packets from the container when it runs
 * dry, and take_frame converts each frame into the caller's block. FFmpeg reaches the bytes only
 * through the two callbacks on the State's own file handle. decode_audio_file repeats next_block
 * until it reports the end.
 */
#include "media/audio_decoder.h"

#include <cerrno>
#include <limits>
#include <string>

#include "media/ffmpeg_api.h"
#include "media/sample_conversion.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace tavix::media {

namespace {

constexpr int kIoBufferSize = 64 * 1024;
// Local audio containers only: no playlist (hls), concat or image-sequence reader.
constexpr const char* kAllowedContainers = "wav,aiff,ogg,flac,mov,matroska,aac,mp3";

// FFmpeg's read callback. A short read is passed on as it is, but zero bytes must become
// AVERROR_EOF, because FFmpeg does not take 0 as the end of the file.
int read_from_file(void* opaque, std::uint8_t* buffer, int size) {
  const auto& file = *static_cast<const platform::FileHandle*>(opaque);
  auto count = platform::read_some(
      file, std::as_writable_bytes(std::span(buffer, static_cast<std::size_t>(size))));
  if (!count) return AVERROR(count.error().code);
  if (*count == 0) return AVERROR_EOF;
  return static_cast<int>(*count);
}

std::int64_t seek_in_file(void* opaque, std::int64_t offset, int whence) {
  const auto& file = *static_cast<const platform::FileHandle*>(opaque);
  // AVSEEK_SIZE asks for the file's size and must not move the read position.
  if (whence & AVSEEK_SIZE) {
    auto info = platform::info_of(file);
    if (!info) return AVERROR(info.error().code);
    return static_cast<std::int64_t>(info->size);
  }
  // AVSEEK_FORCE is a flag FFmpeg may add to `whence`; without it the plain SEEK_SET, SEEK_CUR or
  // SEEK_END is left.
  auto position = platform::seek(file, offset, whence & ~AVSEEK_FORCE);
  if (!position) return AVERROR(position.error().code);
  return static_cast<std::int64_t>(*position);
}

Error decode_error(const FfmpegLibrary& ffmpeg, const char* prefix, int code) {
  return make_error(std::string(prefix) + ffmpeg.error_text(code));
}

// Appends the frame's samples, interleaved, converted by its sample format.
template <class Sample, class Convert>
void append_samples(const AVFrame& frame, int channels, bool planar, Convert convert,
                    std::vector<std::int16_t>& out) {
  const auto frames = static_cast<std::size_t>(frame.nb_samples);
  const auto count = static_cast<std::size_t>(channels);
  out.reserve(out.size() + frames * count);
  // Planar frames keep one array per channel, so the loops weave them: L0 L1 and R0 R1 become L0
  // R0 L1 R1. extended_data is used because a frame's `data` array has room for only eight planes.
  if (planar) {
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::size_t c = 0; c < count; ++c) {
        out.push_back(convert(reinterpret_cast<const Sample*>(frame.extended_data[c])[i]));
      }
    }
  } else {
    const auto* data = reinterpret_cast<const Sample*>(frame.extended_data[0]);
    for (std::size_t i = 0; i < frames * count; ++i) out.push_back(convert(data[i]));
  }
}

bool append_frame(const FfmpegFunctions& av, const AVFrame& frame, int channels,
                  std::vector<std::int16_t>& out) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av.av_sample_fmt_is_planar(format) != 0;
  // The packed form of a format folds its planar and interleaved variants into one case, with
  // `planar` telling them apart. An unlisted format returns false and leaves `out` as it was.
  switch (av.av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      append_samples<std::uint8_t>(frame, channels, planar, sample_from_u8, out);
      return true;
    case AV_SAMPLE_FMT_S16:
      append_samples<std::int16_t>(
          frame, channels, planar, [](std::int16_t v) { return v; }, out);
      return true;
    case AV_SAMPLE_FMT_S32:
      append_samples<std::int32_t>(frame, channels, planar, sample_from_s32, out);
      return true;
    case AV_SAMPLE_FMT_S64:
      append_samples<std::int64_t>(frame, channels, planar, sample_from_s64, out);
      return true;
    case AV_SAMPLE_FMT_FLT:
      append_samples<float>(frame, channels, planar, sample_from_float, out);
      return true;
    case AV_SAMPLE_FMT_DBL:
      append_samples<double>(frame, channels, planar, sample_from_float, out);
      return true;
    default:
      return false;
  }
}

}  // namespace

// Everything one open decoder owns. It lives on the heap and stays put when an AudioDecoder is
// moved, which matters because FFmpeg holds the address of `file` and `av` refers into `ffmpeg`.
struct AudioDecoder::State {
  explicit State(FfmpegLibrary loaded) : ffmpeg(std::move(loaded)), av(ffmpeg.functions()) {}

  // First, so the library outlives everything freed below.
  FfmpegLibrary ffmpeg;
  const FfmpegFunctions& av;
  platform::FileHandle file;  // what the read callbacks see
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream_index = -1;
  bool input_done = false;
  bool output_done = false;
  std::uint32_t sample_rate = 0;
  int channels = 0;
  bool produced = false;

  // Runs before the members are destroyed, so the libraries and the file are still there. A State
  // that open left half built is fine, as these calls accept null pointers. Closing the input does
  // not free an I/O context we supplied, so that goes last, by hand. Its buffer is taken from `io`
  // because FFmpeg may have replaced the one first given.
  ~State() {
    av.av_frame_free(&frame);
    av.av_packet_free(&packet);
    av.avcodec_free_context(&codec);
    av.avformat_close_input(&format);
    if (io != nullptr) av.av_freep(&io->buffer);
    av.avio_context_free(&io);
  }

  // Adds the decoded frame to `out`; fails when its format differs from the earlier ones.
  Status take_frame(std::vector<std::int16_t>& out) {
    const int frame_channels = frame->ch_layout.nb_channels;
    const auto frame_rate = static_cast<std::uint32_t>(frame->sample_rate);
    // DecodedBlock keeps the channel count in 8 bits, so 255 is the most that can be reported.
    if (frame_channels <= 0 || frame_channels > std::numeric_limits<std::uint8_t>::max()) {
      return make_error("Erro ao decodificar o áudio: número de canais não suportado (" +
                        std::to_string(frame_channels) + ")");
    }
    // The first frame sets the format and later ones must match it, since one block carries a
    // single rate and channel count. A 44100 Hz stream that turns to 48000 Hz fails here, before
    // its samples are added.
    if (produced && (frame_channels != channels || frame_rate != sample_rate)) {
      return make_error(
          "Erro ao decodificar o áudio: a taxa de amostragem ou o número de canais muda no meio "
          "do arquivo.");
    }
    if (!append_frame(av, *frame, frame_channels, out)) {
      return make_error("Erro ao decodificar o áudio: formato de amostra não suportado");
    }
    channels = frame_channels;
    sample_rate = frame_rate;
    produced = true;
    return {};
  }
};

// The special members are defined here because unique_ptr needs the complete State to delete it.
AudioDecoder::AudioDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioDecoder::AudioDecoder(AudioDecoder&&) noexcept = default;
AudioDecoder& AudioDecoder::operator=(AudioDecoder&&) noexcept = default;
AudioDecoder::~AudioDecoder() = default;

Result<AudioDecoder> AudioDecoder::open(const std::filesystem::path& path) {
  auto ffmpeg = FfmpegLibrary::load();
  if (!ffmpeg) return std::move(ffmpeg).take_error();
  auto state = std::make_unique<State>(std::move(*ffmpeg));
  const FfmpegFunctions& av = state->av;
  const FfmpegLibrary& lib = state->ffmpeg;
  // A FIFO or a device by that name would keep the read waiting for good.
  auto file = platform::open_file_checked(path, platform::OpenMode::kReadNoWait);
  if (!file) {
    // Windows will not open a folder as a file at all.
    if (file.error().code == platform::is_a_folder_error().code) {
      return make_error(std::string(kNotAFileText));
    }
    return file.take_error();
  }
  // The kind is asked of the open handle, not the path, so it describes the very file that will be
  // read.
  auto opened = platform::info_of(*file);
  if (!opened) return opened.take_error();
  if (opened->kind != platform::EntryKind::kFile) return make_error(std::string(kNotAFileText));
  state->file = std::move(*file);

  auto* buffer = static_cast<std::uint8_t*>(av.av_malloc(kIoBufferSize));
  state->io = av.avio_alloc_context(buffer, kIoBufferSize, 0, &state->file, read_from_file, nullptr,
                                    seek_in_file);
  if (state->io == nullptr) {
    // With no context to own the buffer, the State's destructor would not free it.
    av.av_free(buffer);
    return decode_error(lib, "Formato de áudio não reconhecido: ", AVERROR(ENOMEM));
  }
  state->format = av.avformat_alloc_context();
  if (state->format == nullptr) {
    return decode_error(lib, "Formato de áudio não reconhecido: ", AVERROR(ENOMEM));
  }
  // Must be set before avformat_open_input, which would otherwise open the file by name itself.
  state->format->pb = state->io;
  AVDictionary* options = nullptr;
  av.av_dict_set(&options, "protocol_whitelist", "file", 0);
  av.av_dict_set(&options, "format_whitelist", kAllowedContainers, 0);
  // The name only serves as the format hint (its extension); the bytes come from our file.
  const std::string name = platform::path_to_utf8(path);
  // On failure this frees the format context and nulls the pointer, so the destructor does not
  // close it again. The options left in the dictionary are ours to free either way.
  int code = av.avformat_open_input(&state->format, name.c_str(), nullptr, &options);
  av.av_dict_free(&options);
  if (code < 0) return decode_error(lib, "Formato de áudio não reconhecido: ", code);
  av.avformat_find_stream_info(state->format, nullptr);

  const AVCodec* decoder = nullptr;
  // The two -1 values leave the choice of stream to FFmpeg. The result is the stream's index or a
  // negative code; a stream without a decoder is also negative and gets the general text below.
  code = av.av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (code == AVERROR_STREAM_NOT_FOUND) {
    return make_error("Nenhuma faixa de áudio encontrada no arquivo baixado.");
  }
  if (code < 0) return decode_error(lib, "Não foi possível decodificar o áudio: ", code);
  state->stream_index = code;
  const AVCodecParameters* parameters = state->format->streams[code]->codecpar;
  if (parameters == nullptr || parameters->codec_type != AVMEDIA_TYPE_AUDIO) {
    return make_error("Parâmetros de áudio ausentes no arquivo baixado.");
  }
  // Lets the demuxer drop packets of other streams, such as cover art; next_block still checks the
  // index of each packet it gets.
  for (unsigned i = 0; i < state->format->nb_streams; ++i) {
    if (static_cast<int>(i) != code) state->format->streams[i]->discard = AVDISCARD_ALL;
  }
  state->codec = av.avcodec_alloc_context3(decoder);
  if (state->codec == nullptr) {
    return decode_error(lib, "Não foi possível decodificar o áudio: ", AVERROR(ENOMEM));
  }
  // The container's parameters must be in the context before avcodec_open2, as some decoders
  // cannot start without them.
  code = av.avcodec_parameters_to_context(state->codec, parameters);
  if (code >= 0) code = av.avcodec_open2(state->codec, decoder, nullptr);
  if (code < 0) return decode_error(lib, "Não foi possível decodificar o áudio: ", code);
  state->packet = av.av_packet_alloc();
  state->frame = av.av_frame_alloc();
  if (state->packet == nullptr || state->frame == nullptr) {
    return decode_error(lib, "Não foi possível decodificar o áudio: ", AVERROR(ENOMEM));
  }
  return AudioDecoder(std::move(state));
}

// Asks the codec for a frame first and reads a packet only when it answers EAGAIN, because one
// packet may give several frames or none. Whole frames are added, so a block can exceed
// `min_frames`: asked for 65536 with 1152 samples per frame, it stops after 57 frames, at 65664.
Result<bool> AudioDecoder::next_block(DecodedBlock& block, std::size_t min_frames) {
  State& s = *state_;
  const FfmpegFunctions& av = s.av;
  const FfmpegLibrary& lib = s.ffmpeg;
  block.samples.clear();
  auto frames_in_block = [&] {
    // The channel count is 0 until the first frame is taken, so this avoids a division by zero.
    return s.channels == 0 ? 0 : block.samples.size() / static_cast<std::size_t>(s.channels);
  };
  // The emptiness test makes even a `min_frames` of 0 yield some samples while the stream lasts.
  while (!s.output_done && (block.samples.empty() || frames_in_block() < min_frames)) {
    int code = av.avcodec_receive_frame(s.codec, s.frame);
    if (code == 0) {
      Status taken = s.take_frame(block.samples);
      // Released before the result is looked at, so the error path does not keep the frame's
      // buffers.
      av.av_frame_unref(s.frame);
      if (!taken) return std::move(taken).take_error();
      continue;
    }
    if (code == AVERROR_EOF) {
      s.output_done = true;
      break;
    }
    // A malformed block is dropped and decoding goes on.
    if (code == AVERROR_INVALIDDATA) continue;
    if (code != AVERROR(EAGAIN)) return decode_error(lib, "Erro ao decodificar o áudio: ", code);
    // After the drain has begun there is nothing more to feed, so a codec that still wants input
    // ends the stream instead of looping.
    if (s.input_done) {
      s.output_done = true;
      break;
    }
    code = av.av_read_frame(s.format, s.packet);
    if (code == AVERROR_EOF) {
      s.input_done = true;
      av.avcodec_send_packet(s.codec, nullptr);  // drains what the decoder still holds
      continue;
    }
    if (code < 0) return decode_error(lib, "Erro ao ler o áudio baixado: ", code);
    if (s.packet->stream_index != s.stream_index) {
      av.av_packet_unref(s.packet);
      continue;
    }
    code = av.avcodec_send_packet(s.codec, s.packet);
    // The codec keeps its own reference to what it needs, so the packet can be reused at once.
    av.av_packet_unref(s.packet);
    if (code < 0 && code != AVERROR_INVALIDDATA && code != AVERROR(EAGAIN)) {
      return decode_error(lib, "Erro ao decodificar o áudio: ", code);
    }
  }
  block.sample_rate = s.sample_rate;
  block.channels = static_cast<std::uint8_t>(s.channels);
  // A stream that never gave a frame is an error; one that did ends with false, and further calls
  // return false again because `output_done` stays set.
  if (block.samples.empty() && !s.produced) return make_error(kNoSamplesText);
  return !block.samples.empty();
}

Result<DecodedAudio> decode_audio_file(const std::filesystem::path& path) {
  auto decoder = AudioDecoder::open(path);
  if (!decoder) return std::move(decoder).take_error();
  DecodedAudio audio;
  DecodedBlock block;
  for (;;) {
    auto more = decoder->next_block(block, 1 << 16);
    if (!more) return std::move(more).take_error();
    // The last, empty block ends the loop before it is copied.
    if (!*more) break;
    audio.samples.insert(audio.samples.end(), block.samples.begin(), block.samples.end());
    audio.sample_rate = block.sample_rate;
    audio.channels = block.channels;
  }
  return audio;
}

}  // namespace tavix::media
