// Windows error codes in the system's own words.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/os_error.h"

namespace tavix::platform {
namespace {

TEST(WindowsErrorTextTest, AKnownCodeIsTheSystemsMessageWithItsNumberOnOneLine) {
  struct Case {
    unsigned long code;
    const char* number;
  };
  for (const Case& known : {Case{ERROR_FILE_NOT_FOUND, "2"}, Case{ERROR_ACCESS_DENIED, "5"},
                            Case{static_cast<unsigned long>(E_NOTIMPL), "2147500033"}}) {
    const std::string text = os_error_text(known.code);
    const std::string suffix = std::string(" (os error ") + known.number + ")";
    ASSERT_GT(text.size(), suffix.size()) << text;
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    // The system ends its messages with a line break, which must not reach ours.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.substr(0, text.size() - suffix.size()), "unknown error") << known.code;
  }
}

}  // namespace
}  // namespace tavix::platform
