/*
 * Resolves request paths against a small table of Brotli-compressed assets and checks which entry
 * is served, with which type and bytes. A path that has no entry of its own may match a page or a
 * folder's index, and in the end falls back to /index.html. An entry that does not decompress is
 * passed over like a missing one. AssetTable owns the keys and the compressed bytes, so it has to
 * live as long as the lookups that use its entries.
 */
#include "shell/assets/asset_lookup.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tavix::shell {
namespace {

std::vector<unsigned char> compress(const std::string& plain) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  // Goes in as the room in the buffer and comes back as the number of bytes written, which the
  // buffer is then cut to.
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const uint8_t*>(plain.data()), &size, out.data());
  out.resize(size);
  return out;
}

// A small table: a page, a script, a sub-page, a folder page, a non-ASCII name and two
// entries whose bytes do not decompress.
class AssetTable {
 public:
  AssetTable() {
    add("/about.html", "about page");
    add("/assets/app.js", "console.log(1)");
    add("/café.css", "body{}");
    add("/docs/index.html", "docs page");
    add("/favicon.svg", "<svg/>");
    add("/index.html", "<html>page</html>");
    add("/logo.png", std::string(3000, 'x'));
    corrupt_.assign({0x1b, 0xff, 0xff, 0xff, 0x00});
    assets_.push_back({"/broken.js", corrupt_});
    // A stream cut short: valid start, missing end.
    truncated_ = compress(std::string(10000, 'y'));
    // Shortened before the entry is added, so that the entry gets the cut length.
    truncated_.resize(truncated_.size() / 2);
    assets_.push_back({"/truncated.js", truncated_});
  }
  std::span<const EmbeddedAsset> assets() const { return assets_; }

 private:
  void add(std::string key, const std::string& plain) {
    // Each key sits behind its own pointer, so its characters stay in place when keys_ grows; a
    // short string held by value would move with the vector. The byte vectors need no such step,
    // since moving one keeps its heap buffer.
    keys_.push_back(std::make_unique<std::string>(std::move(key)));
    blobs_.push_back(compress(plain));
    assets_.push_back({*keys_.back(), blobs_.back()});
  }
  std::vector<std::unique_ptr<std::string>> keys_;
  std::vector<std::vector<unsigned char>> blobs_;
  std::vector<unsigned char> corrupt_;
  std::vector<unsigned char> truncated_;
  std::vector<EmbeddedAsset> assets_;
};

struct LookupCase {
  const char* request;
  const char* key;
  const char* mime_type;
};

// Lets GoogleTest show the request as the parameter's value; without it the report would print the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const LookupCase& c) { return out << c.request; }

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, ServesTheFirstCandidateThatExistsAndDecompresses) {
  const LookupCase& c = GetParam();
  // Static, so the table is compressed once and shared by all the parameter rows.
  static const AssetTable table;
  auto served = find_asset(table.assets(), c.request);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->key, c.key);
  // The type must fit the key that was served, not the request: /broken.js falls back to the page
  // and so comes as text/html.
  EXPECT_EQ(served->mime_type, c.mime_type);
}

// "/docs" finds the folder's index without the slash, "/assets/" has no index and gets the main
// page, and "/caf%C3%A9.css" matches only once its escapes are decoded.
INSTANTIATE_TEST_SUITE_P(
    Table, AssetLookup,
    ::testing::Values(LookupCase{"/", "/index.html", "text/html"},
                      LookupCase{"", "/index.html", "text/html"},
                      LookupCase{"/index.html", "/index.html", "text/html"},
                      LookupCase{"/assets/app.js", "/assets/app.js", "text/javascript"},
                      LookupCase{"/sync", "/index.html", "text/html"},
                      LookupCase{"/about", "/about.html", "text/html"},
                      LookupCase{"/docs/", "/docs/index.html", "text/html"},
                      LookupCase{"/docs", "/docs/index.html", "text/html"},
                      LookupCase{"/assets/", "/index.html", "text/html"},
                      LookupCase{"/caf%C3%A9.css", "/café.css", "text/css"},
                      LookupCase{"/favicon.svg", "/favicon.svg", "image/svg+xml"},
                      LookupCase{"/logo.png", "/logo.png", "image/png"},
                      LookupCase{"/broken.js", "/index.html", "text/html"},
                      LookupCase{"/truncated.js", "/index.html", "text/html"},
                      LookupCase{"/%zz", "/index.html", "text/html"}));

TEST(AssetLookupBytes, AreThePlainContentDecompressedOnEveryRequest) {
  static const AssetTable table;
  auto first = find_asset(table.assets(), "/logo.png");
  auto second = find_asset(table.assets(), "/logo.png");
  ASSERT_TRUE(first && second);
  // Comparing with the plain text would expose compressed bytes being served as they are; the
  // second lookup shows that the first used nothing up.
  EXPECT_EQ(first->bytes, std::string(3000, 'x'));
  EXPECT_EQ(first->bytes, second->bytes);
}

TEST(AssetLookupBytes, NothingWhenEvenThePageIsMissing) {
  const std::vector<unsigned char> bytes = compress("x");
  // With no /index.html in the table, even the last fallback fails and the result is empty.
  const EmbeddedAsset only[] = {{"/a.js", bytes}};
  EXPECT_FALSE(find_asset(only, "/b").has_value());
}

TEST(PercentDecode, DecodesValidEscapesAndKeepsOthers) {
  EXPECT_EQ(percent_decode("/a%20b%2Fc"), "/a b/c");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  // The bad escape stays as written and decoding goes on after it, so %41 still becomes A.
  EXPECT_EQ(percent_decode("%g1%41"), "%g1A");
}

}  // namespace
}  // namespace tavix::shell
