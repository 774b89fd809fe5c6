// The platform's URL opener, with $BROWSER pointing at a stand-in.
#include "platform/url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/path_text.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix::platform {
namespace {

class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_path_ = std::getenv("PATH"); }
  void TearDown() override {
    tavix::testing::unset_env("BROWSER");
    tavix::testing::set_env("PATH", saved_path_);
  }
  testing::TempDir dir_;
  std::string saved_path_;
};

TEST_F(UrlOpenerTest, TheUrlReachesTheBrowserAsOneUninterpretedArgument) {
  const auto browser = dir_.path() / "browser";
  const auto out = dir_.path() / "argv";
  // The script writes its argument count and first argument to a .tmp file and then renames it.
  // The awaited file thus appears complete, and the loop below cannot read it half written.
  testing::write_file(browser, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" +
                                   platform::path_to_utf8(out) + ".tmp\" && mv \"" +
                                   platform::path_to_utf8(out) + ".tmp\" \"" +
                                   platform::path_to_utf8(out) + "\"\n");
  // Without the execute bit the system would refuse to start the script.
  chmod(browser.c_str(), 0700);
  tavix::testing::set_env("BROWSER", browser);
  // A shell would split this text at the space, the & and the semicolon, and would run the touch.
  // Passed on as a single argument, it makes the script write "1|" followed by the same text.
  const std::string url = "https://x.example/a?b=1&c=$(touch pwned);d='e' f";
  ASSERT_TRUE(open_url_in_default_handler(url).ok());
  // The browser may still be running when the call returns, so wait for its file for about two
  // seconds at most (200 times 10 ms).
  for (int tries = 0; tries < 200 && !std::filesystem::exists(out); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::read_file(out), "1|" + url);
  // The touch would have left this file in the working directory.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(UrlOpenerTest, AMissingBrowserIsTheSystemsError) {
  tavix::testing::set_env("BROWSER", dir_.path() / "no-such-browser");
  const Status opened = open_url_in_default_handler("https://x.example/");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "No such file or directory (os error 2)");
}

// As root (a container, sudo) Debian's browsers refuse to start and xdg-open ends with 4: the
// text must say what to do, not only the code.
TEST_F(UrlOpenerTest, AFailedXdgOpenSaysWhatToDo) {
  const auto xdg_open = dir_.path() / "xdg-open";
  testing::write_file(xdg_open, "#!/bin/sh\nexit 4\n");
  chmod(xdg_open.c_str(), 0700);
  // With BROWSER unset the opener turns to xdg-open.
  tavix::testing::unset_env("BROWSER");
  // The test's folder comes first, so its xdg-open hides an installed one, while other programs
  // are still found through the old PATH.
  tavix::testing::set_env("PATH", platform::path_to_utf8(dir_.path()) + ":" + saved_path_);
  const Status opened = open_url_in_default_handler("https://x.example/");
  ASSERT_FALSE(opened.ok());
  // The tests may run as root or not, so the expected advice follows the effective user, as it
  // does in the opener.
  EXPECT_EQ(opened.error(), xdg_open_failure_text(4, geteuid() == 0));
  EXPECT_NE(opened.error().find(geteuid() == 0 ? "usuário comum" : "BROWSER"), std::string::npos)
      << opened.error();
}

TEST(XdgOpenFailureText, NamesTheCodeAndTheWayOut) {
  const std::string as_root =
      ". O navegador não abre para o usuário root: execute o Tavix como um usuário comum, sem "
      "sudo.";
  const std::string no_browser =
      ". Defina um navegador padrão (xdg-settings set default-web-browser) ou aponte a variável "
      "BROWSER para o programa do navegador.";
  // Codes 3 and 4 both get advice, and the user decides which: root is told to use a common
  // account, others to set a browser. Code 1 gets the bare number.
  const struct {
    int code;
    bool root;
    std::string text;
  } cases[] = {
      {4, true, "xdg-open terminou com o código 4" + as_root},
      {3, true, "xdg-open terminou com o código 3" + as_root},
      {4, false, "xdg-open terminou com o código 4" + no_browser},
      {3, false, "xdg-open terminou com o código 3" + no_browser},
      // A wrong call of ours is not the user's to mend.
      {1, false, "xdg-open terminou com o código 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xdg_open_failure_text(c.code, c.root), c.text) << c.code << " " << c.root;
  }
}

}  // namespace
}  // namespace tavix::platform
