#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tavix::shell {

class PeerSlots;

// One open connection of a peer address, counted until it is dropped.
class PeerSlot {
 public:
  PeerSlot(std::shared_ptr<PeerSlots> slots, std::string peer);
  ~PeerSlot();
  PeerSlot(PeerSlot&&) noexcept = default;
  PeerSlot& operator=(PeerSlot&&) = delete;
  PeerSlot(const PeerSlot&) = delete;
  PeerSlot& operator=(const PeerSlot&) = delete;

 private:
  std::shared_ptr<PeerSlots> slots_;
  std::string peer_;
};

// Counts the open connections of each peer address, so one peer cannot hold them all.
class PeerSlots : public std::enable_shared_from_this<PeerSlots> {
 public:
  explicit PeerSlots(std::size_t per_peer) : per_peer_(per_peer) {}

  // A slot for one more connection of `peer`, or none when it holds its share already.
  std::optional<PeerSlot> take(const std::string& peer);

 private:
  friend class PeerSlot;
  void release(const std::string& peer);

  const std::size_t per_peer_;
  std::mutex mutex_;
  std::map<std::string, std::size_t> open_;
};

}  // namespace tavix::shell
