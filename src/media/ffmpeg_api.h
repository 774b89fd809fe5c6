#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "base/result.h"
#include "platform/shared_library.h"

namespace tavix::media {

// Every FFmpeg function the decoder calls, with the library that defines it (each is looked up
// there: Windows finds no function through a library that only depends on its own). FFmpeg and the
// hundred-odd codec libraries behind it are loaded when the first file is decoded, not when the
// program starts: every command that never converts audio (a sync preview, say) would otherwise pay
// for loading them.
#define TAVIX_FFMPEG_FUNCTIONS(X)           \
  X(avutil, av_dict_free)                   \
  X(avutil, av_dict_set)                    \
  X(avformat, av_find_best_stream)          \
  X(avutil, av_frame_alloc)                 \
  X(avutil, av_frame_free)                  \
  X(avutil, av_frame_unref)                 \
  X(avutil, av_free)                        \
  X(avutil, av_freep)                       \
  X(avutil, av_get_packed_sample_fmt)       \
  X(avutil, av_log_set_level)               \
  X(avutil, av_malloc)                      \
  X(avcodec, av_packet_alloc)               \
  X(avcodec, av_packet_free)                \
  X(avcodec, av_packet_unref)               \
  X(avformat, av_read_frame)                \
  X(avutil, av_sample_fmt_is_planar)        \
  X(avutil, av_strerror)                    \
  X(avcodec, avcodec_alloc_context3)        \
  X(avcodec, avcodec_free_context)          \
  X(avcodec, avcodec_open2)                 \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_receive_frame)         \
  X(avcodec, avcodec_send_packet)           \
  X(avformat, avformat_alloc_context)       \
  X(avformat, avformat_close_input)         \
  X(avformat, avformat_find_stream_info)    \
  X(avformat, avformat_open_input)          \
  X(avformat, avio_alloc_context)           \
  X(avformat, avio_context_free)

struct FfmpegFunctions {
#define TAVIX_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  TAVIX_FFMPEG_FUNCTIONS(TAVIX_FFMPEG_POINTER)
#undef TAVIX_FFMPEG_POINTER
};

// A hold on the loaded FFmpeg libraries. They stay mapped once loaded (codec libraries do not
// all survive being unloaded), so a later hold costs only a lookup.
class FfmpegLibrary {
 public:
  // Loads libavformat, libavcodec and libavutil of the major versions these headers describe,
  // and finds every function in its own library. The error names the library or the function.
  static Result<FfmpegLibrary> load();

  FfmpegLibrary(FfmpegLibrary&&) noexcept = default;
  FfmpegLibrary& operator=(FfmpegLibrary&&) noexcept = default;
  ~FfmpegLibrary() = default;

  const FfmpegFunctions& functions() const { return functions_; }

  // FFmpeg's description of an error code.
  std::string error_text(int code) const;

 private:
  struct Libraries {
    platform::SharedLibrary avutil;
    platform::SharedLibrary avcodec;
    platform::SharedLibrary avformat;
  };
  FfmpegLibrary(Libraries libraries, FfmpegFunctions functions)
      : libraries_(std::move(libraries)), functions_(functions) {}

  Libraries libraries_;
  FfmpegFunctions functions_;
};

}  // namespace tavix::media
