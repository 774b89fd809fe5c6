#pragma once

#include <span>
#include <string_view>

namespace tavix::shell {

// One file of the front-end build, stored Brotli-compressed.
struct EmbeddedAsset {
  std::string_view key;  // its path, beginning with "/"
  std::span<const unsigned char> compressed;
};

// The table compiled into the program, sorted by key.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace tavix::shell
