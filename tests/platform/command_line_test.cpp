// The command line of a child on Windows: each argument must come out of the C runtime's
// parser exactly as it went in.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "platform/windows/child_launch.h"
#include "platform/windows/wide_text.h"

namespace tavix::platform::windows {
namespace {

// Joins a program path and a set of awkward arguments into one command line, splits it again with
// CommandLineToArgvW and compares the pieces with what went in. That call returns one block
// holding both the pointers and their strings, so a single LocalFree on the array releases
// everything, even when a conversion throws.
struct LocalFree {
  void operator()(wchar_t** arguments) const { ::LocalFree(arguments); }
};

std::vector<std::string> parsed(const std::wstring& line) {
  int count = 0;
  std::unique_ptr<wchar_t*, LocalFree> arguments(::CommandLineToArgvW(line.c_str(), &count));
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(utf8_from_wide(arguments.get()[i]));
  return texts;
}

TEST(CommandLineTest, EveryArgumentReachesTheProgramUnchanged) {
  const std::vector<std::string> arguments = {
      "plain",
      "",
      "two words",
      "tab\there",
      "quote\"inside",
      "\"quoted\"",
      "trailing backslash\\",
      "C:\\Músicas\\Ação.mp3",
      "C:\\folder with blanks\\",
      "back\\\\\"slashes before a quote",
      "\\\\server\\share",
      "ytsearch1:Artista – Música & mais | %s $(x) `y`",
  };
  const std::wstring program = L"C:\\Program Files\\Tavix\\bin\\slskd.exe";
  const std::vector<std::string> got = parsed(command_line(program, arguments));
  // The program's own path comes first, so argument i is read back at i + 1. A wrong count must
  // stop the test here, since the loop would index past the end of a shorter result.
  ASSERT_EQ(got.size(), arguments.size() + 1);
  EXPECT_EQ(got[0], utf8_from_wide(program));
  for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(got[i + 1], arguments[i]) << i;
}

}  // namespace
}  // namespace tavix::platform::windows
