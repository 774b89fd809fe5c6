#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tavix::shell {

// Event scripts waiting for the next pass of the UI thread's loop, so that a burst of events
// costs the page a few script calls instead of one each. Filled from any thread.
class EventBatch {
 public:
  // Queues one event script for `page`; true when the batch was empty, so the caller must
  // schedule a flush.
  bool add(const std::string& page, std::string script);
  // Everything queued, keeping only the events of `page`, in scripts of at most
  // `most_per_script` events each, in order.
  std::vector<std::string> take(const std::string& page, std::size_t most_per_script);

 private:
  struct Pending {
    std::string page;
    std::string script;
  };
  // Guards the queued scripts.
  std::mutex mutex_;
  std::vector<Pending> pending_;
};

}  // namespace tavix::shell
