#pragma once

#include <objbase.h>

namespace tavix::platform::windows {

// COM for this thread while it lives: a thread that already has it keeps its own apartment.
class ComSession {
 public:
  ComSession() {
    const HRESULT result =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // S_FALSE also counts: every successful call is balanced by one CoUninitialize.
    initialized_ = SUCCEEDED(result);
  }
  ComSession(const ComSession&) = delete;
  ComSession& operator=(const ComSession&) = delete;
  ~ComSession() {
    if (initialized_) ::CoUninitialize();
  }

 private:
  bool initialized_ = false;
};

// Holds one reference to a COM object and releases it when dropped.
template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (object_ != nullptr) object_->Release();
  }
  Interface* operator->() const { return object_; }
  Interface* get() const { return object_; }
  // Where a call that hands out a reference puts it.
  Interface** out() { return &object_; }
  void** out_void() { return reinterpret_cast<void**>(&object_); }

 private:
  Interface* object_ = nullptr;
};

}  // namespace tavix::platform::windows
