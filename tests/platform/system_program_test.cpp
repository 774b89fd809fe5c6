// The system's own programs, found by a bare name where the system keeps them.
#include "platform/system_program.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/built_system.h"
#include "platform/path_text.h"
#include "support/environment.h"
#include "support/error_texts.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix::platform {
namespace {

using testing::ScopedVariable;

// One search: the files to create, the folders that PATH lists, the bare name to look up and the
// place where it must be found.
struct Case {
  const char* what;
  std::vector<std::string> files;   // below the test's folder; a trailing "/" makes a folder
  std::vector<std::string> search;  // PATH's folders, below the test's folder
  std::string name;
  std::optional<std::string> found;  // below the test's folder; none: not found
};

// SystemRoot is the test's folder, so its System32 stands for Windows' own.
const std::vector<Case>& cases() {
  // In the first row both folders hold tar.exe, so only the order decides. In the second, one/tar
  // is passed over for its missing extension and the empty PATH entry is skipped, which leaves
  // two/tar.exe.
  static const std::vector<Case> windows = {
      {"System32 first", {"System32/tar.exe", "bin/tar.exe"}, {"bin"}, "tar", "System32/tar.exe"},
      {"then PATH, with .exe",
       {"one/tar", "two/tar.exe"},
       {"one", "", "two"},
       "tar",
       "two/tar.exe"},
      {"a folder is no program",
       {"System32/tar.exe/", "bin/tar.exe"},
       {"bin"},
       "tar",
       "bin/tar.exe"},
      {"nowhere", {"bin/tar"}, {"bin"}, "tar", std::nullopt},
  };
  // Here the name is matched as it stands: one/tar.exe does not answer to "tar", and one/tar/ is a
  // folder, so two/tar wins.
  static const std::vector<Case> linux = {
      {"PATH in order", {"one/tar", "two/tar"}, {"one", "two"}, "tar", "one/tar"},
      {"a folder is no program", {"one/tar/", "two/tar"}, {"one", "", "two"}, "tar", "two/tar"},
      {"nowhere", {"one/tar.exe"}, {"one"}, "tar", std::nullopt},
  };
  // Both tables are compiled on every platform, but only the one for the built system is run.
  return kBuiltForWindows ? windows : linux;
}

TEST(SystemProgramTest, ABareNameIsFoundWhereTheSystemKeepsItsPrograms) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    testing::TempDir root;
    for (const std::string& file : c.files) {
      if (file.ends_with('/')) {
        std::filesystem::create_directories(root.path() / path_from_utf8(file));
      } else {
        testing::write_file(root.path() / path_from_utf8(file), "program");
      }
    }
    std::string search;
    for (const std::string& folder : c.search) {
      // The separator goes in even before an empty folder, so {"one", "", "two"} becomes
      // "<root>/one::<root>/two" on Linux. An empty entry therefore has to follow a non-empty one
      // to show up in the text.
      if (!search.empty()) search += kBuiltForWindows ? ';' : ':';
      if (!folder.empty()) search += path_to_utf8(root.path() / path_from_utf8(folder));
    }
    // PATH and SystemRoot both point into the test's folder, so a tar installed on the machine
    // cannot be the one found.
    const ScopedVariable path("PATH", search);
    const ScopedVariable system_root("SystemRoot", path_to_utf8(root.path()));
    const auto found = find_system_program(c.name);
    if (c.found) {
      ASSERT_TRUE(found.ok()) << found.error();
      EXPECT_EQ(*found, root.path() / path_from_utf8(*c.found));
    } else {
      // The path in the message is read only if the assertion fails, which is just when there is
      // one.
      ASSERT_FALSE(found.ok()) << path_to_utf8(*found);
      EXPECT_EQ(found.error(), testing::missing_file_text());
    }
  }
}

TEST(SystemProgramTest, ANameWithAFolderIsTakenAsItIs) {
  // With nothing in PATH and no file created, an answer can only come from the given text. Even
  // "./tar" must come back unchanged and not made absolute.
  const ScopedVariable path("PATH", "");
  for (const char* given : {"/usr/bin/bsdtar", "C:/Windows/System32/tar.exe", "./tar"}) {
    const auto found = find_system_program(given);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(*found, path_from_utf8(given));
  }
}

}  // namespace
}  // namespace tavix::platform
