// The platform's URL opener, with $BROWSER pointing at a stand-in.
#include "platform/url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix::platform {
namespace {

class UrlOpenerTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("BROWSER"); }
  testing::TempDir dir_;
};

TEST_F(UrlOpenerTest, TheUrlReachesTheBrowserAsOneUninterpretedArgument) {
  const auto browser = dir_.path() / "browser";
  const auto out = dir_.path() / "argv";
  testing::write_file(browser, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + out.string() +
                                   ".tmp\" && mv \"" + out.string() + ".tmp\" \"" + out.string() +
                                   "\"\n");
  chmod(browser.c_str(), 0700);
  setenv("BROWSER", browser.c_str(), 1);
  const std::string url = "https://x.example/a?b=1&c=$(touch pwned);d='e' f";
  ASSERT_TRUE(open_url_in_default_handler(url).ok());
  for (int tries = 0; tries < 200 && !std::filesystem::exists(out); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::read_file(out), "1|" + url);
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(UrlOpenerTest, AMissingBrowserIsTheSystemsError) {
  setenv("BROWSER", (dir_.path() / "no-such-browser").c_str(), 1);
  const Status opened = open_url_in_default_handler("https://x.example/");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tavix::platform
