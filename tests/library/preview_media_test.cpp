// The preview's media answers: only the latest scan's files, with their bytes and type.
#include "shell/media/preview_media.h"

#include <gtest/gtest.h>

#include "library/preview_files.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix::shell {
namespace {

namespace fs = std::filesystem;

// Wraps the paths in a single duplicate group, since the tests only need the scan result as a
// carrier of track paths. The path count goes in as the result's second value, and the remaining
// track fields are fillers.
library::DuplicateScanResult result_with(const std::vector<std::string>& paths) {
  library::DuplicateGroup group{"A", "T", {}};
  for (const std::string& path : paths) group.tracks.push_back({path, "A", "T", {}, 1, 0});
  return library::DuplicateScanResult{{group}, paths.size(), 0};
}

TEST(PreviewMediaTest, ServesOnlyTheLatestScansFiles) {
  testing::TempDir dir;
  const std::string song = platform::path_to_utf8(dir.path() / "Song.MP3");
  const std::string accented =
      platform::path_to_utf8(dir.path() / platform::path_from_utf8("Músicas") /
                             platform::path_from_utf8("Forró – Asa Branca.wav"));
  const std::string other = platform::path_to_utf8(dir.path() / "b.wav");
  // The name ends in an audio extension although it becomes a folder, so its later 404 cannot be
  // blamed on the extension.
  const std::string folder = platform::path_to_utf8(dir.path() / "folder.ogg");
  const std::string gone = platform::path_to_utf8(dir.path() / "gone.alac");
  testing::write_file(platform::path_from_utf8(song), "ID3 bytes");
  testing::write_file(platform::path_from_utf8(other), "RIFF bytes");
  testing::write_file(platform::path_from_utf8(accented), "RIFF accented");
  fs::create_directories(platform::path_from_utf8(folder));
  library::PreviewFiles files;

  // Before any scan has been allowed, even a file that exists is refused with 403.
  EXPECT_EQ(answer_preview_media(files, song).status, 403);
  // The folder and the file that is never created are listed on purpose: they pass the list check
  // and fail only at the disk, giving 404 instead of 403.
  files.allow_only(result_with({song, folder, gone, accented}));
  const PreviewMediaAnswer served = answer_preview_media(files, song);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.content_type, "audio/mpeg");
  EXPECT_EQ(served.body, "ID3 bytes");
  // A name beyond ASCII, as most music folders have somewhere.
  const PreviewMediaAnswer named = answer_preview_media(files, accented);
  EXPECT_EQ(named.status, 200) << named.body;
  EXPECT_EQ(named.content_type, "audio/wav");
  EXPECT_EQ(named.body, "RIFF accented");
  // The check without a body has to agree with the full answer on the status.
  EXPECT_EQ(check_preview_media(files, accented).status, 200);
  struct Case {
    std::string path;
    int status;
  };
  // 403 means the path is not in the latest result, 404 that it is listed but is no file to serve.
  // The "/./" spelling leads to the same file as the allowed song, yet gets 403, because a path
  // must match the text that was listed.
  for (const Case& c : std::vector<Case>{{other, 403},
                                         {folder, 404},
                                         {gone, 404},
                                         {"/etc/passwd", 403},
                                         {platform::path_to_utf8(dir.path()) + "/./Song.MP3", 403},
                                         {"", 403}}) {
    const PreviewMediaAnswer answer = answer_preview_media(files, c.path);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.content_type, "text/plain") << c.path;
  }

  // A new result replaces the old list instead of adding to it: the song goes from 200 to 403
  // while the other file goes from 403 to being served.
  files.allow_only(result_with({other}));
  EXPECT_EQ(answer_preview_media(files, song).status, 403);
  EXPECT_EQ(answer_preview_media(files, other).content_type, "audio/wav");
}

}  // namespace
}  // namespace tavix::shell
