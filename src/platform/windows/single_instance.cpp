#include "platform/single_instance.h"

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

namespace tavix::platform {

using windows::UniqueHandle;

// The claim is a named mutex in this session's namespace: it exists while a copy holds a handle
// to it, and the system closes that handle however the copy ends. A later start knocks by
// releasing the owner's named semaphore once, so knocks close together are each counted.
struct InstanceClaim::Owner {
  UniqueHandle mutex;
  UniqueHandle knock;
  UniqueHandle stop = UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::function<void()> on_knock;
  std::thread waiter;

  void wait_for_knocks() {
    const HANDLE handles[] = {stop.get(), knock.get()};
    while (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      on_knock();
    }
  }

  ~Owner() {
    if (stop.is_open()) ::SetEvent(stop.get());
    if (waiter.joinable()) waiter.join();
  }
};

InstanceClaim::InstanceClaim() = default;
InstanceClaim::InstanceClaim(std::unique_ptr<Owner> owner) : owner_(std::move(owner)) {}
InstanceClaim::InstanceClaim(InstanceClaim&&) noexcept = default;
InstanceClaim& InstanceClaim::operator=(InstanceClaim&&) noexcept = default;
InstanceClaim::~InstanceClaim() = default;

namespace {

bool knock(const std::wstring& knock_name) {
  // The owner may have made its mutex a moment before its semaphore.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (true) {
    UniqueHandle knocks(::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, knock_name.c_str()));
    if (knocks.is_open()) return ::ReleaseSemaphore(knocks.get(), 1, nullptr) != 0;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

std::optional<InstanceClaim> claim_single_instance(std::string_view data_folder,
                                                   std::function<void()> on_knock) {
  const std::wstring name = windows::wide_from_utf8("Local\\" + instance_name(data_folder));
  const std::wstring knock_name = name + L"-knock";
  UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex.is_open()) return InstanceClaim();
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    if (knock(knock_name)) return std::nullopt;
    return InstanceClaim();  // an owner that never answers: run unguarded
  }
  auto owner = std::make_unique<InstanceClaim::Owner>();
  owner->mutex = std::move(mutex);
  owner->knock = UniqueHandle(::CreateSemaphoreW(nullptr, 0, LONG_MAX, knock_name.c_str()));
  if (!owner->knock.is_open() || !owner->stop.is_open()) return InstanceClaim(std::move(owner));
  owner->on_knock = std::move(on_knock);
  owner->waiter = std::thread([state = owner.get()] { state->wait_for_knocks(); });
  return InstanceClaim(std::move(owner));
}

}  // namespace tavix::platform
