#include "shell/media/preview_media.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "library/preview_files.h"

namespace tavix::shell {

namespace {

struct MediaType {
  std::string_view extension;
  std::string_view content_type;
};

constexpr std::array<MediaType, 6> kMediaTypes = {{
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"aif", "audio/aiff"},
    {"aac", "audio/aac"},
    {"alac", "audio/mp4"},
}};

std::string content_type_of(const std::string& path) {
  const auto dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const MediaType& type : kMediaTypes) {
    if (type.extension == extension) return std::string(type.content_type);
  }
  return "application/octet-stream";
}

PreviewMediaAnswer plain(int status, std::string text) {
  return PreviewMediaAnswer{status, "text/plain", std::move(text)};
}

}  // namespace

PreviewMediaCheck check_preview_media(const library::PreviewFiles& files, const std::string& path) {
  if (!files.is_allowed(path)) return PreviewMediaCheck{403, "text/plain"};
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return PreviewMediaCheck{404, "text/plain"};
  }
  return PreviewMediaCheck{200, content_type_of(path)};
}

PreviewMediaAnswer answer_preview_media(const library::PreviewFiles& files,
                                        const std::string& path) {
  PreviewMediaCheck check = check_preview_media(files, path);
  if (check.status == 403) return plain(403, "forbidden");
  if (check.status != 200) return plain(404, "not found");
  std::ifstream in(path, std::ios::binary);
  if (!in) return plain(404, "not found");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return PreviewMediaAnswer{200, std::move(check.content_type), std::move(bytes).str()};
}

}  // namespace tavix::shell
