#include "media/ffmpeg_api.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace tavix::media {

namespace {

#define TAVIX_STRINGIFY_INNER(value) #value
#define TAVIX_STRINGIFY(value) TAVIX_STRINGIFY_INNER(value)
constexpr const char* kAvformatSoname =
    "libavformat.so." TAVIX_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
#undef TAVIX_STRINGIFY
#undef TAVIX_STRINGIFY_INNER

constexpr const char* kLoadFailure = "Não foi possível carregar o FFmpeg: ";

std::string loader_error() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "erro desconhecido";
}

}  // namespace

void FfmpegLibrary::HandleCloser::operator()(void* handle) const { ::dlclose(handle); }

FfmpegLibrary::FfmpegLibrary(std::unique_ptr<void, HandleCloser> handle, FfmpegFunctions functions)
    : handle_(std::move(handle)), functions_(functions) {}

Result<FfmpegLibrary> FfmpegLibrary::load() {
  std::unique_ptr<void, HandleCloser> handle(
      ::dlopen(kAvformatSoname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!handle) return make_error(kLoadFailure + loader_error());
  FfmpegFunctions functions;
  // A lookup through libavformat's handle also searches the libraries it depends on.
#define TAVIX_FFMPEG_LOOKUP(name)                                                            \
  functions.name = reinterpret_cast<decltype(functions.name)>(::dlsym(handle.get(), #name)); \
  if (functions.name == nullptr) return make_error(kLoadFailure + loader_error());
  TAVIX_FFMPEG_FUNCTIONS(TAVIX_FFMPEG_LOOKUP)
#undef TAVIX_FFMPEG_LOOKUP
  // Keeps FFmpeg's logging off the terminal.
  static std::once_flag silenced;
  std::call_once(silenced, [&functions] { functions.av_log_set_level(AV_LOG_QUIET); });
  return FfmpegLibrary(std::move(handle), functions);
}

std::string FfmpegLibrary::error_text(int code) const {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  if (functions_.av_strerror(code, buffer, sizeof buffer) < 0) {
    return "error code=" + std::to_string(code);
  }
  return buffer;
}

}  // namespace tavix::media
