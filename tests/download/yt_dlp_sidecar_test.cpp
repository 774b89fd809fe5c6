/*
 * Resolves the yt-dlp program and checks that it bears the platform's file name and lies in the
 * same folder as the test program named by TAVIX_THIS_TEST_PROGRAM.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "download/youtube/yt_dlp.h"

namespace tavix::download {
namespace {

#ifdef _WIN32
constexpr const char* kSidecarName = "yt-dlp.exe";
#else
constexpr const char* kSidecarName = "yt-dlp";
#endif

TEST(YtDlpSidecarTest, IsTheSystemsProgramNameBesideOurOwnProgram) {
  auto sidecar = resolve_yt_dlp();
  // Stops the test on failure, because the checks below read through the result.
  ASSERT_TRUE(sidecar.ok()) << sidecar.error();
  EXPECT_EQ(sidecar->program.filename(), kSidecarName);
  EXPECT_TRUE(
      std::filesystem::is_regular_file(sidecar->program.parent_path() / TAVIX_THIS_TEST_PROGRAM))
      << sidecar->program << " is not in the folder of this test program";
}

}  // namespace
}  // namespace tavix::download
