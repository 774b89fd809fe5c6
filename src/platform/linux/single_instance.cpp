#include "platform/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

namespace tavix::platform {

namespace {

// The claim is a name in the abstract socket namespace: binding it is exclusive, and it is
// gone the moment its process ends, so a killed copy leaves nothing behind.
struct AbstractAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

AbstractAddress address_for(std::string_view data_folder) {
  const std::string name = instance_name(data_folder) + "-" + std::to_string(::getuid());
  AbstractAddress result;
  result.address.sun_family = AF_UNIX;
  const std::size_t size = std::min(name.size(), sizeof result.address.sun_path - 1);
  std::memcpy(result.address.sun_path + 1, name.data(), size);
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return result;
}

bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == ::getuid();
}

enum class Knock { kDelivered, kForeignOwner, kNoOwner };

Knock knock(const AbstractAddress& address) {
  // The owner may have bound its name a moment before it listens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (true) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Knock::kNoOwner;
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0;
    const Knock outcome = !connected              ? Knock::kNoOwner
                          : peer_is_this_user(fd) ? Knock::kDelivered
                                                  : Knock::kForeignOwner;
    ::close(fd);
    if (outcome != Knock::kNoOwner || std::chrono::steady_clock::now() >= deadline) {
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

struct InstanceClaim::Owner {
  int listener = -1;
  std::function<void()> on_knock;
  std::thread waiter;

  void wait_for_knocks() {
    while (true) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down by the destructor
      }
      // Only this user's starts bring the window forward.
      const bool ours = peer_is_this_user(fd);
      ::close(fd);
      if (ours) on_knock();
    }
  }

  ~Owner() {
    ::shutdown(listener, SHUT_RDWR);  // wakes the accept
    if (waiter.joinable()) waiter.join();
    ::close(listener);
  }
};

InstanceClaim::InstanceClaim() = default;
InstanceClaim::InstanceClaim(std::unique_ptr<Owner> owner) : owner_(std::move(owner)) {}
InstanceClaim::InstanceClaim(InstanceClaim&&) noexcept = default;
InstanceClaim& InstanceClaim::operator=(InstanceClaim&&) noexcept = default;
InstanceClaim::~InstanceClaim() = default;

std::optional<InstanceClaim> claim_single_instance(std::string_view data_folder,
                                                   std::function<void()> on_knock) {
  const AbstractAddress address = address_for(data_folder);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return InstanceClaim();
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
    const int error = errno;
    ::close(fd);
    if (error != EADDRINUSE) return InstanceClaim();
    if (knock(address) == Knock::kDelivered) return std::nullopt;
    // Held by another user's program, or by a copy that ended meanwhile: run unguarded.
    return InstanceClaim();
  }
  if (::listen(fd, 8) != 0) {
    ::close(fd);
    return InstanceClaim();
  }
  auto owner = std::make_unique<InstanceClaim::Owner>();
  owner->listener = fd;
  owner->on_knock = std::move(on_knock);
  owner->waiter = std::thread([state = owner.get()] { state->wait_for_knocks(); });
  return InstanceClaim(std::move(owner));
}

}  // namespace tavix::platform
