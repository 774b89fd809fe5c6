#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <memory>

#include "base/result.h"

namespace tavix::media {

// Every FFmpeg function the decoder calls. FFmpeg and the hundred-odd codec libraries behind
// it are loaded when the first file is decoded, not when the program starts: every command
// that never converts audio (a sync preview, say) would otherwise pay for loading them.
#define TAVIX_FFMPEG_FUNCTIONS(X)  \
  X(av_dict_free)                  \
  X(av_dict_set)                   \
  X(av_find_best_stream)           \
  X(av_frame_alloc)                \
  X(av_frame_free)                 \
  X(av_frame_unref)                \
  X(av_free)                       \
  X(av_freep)                      \
  X(av_get_packed_sample_fmt)      \
  X(av_log_set_level)              \
  X(av_malloc)                     \
  X(av_packet_alloc)               \
  X(av_packet_free)                \
  X(av_packet_unref)               \
  X(av_read_frame)                 \
  X(av_sample_fmt_is_planar)       \
  X(av_strerror)                   \
  X(avcodec_alloc_context3)        \
  X(avcodec_free_context)          \
  X(avcodec_open2)                 \
  X(avcodec_parameters_to_context) \
  X(avcodec_receive_frame)         \
  X(avcodec_send_packet)           \
  X(avformat_alloc_context)        \
  X(avformat_close_input)          \
  X(avformat_find_stream_info)     \
  X(avformat_open_input)           \
  X(avio_alloc_context)            \
  X(avio_context_free)

struct FfmpegFunctions {
#define TAVIX_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  TAVIX_FFMPEG_FUNCTIONS(TAVIX_FFMPEG_POINTER)
#undef TAVIX_FFMPEG_POINTER
};

// A hold on the loaded FFmpeg libraries. They stay mapped once loaded (codec libraries do not
// all survive being unloaded), so a later hold costs only a lookup.
class FfmpegLibrary {
 public:
  // Loads libavformat (and through it libavcodec and libavutil) of the major version these
  // headers describe, and finds every function. The error names the library or the function.
  static Result<FfmpegLibrary> load();

  FfmpegLibrary(FfmpegLibrary&&) noexcept = default;
  FfmpegLibrary& operator=(FfmpegLibrary&&) noexcept = default;
  ~FfmpegLibrary() = default;

  const FfmpegFunctions& functions() const { return functions_; }

  // FFmpeg's description of an error code.
  std::string error_text(int code) const;

 private:
  struct HandleCloser {
    void operator()(void* handle) const;
  };
  FfmpegLibrary(std::unique_ptr<void, HandleCloser> handle, FfmpegFunctions functions);

  std::unique_ptr<void, HandleCloser> handle_;
  FfmpegFunctions functions_;
};

}  // namespace tavix::media
