#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/assets/embedded_assets.h"

namespace tavix::shell {

// An asset ready to serve: the key that matched, its plain bytes, its MIME type and the
// Brotli stream it is stored as.
struct ServedAsset {
  std::string key;
  std::string bytes;
  std::string mime_type;
  std::span<const unsigned char> compressed;
};

// Finds what answers a request path: the path as a key, then with ".html", then with
// "/index.html", and last the page itself; an entry that does not decompress counts as
// absent. Every request decompresses anew.
std::optional<ServedAsset> find_asset(std::span<const EmbeddedAsset> table,
                                      std::string_view request_path);

// The plain bytes of a raw Brotli stream, or none when it does not decompress.
std::optional<std::string> decompress_brotli(std::span<const unsigned char> compressed);

// The MIME type that follows from a key's extension.
std::string mime_type_for(std::string_view key);

// Decodes %XX sequences; a malformed one stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace tavix::shell
