// How the daemon's transfer states and enqueue replies are read.
#include "download/slskd/transfer_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "download/slskd/transfer_entry.h"

namespace tavix::slskd {
namespace {

using nlohmann::json;

TEST(TransferStateTest, Progress) {
  struct Case {
    // No value stands for an entry that has no state; it is read as still running, like an empty
    // one.
    std::optional<std::string> state;
    TransferProgress progress;
  };
  // Success needs both words, "Completed" and "Succeeded"; either one alone is still running. A
  // failure word is enough by itself, as "Errored" shows. Anything unknown counts as running.
  const Case cases[] = {
      {"Completed, Succeeded", TransferProgress::kSucceeded},
      {"Succeeded, Completed, Errored", TransferProgress::kSucceeded},  // success is tested first
      {"Completed, Errored", TransferProgress::kFailed},
      {"Completed, Cancelled", TransferProgress::kFailed},
      {"Completed, Rejected", TransferProgress::kFailed},
      {"Completed, TimedOut", TransferProgress::kFailed},
      {"Completed, Aborted", TransferProgress::kFailed},
      {"Errored", TransferProgress::kFailed},
      {"Completed", TransferProgress::kRunning},
      {"Succeeded", TransferProgress::kRunning},
      {"completed, succeeded", TransferProgress::kRunning},  // the words are case-sensitive
      {"Completed, errored", TransferProgress::kRunning},
      {"Queued, Remotely", TransferProgress::kRunning},
      {"InProgress", TransferProgress::kRunning},
      {"", TransferProgress::kRunning},
      {std::nullopt, TransferProgress::kRunning},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transfer_progress(c.state), c.progress) << c.state.value_or("<none>");
  }
}

TEST(TransferStateTest, EnqueueReplies) {
  // The C++ escapes here and the JSON escapes in the raw strings below both end up as single
  // backslashes, so the names compare equal after parsing.
  const std::string name = "@@x\\Music\\Song.flac";
  struct Case {
    const char* reply;
    bool failed;
    std::optional<std::string> id;
  };
  // A failed entry may be an object with a filename or a bare string. Replies of another shape
  // give neither a failure nor an id: an id that is the number 7, a "failed" that is an object, an
  // array or null at the top. An entry for another file does not count.
  const Case cases[] = {
      {R"({"enqueued":[{"id":"t1","filename":"@@x\\Music\\Song.flac"}],"failed":[]})", false, "t1"},
      {R"({"enqueued":[],"failed":[{"filename":"@@x\\Music\\Song.flac","size":5}]})", true, {}},
      {R"({"enqueued":[],"failed":["@@x\\Music\\Song.flac"]})", true, {}},
      {R"({"enqueued":[{"id":"t2","filename":"other"}],"failed":["other2"]})", false, {}},
      {R"({"enqueued":[{"filename":"@@x\\Music\\Song.flac","id":7}]})", false, {}},
      {R"({"failed":{"filename":"@@x\\Music\\Song.flac"}})", false, {}},
      {"[]", false, {}},
      {"null", false, {}},
  };
  for (const Case& c : cases) {
    const json reply = json::parse(c.reply);
    EXPECT_EQ(enqueue_failed_for(reply, name), c.failed) << c.reply;
    EXPECT_EQ(enqueued_transfer_id(reply, name), c.id) << c.reply;
  }
}

TEST(TransferStateTest, ATransferIdSkipsAnEarlierTransferOfTheSameFile) {
  const json reply = json::parse(R"({"username":"u","directories":[{"files":[
    {"id":"old","filename":"d\\x.mp3","state":"Completed, Succeeded"},
    {"id":"new","filename":"d\\x.mp3","state":"InProgress"},
    {"id":"new","filename":"d\\y.mp3","state":"Queued, Locally"}]}]})");
  // The search by name stops at the first match, which is the old finished transfer.
  EXPECT_EQ(transfer_entry_state(*find_transfer_entry(reply, "d\\x.mp3")), "Completed, Succeeded");
  // Both name and id have to match: "new" also belongs to d\y.mp3, whose state is "Queued,
  // Locally".
  EXPECT_EQ(transfer_entry_state(*find_transfer_entry_by_id(reply, "d\\x.mp3", "new")),
            "InProgress");
  // An unknown id gives a null pointer and does not fall back to an entry with the same name.
  EXPECT_EQ(find_transfer_entry_by_id(reply, "d\\x.mp3", "gone"), nullptr);
}

}  // namespace
}  // namespace tavix::slskd
