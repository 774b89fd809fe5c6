/*
 * Answers a request path with an asset from a table of Brotli-compressed files. The path is
 * cleaned and percent-decoded, then turned into a short list of candidate keys; the first key that
 * is in the table and whose stream decodes completely wins. The MIME type follows from that
 * winning key, not from the path requested.
 */
#include "shell/assets/asset_lookup.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace tavix::shell {

namespace {

struct DecoderFree {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

constexpr std::size_t kWindow = 4096;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A linear scan for an exact match, so it does not rely on the table's order. The pointer returned
// points into the table itself.
const EmbeddedAsset* find_key(std::span<const EmbeddedAsset> table, std::string_view key) {
  auto found = std::find_if(table.begin(), table.end(),
                            [&](const EmbeddedAsset& asset) { return asset.key == key; });
  return found == table.end() ? nullptr : &*found;
}

}  // namespace

// Feeds the decoder windows of at most 4096 bytes, so 10000 bytes go in as 4096, 4096 and 1808.
// Empty input ends as a truncated stream.
std::optional<std::string> decompress_brotli(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string plain;
  std::array<uint8_t, kWindow> output;
  std::size_t offset = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    const std::size_t chunk = std::min(kWindow, compressed.size() - offset);
    std::size_t available_in = chunk;
    const uint8_t* next_in = compressed.data() + offset;
    // One input window can expand to more than the output buffer holds, so the rest of the same
    // window is offered again until the decoder no longer asks for room.
    do {
      std::size_t available_out = output.size();
      uint8_t* next_out = output.data();
      result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      plain.append(reinterpret_cast<const char*>(output.data()), output.size() - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    offset += chunk - available_in;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes left over after the end of the stream count as a failure too.
      return offset == compressed.size() ? std::optional(std::move(plain)) : std::nullopt;
    }
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // Needs more input.
    if (offset >= compressed.size()) return std::nullopt;  // truncated stream
  }
}

std::string mime_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  // The comparison is case-sensitive. No listed extension is the tail of another, so their order
  // does not affect the result.
  for (const auto& [extension, type] : kTypes) {
    if (ends_with(key, extension)) return std::string(type);
  }
  return "application/octet-stream";
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%2F" becomes "/", while "%zz" or a final "%2" is
    // copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::optional<ServedAsset> find_asset(std::span<const EmbeddedAsset> table,
                                      std::string_view request_path) {
  std::string_view path = request_path;
  // Removed before decoding, so an encoded slash at the end stays part of the name.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  std::string_view relative = decoded;
  if (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  const std::string name = relative.empty() ? "index.html" : std::string(relative);

  // For "/docs/" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html". An
  // unknown path therefore gets the start page, and nothing is found only when that page is absent
  // or does not decode either.
  for (const std::string& key :
       {"/" + name, "/" + name + ".html", "/" + name + "/index.html", std::string("/index.html")}) {
    const EmbeddedAsset* asset = find_key(table, key);
    if (asset == nullptr) continue;
    auto plain = decompress_brotli(asset->compressed);
    if (!plain) continue;
    // The compressed span still refers to the table's bytes, which must outlive the result.
    return ServedAsset{key, std::move(*plain), mime_type_for(key), asset->compressed};
  }
  return std::nullopt;
}

}  // namespace tavix::shell
