// A small reference-counted object model in the role of CoreFoundation's
// property-list types: dictionary, number (SInt32), string, data, array and
// URL. Implemented in the shared runtime library, so an object made by a
// plug-in module and released by the host is destroyed by the runtime.
// Retain and release are atomic; an object's contents are not synchronised
// and are used on one thread at a time (the host's main thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cf {

enum class TypeID { kDictionary = 1, kNumber, kString, kData, kArray, kURL };

class Object {
 public:
  virtual ~Object();
  virtual TypeID GetTypeID() const noexcept = 0;
  void Retain() const noexcept { mRefs.fetch_add(1, std::memory_order_relaxed); }
  // Destroys the object when the last reference goes.
  void Release() const noexcept;
  int RetainCount() const noexcept { return mRefs.load(std::memory_order_relaxed); }

 protected:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

 private:
  mutable std::atomic<int> mRefs{1};
};

// The object as T when it is one, else null.
template <typename T>
const T* As(const Object* obj) noexcept {
  return obj && obj->GetTypeID() == T::kTypeID ? static_cast<const T*>(obj) : nullptr;
}

class Number final : public Object {
 public:
  static constexpr TypeID kTypeID = TypeID::kNumber;
  static Number* Create(int32_t value);
  TypeID GetTypeID() const noexcept override { return kTypeID; }
  int32_t GetSInt32() const noexcept { return mValue; }

 private:
  explicit Number(int32_t value) : mValue(value) {}
  int32_t mValue;
};

class String final : public Object {
 public:
  static constexpr TypeID kTypeID = TypeID::kString;
  static String* Create(const char* utf8);
  TypeID GetTypeID() const noexcept override { return kTypeID; }
  const char* CStr() const noexcept { return mText.c_str(); }
  const std::string& Str() const noexcept { return mText; }

 private:
  explicit String(const char* utf8) : mText(utf8 ? utf8 : "") {}
  std::string mText;
};

class Data final : public Object {
 public:
  static constexpr TypeID kTypeID = TypeID::kData;
  // Copies the bytes.
  static Data* Create(const void* bytes, int length);
  TypeID GetTypeID() const noexcept override { return kTypeID; }
  const uint8_t* Bytes() const noexcept { return mBytes.data(); }
  int Length() const noexcept { return static_cast<int>(mBytes.size()); }

 private:
  Data(const void* bytes, int length);
  std::vector<uint8_t> mBytes;
};

class URL final : public Object {
 public:
  static constexpr TypeID kTypeID = TypeID::kURL;
  static URL* CreateWithPath(const char* path);
  TypeID GetTypeID() const noexcept override { return kTypeID; }
  const char* Path() const noexcept { return mPath.c_str(); }

 private:
  explicit URL(const char* path) : mPath(path ? path : "") {}
  std::string mPath;
};

// Holds a reference to each value.
class Array final : public Object {
 public:
  static constexpr TypeID kTypeID = TypeID::kArray;
  static Array* Create();
  ~Array() override;
  TypeID GetTypeID() const noexcept override { return kTypeID; }
  void Append(const Object* value);
  int Count() const noexcept { return static_cast<int>(mValues.size()); }
  // Borrowed; null when idx is out of range.
  const Object* At(int idx) const noexcept;

 private:
  Array() = default;
  std::vector<const Object*> mValues;
};

// String keys, one value per key, each value held by a reference.
class Dictionary final : public Object {
 public:
  static constexpr TypeID kTypeID = TypeID::kDictionary;
  static Dictionary* Create();
  ~Dictionary() override;
  TypeID GetTypeID() const noexcept override { return kTypeID; }
  // Replaces an earlier value of the key.
  void Set(const char* key, const Object* value);
  void Remove(const char* key);
  // Borrowed; null when the key is missing.
  const Object* Get(const char* key) const noexcept;
  template <typename T>
  const T* GetAs(const char* key) const noexcept { return As<T>(Get(key)); }
  int Count() const noexcept { return static_cast<int>(mEntries.size()); }

 private:
  Dictionary() = default;
  std::vector<std::pair<std::string, const Object*>> mEntries;
};

}  // namespace cf

// The reference names the Audio Unit interface uses.
using CFTypeRef = const cf::Object*;
using CFStringRef = const cf::String*;
using CFNumberRef = const cf::Number*;
using CFDataRef = const cf::Data*;
using CFArrayRef = const cf::Array*;
using CFURLRef = const cf::URL*;
using CFDictionaryRef = const cf::Dictionary*;
using CFPropertyListRef = CFTypeRef;

inline CFTypeRef CFRetain(CFTypeRef obj) noexcept {
  if (obj) obj->Retain();
  return obj;
}
inline void CFRelease(CFTypeRef obj) noexcept {
  if (obj) obj->Release();
}
