#pragma once

#include <string>

namespace tavix::media {

// FFmpeg's own words for one of its error codes.
std::string ffmpeg_error_text(int code);

// Keeps FFmpeg's logging off the terminal; safe to call from any thread, any number of times.
void silence_ffmpeg_log();

}  // namespace tavix::media
