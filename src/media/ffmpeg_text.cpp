/*
 * Wraps two libavutil calls made directly, giving the bare number for a code without a description
 * and setting the global log level just once.
 */
#include "media/ffmpeg_text.h"

#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace tavix::media {

std::string ffmpeg_error_text(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(code, buffer, sizeof buffer) < 0) return "error code=" + std::to_string(code);
  return buffer;
}

void silence_ffmpeg_log() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace tavix::media
