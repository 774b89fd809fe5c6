/*
 * Collects event scripts under a lock and hands them out joined together. Only a take empties the
 * batch, after which the next add reports true again.
 */
#include "shell/bridge/event_batch.h"

namespace tavix::shell {

bool EventBatch::add(const std::string& page, std::string script) {
  std::lock_guard lock(mutex_);
  pending_.push_back(Pending{page, std::move(script)});
  return pending_.size() == 1;
}

std::vector<std::string> EventBatch::take(const std::string& page, std::size_t most_per_script) {
  std::vector<Pending> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(pending_);
  }
  std::vector<std::string> scripts;
  std::size_t in_last = 0;
  for (const Pending& event : taken) {
    if (event.page != page) continue;  // queued for a page that has gone
    // With at most 2 events per script, 5 events become scripts of 2, 2 and 1.
    if (scripts.empty() || in_last == most_per_script) {
      scripts.emplace_back();
      in_last = 0;
    }
    scripts.back() += event.script;
    scripts.back() += ';';
    ++in_last;
  }
  return scripts;
}

}  // namespace tavix::shell
