// The library upload against tools/dev-service: the body it receives and the refusal text.
#include "library/upload_library.h"

#include <gtest/gtest.h>

#include "account/account_state.h"
#include "account/session.h"
#include "account/web_service.h"
#include "audio_files.h"
#include "lib/runtime/runtime.h"
#include "platform/path_text.h"
#include "serato/track_paths.h"
#include "support/dev_service.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix::library {
namespace {

namespace fs = std::filesystem;

class UploadLibraryTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion here keeps the test body from running, so the tests can rely on a
  // started service.
  void SetUp() override {
    if (const char* missing = testing::linux_children_missing()) GTEST_SKIP() << missing;
    ASSERT_TRUE(service_.started()) << service_.failure();
  }

  // A signed-in account: the service's fresh access token, cached as a sign-in leaves it.
  void sign_in() {
    const std::string token = service_.new_session()["accessToken"];
    // The lambda captures nothing and takes its data as parameters, because a coroutine keeps its
    // parameters in its own frame while captures stay in the lambda object. The account may be a
    // reference since block_on returns only after the coroutine has ended.
    runtime_.block_on(
        [](account::AccountState& account, std::string token) -> asio::awaitable<void> {
          // The session is changed only while its lock is held.
          auto session = co_await account.session.lock();
          session->token =
              account::CachedAccessToken{token, account.now() + account::kAccessTokenLifetime};
        }(*account_, token));
  }

  Status upload(const std::vector<CrateTracks>& crates) {
    const auto track_paths = serato::TrackPaths::for_serato_folder(dir_.path());
    return runtime_.block_on(upload_library(web_, *account_, crates, track_paths));
  }

  // Replaces each occurrence of the temporary folder with a fixed mark, so that the golden file
  // does not depend on where a run put its files. The search resumes at the replaced spot, and the
  // mark is shorter text that does not contain the folder's path, so the loop ends.
  std::string masked(std::string text) const {
    const std::string root = platform::path_to_utf8(dir_.path());
    for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
      text.replace(at, root.size(), "<ROOT>");
    }
    return text;
  }

  testing::TempDir dir_;
  testing::DevService service_;
  Runtime runtime_;
  // Built from the runtime and the service's address, so it must stay declared after both: members
  // are initialised in declaration order.
  const account::WebService web_{runtime_, service_.base_url()};
  std::shared_ptr<account::AccountState> account_ = account::new_account_state();
};

TEST_F(UploadLibraryTest, TheServiceReceivesTheGoldenBody) {
  const fs::path tagged = dir_.path() / "House" / "Tagged.mp3";
  testing::write_silent_mp3(tagged);
  // Accents and an emoji make the golden comparison cover text outside ASCII.
  testing::tag_mp3(tagged, testing::Mp3Tags{"Noite", nullptr, nullptr, "DJ Ação", "Álbum 🎧"});
  const fs::path plain = dir_.path() / "House" / "Plain.wav";
  testing::write_silent_wav(plain);
  testing::write_file(dir_.path() / "House" / "broken.avi", "not audio");

  // One tagged file, one without tags, one that is not audio and one that was never written, so
  // the golden body covers each kind of track in one crate.
  const std::vector<std::string> house = {
      platform::path_to_utf8(tagged), platform::path_to_utf8(plain),
      platform::path_to_utf8(dir_.path() / "House" / "broken.avi"),
      platform::path_to_utf8(dir_.path() / "House" / "gone.mp3")};
  // The tagged file is in both crates, which differ in their source path.
  const std::vector<std::string> mix = {platform::path_to_utf8(tagged)};
  const std::vector<std::string> house_path = {"House"};
  const std::vector<std::string> mix_path = {"Sets", "Mix"};
  sign_in();
  Status sent = upload({{house, house_path}, {mix, mix_path}});
  ASSERT_TRUE(sent.ok()) << sent.error();

  const auto requests = service_.requests_to("/library/tracks");
  // Both crates have to arrive in a single request, not one per crate.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "PUT");
  const nlohmann::ordered_json library = service_.state()["library"];
  const std::string received = masked(nlohmann::ordered_json{{"tracks", library}}.dump(2));
  const fs::path golden = fs::path(TAVIX_LIBRARY_GOLDEN_DIR) / "upload_body.json";
  // With the variable set, the golden file is rewritten first and the comparison below then reads
  // back what was just written.
  if (std::getenv("TAVIX_UPDATE_GOLDEN") != nullptr) testing::write_file(golden, received + "\n");
  EXPECT_EQ(received + "\n", testing::read_file(golden))
      << "rerun with TAVIX_UPDATE_GOLDEN=1 to rewrite the golden body";
}

TEST_F(UploadLibraryTest, ARefusalNamesTheStatus) {
  sign_in();
  // The rule's path carries the "/api" prefix, unlike the path given to requests_to in the test
  // above.
  service_.add_rule({{"method", "PUT"}, {"path", "/api/library/tracks"}, {"status", 500}});
  // An upload without crates still sends its request, which is why the refusal can be seen with an
  // empty list.
  Status sent = upload({});
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), "O servidor recusou o envio da biblioteca (500 Internal Server Error).");
}

}  // namespace
}  // namespace tavix::library
