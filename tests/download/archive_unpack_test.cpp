// The daemon's archive is unpacked by the system's own program, named without a folder where
// the system keeps it (System32 on Windows, PATH on Linux).
#include "download/slskd/archive_unpack.h"

#include <gtest/gtest.h>

#include <string>

#include "download/slskd/slskd_platform.h"
#include "platform/built_system.h"
#include "platform/path_text.h"
#include "platform/program_folder.h"
#include "support/environment.h"
#include "support/error_texts.h"
#include "support/temp_dir.h"
#include "support/test_program_roles.h"

namespace tavix::slskd {
namespace {

using namespace std::chrono_literals;
using testing::ScopedVariable;

// The folder where the system's programs are looked up, standing in for the system's own:
// "{SystemRoot}\System32" on Windows, a folder of PATH on Linux.
class SystemProgramsTest : public ::testing::Test {
 protected:
  SystemProgramsTest()
      : folder_(root_.path() / (platform::kBuiltForWindows ? "System32" : "bin")),
        variable_(platform::kBuiltForWindows ? "SystemRoot" : "PATH",
                  platform::path_to_utf8(platform::kBuiltForWindows ? root_.path() : folder_)),
        // The stand-in unpacker is this test program, which its child runs as a role that
        // ends at once whatever its arguments.
        filter_("GTEST_FILTER", std::string(testing::kEndsAtOnceRole)),
        disabled_("GTEST_ALSO_RUN_DISABLED_TESTS", "1") {
    std::filesystem::create_directories(folder_);
  }

  void install_unpacker(std::string_view name) {
    std::filesystem::copy_file(testing::this_test_program(),
                               folder_ / platform::program_file_name(name));
  }
  Status unpack(std::string_view program) {
    return unpack_archive(program, root_.path() / "slskd.zip", root_.path() / "extracted", 60s);
  }

  testing::TempDir root_;
  std::filesystem::path folder_;
  ScopedVariable variable_;
  ScopedVariable filter_;
  ScopedVariable disabled_;
};

TEST_F(SystemProgramsTest, TheBuiltPlatformsUnpackerIsStartedFromTheSystemsFolder) {
  // Windows' "tar" is named bare; Linux's bsdtar has its folder, so a bare name stands in.
  const std::string name = platform::kBuiltForWindows
                               ? std::string(kBuiltSlskdPlatform.unpack_program)
                               : std::string("tar");
  install_unpacker(name);
  const Status unpacked = unpack(name);
  EXPECT_TRUE(unpacked.ok()) << unpacked.error();
}

TEST_F(SystemProgramsTest, AnUnpackerFoundNowhereGivesTheSystemsText) {
  const Status unpacked = unpack("tavix-no-such-unpacker");
  ASSERT_FALSE(unpacked.ok());
  EXPECT_EQ(unpacked.error(),
            "não foi possível extrair o pacote (" + testing::missing_file_text() + ").");
}

}  // namespace
}  // namespace tavix::slskd
