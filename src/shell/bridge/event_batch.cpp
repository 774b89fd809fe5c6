#include "shell/bridge/event_batch.h"

namespace tavix::shell {

bool EventBatch::add(const std::string& page, std::string script) {
  std::lock_guard lock(mutex_);
  pending_.push_back(Pending{page, std::move(script)});
  return pending_.size() == 1;
}

std::string EventBatch::take(const std::string& page) {
  std::vector<Pending> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(pending_);
  }
  std::string script;
  for (const Pending& event : taken) {
    if (event.page != page) continue;  // queued for a page that has gone
    script += event.script;
    script += ';';
  }
  return script;
}

}  // namespace tavix::shell
