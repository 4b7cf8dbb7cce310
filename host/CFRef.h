// Holds one reference to a property-list object and releases it when it
// goes: the host owns what Get ClassInfo, ParameterValueStrings and
// ParameterInfo hand it.
#pragma once

#include <utility>

#include "cf/CF.h"

namespace ondulis::host {

template <typename T>
class CFRef {
 public:
  CFRef() = default;
  // Takes over a reference the caller owns.
  explicit CFRef(const T* owned) noexcept : mObj(owned) {}
  ~CFRef() { CFRelease(mObj); }
  CFRef(CFRef&& other) noexcept : mObj(std::exchange(other.mObj, nullptr)) {}
  CFRef& operator=(CFRef&& other) noexcept {
    if (this != &other) {
      CFRelease(mObj);
      mObj = std::exchange(other.mObj, nullptr);
    }
    return *this;
  }
  CFRef(const CFRef&) = delete;
  CFRef& operator=(const CFRef&) = delete;

  const T* Get() const noexcept { return mObj; }
  const T* operator->() const noexcept { return mObj; }
  explicit operator bool() const noexcept { return mObj != nullptr; }

 private:
  const T* mObj = nullptr;
};

}  // namespace ondulis::host
