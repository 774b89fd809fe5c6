#pragma once

#include <webkit2/webkit2.h>

namespace tavix::library {
class PreviewFiles;
}

namespace tavix::shell {

// Answers an app-scheme request for preview media: the `path` query names the file.
void serve_window_preview_media(WebKitURISchemeRequest* request,
                                const library::PreviewFiles& files);

}  // namespace tavix::shell
