#pragma once

#include <memory>
#include <utility>

namespace tavix {

// A move-only `void()` callable, for completion handlers that cannot be copied.
class UniqueCallback {
 public:
  UniqueCallback() = default;
  template <class F>
  explicit UniqueCallback(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}

  explicit operator bool() const { return impl_ != nullptr; }
  void operator()() { impl_->call(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void call() = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F f) : f(std::move(f)) {}
    void call() override { f(); }
    F f;
  };
  std::unique_ptr<Base> impl_;
};

}  // namespace tavix
