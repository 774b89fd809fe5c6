/*
 * Loads the FFmpeg libraries at run time and fills a table of function pointers from them. load
 * opens the three libraries, looks up each function on the header's list in the library named
 * beside it, and gives up at the first one missing. The resulting FfmpegLibrary holds both the
 * libraries and the table, so the pointers should be used only while it lives.
 */
#include "media/ffmpeg_api.h"

#include <mutex>
#include <string>
#include <string_view>

namespace tavix::media {

namespace {

constexpr const char* kLoadFailure = "Não foi possível carregar o FFmpeg: ";

// FFmpeg's file name for one of its libraries, of the major version these headers describe.
std::string library_file(std::string_view name) {
  // Any name but the first two gets libavformat's version, so a fourth library would need its own
  // case.
  const int major = name == "avutil"    ? LIBAVUTIL_VERSION_MAJOR
                    : name == "avcodec" ? LIBAVCODEC_VERSION_MAJOR
                                        : LIBAVFORMAT_VERSION_MAJOR;
  return platform::SharedLibrary::file_name(name, major);
}

}  // namespace

Result<FfmpegLibrary> FfmpegLibrary::load() {
  // In the order they depend on each other.
  auto avutil = platform::SharedLibrary::open(library_file("avutil"));
  if (!avutil) return make_error(kLoadFailure + avutil.error());
  auto avcodec = platform::SharedLibrary::open(library_file("avcodec"));
  if (!avcodec) return make_error(kLoadFailure + avcodec.error());
  auto avformat = platform::SharedLibrary::open(library_file("avformat"));
  if (!avformat) return make_error(kLoadFailure + avformat.error());
  Libraries libraries{std::move(*avutil), std::move(*avcodec), std::move(*avformat)};
  FfmpegFunctions functions;
// Expands once per listed function, using the same word as member and symbol name: av_free is
// looked up as "av_free" in `libraries.avutil`.
#define TAVIX_FFMPEG_LOOKUP(library, name)                                                      \
  functions.name = reinterpret_cast<decltype(functions.name)>(libraries.library.symbol(#name)); \
  if (functions.name == nullptr) {                                                              \
    return make_error(std::string(kLoadFailure) + "função " #name " não encontrada em " +       \
                      library_file(#library) + ".");                                            \
  }
  TAVIX_FFMPEG_FUNCTIONS(TAVIX_FFMPEG_LOOKUP)
#undef TAVIX_FFMPEG_LOOKUP
  // Keeps FFmpeg's logging off the terminal.
  static std::once_flag silenced;
  // The log level is global to libavutil, so the first successful load sets it for later ones too.
  std::call_once(silenced, [&functions] { functions.av_log_set_level(AV_LOG_QUIET); });
  return FfmpegLibrary(std::move(libraries), functions);
}

std::string FfmpegLibrary::error_text(int code) const {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  // A negative result means FFmpeg has no description, so the number is shown.
  if (functions_.av_strerror(code, buffer, sizeof buffer) < 0) {
    return "error code=" + std::to_string(code);
  }
  return buffer;
}

}  // namespace tavix::media
