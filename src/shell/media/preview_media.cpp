/*
 * Decides whether a preview path may be served and as what type, and can also read the whole file
 * into memory as the body. The check consults the list of allowed paths before it touches the
 * disk, so a path outside the list gets 403 whether or not it exists. The answering function runs
 * the same check first and reads only after a 200.
 */
#include "shell/media/preview_media.h"

#include <algorithm>
#include <array>

#include "lib/file_io.h"
#include "library/preview_files.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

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

// Works on the lowercased text after the last dot: "Set.MP3" gives "mp3" and so "audio/mpeg". With
// no dot, or an extension outside the table, the generic binary type is the answer.
std::string content_type_of(const std::string& path) {
  const auto dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
  // The parameter is unsigned because tolower is undefined for negative values, which a UTF-8 byte
  // can be as a plain char.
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
  // Through the file seam: on Windows the path is UTF-8, which the C library's calls would
  // read in the ANSI code page.
  if (platform::kind_at(platform::path_from_utf8(path)) != platform::EntryKind::kFile) {
    return PreviewMediaCheck{404, "text/plain"};
  }
  return PreviewMediaCheck{200, content_type_of(path)};
}

PreviewMediaAnswer answer_preview_media(const library::PreviewFiles& files,
                                        const std::string& path) {
  PreviewMediaCheck check = check_preview_media(files, path);
  if (check.status == 403) return plain(403, "forbidden");
  if (check.status != 200) return plain(404, "not found");
  // The file can vanish between the check and this read, so a failed read is a 404 as well.
  auto bytes = read_binary_file(platform::path_from_utf8(path));
  if (!bytes) return plain(404, "not found");
  return PreviewMediaAnswer{200, std::move(check.content_type), std::move(*bytes)};
}

}  // namespace tavix::shell
