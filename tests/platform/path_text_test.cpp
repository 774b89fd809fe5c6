// Path text is UTF-8 on both systems: what goes in as text comes out as the same text, and the
// file system sees the characters, not the bytes, of a non-ASCII name.
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/absolute_path.h"

namespace tavix::platform {
namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

struct TextCase {
  const char* name;
  const char* text;
  std::size_t native_units;  // on Windows UTF-16 units, on Linux bytes
  std::size_t native_units_on_windows;
  const char* file_name;
};

class PathTextRoundTrip : public ::testing::TestWithParam<TextCase> {};

TEST_P(PathTextRoundTrip, KeepsTheTextAndNamesTheCharacters) {
  const TextCase& c = GetParam();
  const std::filesystem::path path = path_from_utf8(c.text);
  EXPECT_EQ(path_to_utf8(path), c.text);
  EXPECT_EQ(path.native().size(), kWindows ? c.native_units_on_windows : c.native_units);
  EXPECT_EQ(path_to_utf8(path.filename()), c.file_name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathTextRoundTrip,
    ::testing::Values(
        TextCase{"Ascii", "Music/a.mp3", 11, 11, "a.mp3"},
        TextCase{"AccentedFolder", "M\xC3\xBAsicas", 8, 7, "M\xC3\xBAsicas"},
        TextCase{"AccentedTrack", "M\xC3\xBAsicas/A\xC3\xA7\xC3\xA3o.mp3", 19, 16,
                 "A\xC3\xA7\xC3\xA3o.mp3"},
        TextCase{"CapitalAccent", "/home/dj/\xC3\x89t\xC3\xA9", 14, 12, "\xC3\x89t\xC3\xA9"},
        TextCase{"OutsideTheBasicPlane", "\xF0\x9F\x8E\xB5.mp3", 8, 6, "\xF0\x9F\x8E\xB5.mp3"},
        TextCase{"Empty", "", 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each system's own separators split the path: "/" on both, "\" on Windows alone.
TEST(PathText, SplitsAtTheSystemsSeparators) {
  const std::filesystem::path slashed = path_from_utf8("C:/M\xC3\xBAsicas/A\xC3\xA7\xC3\xA3o.mp3");
  EXPECT_EQ(path_to_utf8(slashed.filename()), "A\xC3\xA7\xC3\xA3o.mp3");
  EXPECT_EQ(path_to_utf8(slashed.parent_path()), "C:/M\xC3\xBAsicas");
  const std::filesystem::path backslashed = path_from_utf8("C:\\M\xC3\xBAsicas\\\xC3\x89t\xC3\xA9");
  EXPECT_EQ(path_to_utf8(backslashed.filename()),
            kWindows ? "\xC3\x89t\xC3\xA9" : "C:\\M\xC3\xBAsicas\\\xC3\x89t\xC3\xA9");
}

TEST(PathText, JoinsWithTheSystemsSeparator) {
  const std::filesystem::path joined = path_from_utf8("M\xC3\xBAsicas") / path_from_utf8("Ac.mp3");
  EXPECT_EQ(path_to_utf8(joined), kWindows ? "M\xC3\xBAsicas\\Ac.mp3" : "M\xC3\xBAsicas/Ac.mp3");
}

// A scan's text for a listed name, its folder's prefix and the name, is the text of the path
// operator/ makes: one separator where the folder ends in a name, none after a root, a trailing
// separator or nothing at all.
TEST(PathText, EntryTextIsTheTextOfTheJoinedPath) {
  const char* folders[] = {"Music",
                           "Music/",
                           "/",
                           "",
                           "/home/dj/M\xC3\xBAsicas",
                           ".",
                           "a/..",
                           "C:",
                           "C:\\",
                           "C:/M\xC3\xBAsicas",
                           "\\\\server\\share\\Music",
                           "Music\\"};
  const char* names[] = {"a.mp3", "A\xC3\xA7\xC3\xA3o.mp3"};
  for (const char* folder_text : folders) {
    const std::filesystem::path folder = path_from_utf8(folder_text);
    for (const char* name : names) {
      EXPECT_EQ(entry_path_text(entry_prefix_utf8(folder), name),
                path_to_utf8(folder / path_from_utf8(name)))
          << folder_text << " + " << name;
    }
  }
}

// On Linux a name is bytes and keeps them; on Windows text that is not UTF-8, and a name with a
// lone surrogate (which NTFS allows), come out with U+FFFD instead of an exception.
TEST(PathText, InvalidTextNeverThrows) {
  const std::string latin1 = "b \xE9.txt";
  EXPECT_EQ(path_to_utf8(path_from_utf8(latin1)), kWindows ? "b \xEF\xBF\xBD.txt" : latin1);
#ifdef _WIN32
  const std::filesystem::path lone(std::wstring{L'a', wchar_t(0xD800), L'b'});
  EXPECT_EQ(path_to_utf8(lone),
            "a\xEF\xBF\xBD"
            "b");
#endif
}

struct AbsoluteCase {
  const char* text;
  bool on_linux;
  bool on_windows;
};

TEST(AbsolutePath, ByTheSystemsRules) {
  const AbsoluteCase cases[] = {
      {"/home/dj/M\xC3\xBAsicas", true, false},
      {"C:\\M\xC3\xBAsicas\\a.mp3", false, true},
      {"c:/m\xC3\xBAsicas/a.mp3", false, true},
      {"\\\\server\\share\\Music\\a.mp3", false, true},
      {"//server/share/Music/a.mp3", true, true},
      {"C:Music", false, false},
      {"\\\\", false, false},
      {"M\xC3\xBAsicas/a.mp3", false, false},
      {"", false, false},
  };
  for (const AbsoluteCase& c : cases) {
    EXPECT_EQ(is_absolute_path(path_from_utf8(c.text)), kWindows ? c.on_windows : c.on_linux)
        << c.text;
  }
}

TEST(DriveLetter, OnlyWindowsPathsHaveOne) {
  struct Case {
    const char* text;
    const char* on_windows;  // null: none
  };
  const Case cases[] = {
      {"M:\\M\xC3\xBAsicas\\Forr\xC3\xB3", "M:"},
      {"s:/_Serato_", "S:"},
      {"C:Music", "C:"},
      {"\\\\?\\D:\\Music", "D:"},
      {"\\\\server\\share\\Music", nullptr},
      {"/home/dj/M:", nullptr},
      {"\xC3\x89:/Music", nullptr},
      {"Music", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto letter = drive_letter_of(path_from_utf8(c.text));
    if (kWindows && c.on_windows != nullptr) {
      EXPECT_EQ(letter, std::optional<std::string>(c.on_windows)) << c.text;
    } else {
      EXPECT_EQ(letter, std::nullopt) << c.text;
    }
  }
}

}  // namespace
}  // namespace tavix::platform
