#pragma once

#include <string>
#include <string_view>

namespace tavix::library {
class PreviewFiles;
}

namespace tavix::shell {

// The page's route for preview audio, on both the app scheme and the loopback server.
inline constexpr std::string_view kPreviewMediaPath = "/__tavix/media";

// The answer to a preview request for the file `path`.
struct PreviewMediaAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};

// Whether the file `path` may be served, and as what; the file is not read.
struct PreviewMediaCheck {
  int status = 200;
  // The file's media type when allowed, "text/plain" otherwise.
  std::string content_type;
};

// 200 when `path` is one of the latest scan's regular files; 403 for any other path, 404
// when an allowed file is gone or is no regular file.
PreviewMediaCheck check_preview_media(const library::PreviewFiles& files, const std::string& path);

// The file's bytes when `path` is one of the latest scan's files; 403 for any other path,
// 404 when an allowed file cannot be read.
PreviewMediaAnswer answer_preview_media(const library::PreviewFiles& files,
                                        const std::string& path);

}  // namespace tavix::shell
