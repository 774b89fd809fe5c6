/*
 * Keeps a count per peer under a mutex: take raises it, and the slot it returns lowers it again
 * when destroyed.
 */
#include "shell/loopback/peer_slots.h"

namespace tavix::shell {

PeerSlot::PeerSlot(std::shared_ptr<PeerSlots> slots, std::string peer)
    : slots_(std::move(slots)), peer_(std::move(peer)) {}

PeerSlot::~PeerSlot() {
  // A moved-from slot has a null pointer, so each connection is released only once.
  if (slots_) slots_->release(peer_);
}

std::optional<PeerSlot> PeerSlots::take(const std::string& peer) {
  {
    std::lock_guard lock(mutex_);
    std::size_t& open = open_[peer];
    if (open >= per_peer_) return std::nullopt;
    ++open;
  }
  return std::optional<PeerSlot>(std::in_place, shared_from_this(), peer);
}

void PeerSlots::release(const std::string& peer) {
  std::lock_guard lock(mutex_);
  auto found = open_.find(peer);
  if (found == open_.end()) return;
  if (--found->second == 0) open_.erase(found);
}

}  // namespace tavix::shell
