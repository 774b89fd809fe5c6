#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <span>
#include <string_view>

#include "shell/assets/embedded_assets.h"

namespace tavix::library {
class PreviewFiles;
}

namespace tavix::shell {

class PageReplies;

// The origin the page is served from; the view never leaves it.
inline constexpr std::string_view kAppScheme = "tavix";
inline constexpr std::string_view kAppOrigin = "tavix://localhost";

// Whether `uri` is a page of the program's own origin.
bool is_app_uri(std::string_view uri);

// Serves the asset table under the app scheme, with the content-security policy, and the
// preview media of `preview_files` and the kept replies of `replies` when given.
void register_app_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> assets,
                         std::shared_ptr<const library::PreviewFiles> preview_files = nullptr,
                         std::shared_ptr<PageReplies> replies = nullptr);

}  // namespace tavix::shell
