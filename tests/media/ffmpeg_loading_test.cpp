/*
 * Loading is checked at two levels: one SharedLibrary asked for single symbols, then the function
 * table that FfmpegLibrary::load() fills. A library that cannot be opened fails these tests; it
 * does not skip them.
 */
#include <gtest/gtest.h>

#include "media/ffmpeg_api.h"
#include "platform/shared_library.h"

namespace tavix::media {
namespace {

#ifdef _WIN32
constexpr const char* kAvformatFile = "avformat-59.dll";
constexpr const char* kMissingFile = "tavix-no-such-library.dll";
#else
constexpr const char* kAvformatFile = "libavformat.so.59";
constexpr const char* kMissingFile = "libtavix-no-such-library.so.1";
#endif

TEST(SharedLibraryTest, FindsOnlyWhatTheLibraryItselfExports) {
  auto avformat = platform::SharedLibrary::open(kAvformatFile);
  ASSERT_TRUE(avformat.ok()) << avformat.error();
  EXPECT_NE(avformat->symbol("avformat_open_input"), nullptr);
  EXPECT_EQ(avformat->symbol("av_dict_free"), nullptr)
      << "libavutil defines it; libavformat only depends on libavutil";
  EXPECT_EQ(avformat->symbol("tavix_no_such_function"), nullptr);

  auto missing = platform::SharedLibrary::open(kMissingFile);
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().empty());
}

TEST(FfmpegLoadingTest, EveryFunctionIsFoundInTheLibraryThatDefinesIt) {
  auto ffmpeg = FfmpegLibrary::load();
  ASSERT_TRUE(ffmpeg.ok()) << ffmpeg.error();
  const FfmpegFunctions& functions = ffmpeg->functions();
// The macro is applied to each entry of TAVIX_FFMPEG_FUNCTIONS, so a function added to that list
// is checked here without a change to the test.
#define TAVIX_EXPECT_FOUND(library, name) EXPECT_NE(functions.name, nullptr) << #name;
  TAVIX_FFMPEG_FUNCTIONS(TAVIX_EXPECT_FOUND)
#undef TAVIX_EXPECT_FOUND
  EXPECT_EQ(ffmpeg->error_text(AVERROR_EOF), "End of file") << "a call through a function";
  // `ffmpeg` is still alive here, so the second load happens while the first one is held.
  EXPECT_TRUE(FfmpegLibrary::load().ok()) << "a second hold loads again";
}

}  // namespace
}  // namespace tavix::media
