// The property-list objects. Their code lives here, in the shared runtime,
// so whichever module releases the last reference runs the same destructor.
#include "cf/CF.h"

#include <algorithm>
#include <cstring>

namespace cf {

// Reference-counted values and two containers that share them. A container retains each object it
// takes in and releases it when the entry is replaced or removed, or the container dies. Lookups
// return the stored pointer without retaining it.
Object::~Object() = default;

void Object::Release() const noexcept {
  // fetch_sub returns the count before the drop, so only the caller going from 1 to 0 deletes.
  if (mRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Number* Number::Create(int32_t value) { return new Number(value); }
String* String::Create(const char* utf8) { return new String(utf8); }
URL* URL::CreateWithPath(const char* path) { return new URL(path); }

Data::Data(const void* bytes, int length) {
  if (bytes && length > 0) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    mBytes.assign(p, p + length);
  }
}
Data* Data::Create(const void* bytes, int length) { return new Data(bytes, length); }

Array* Array::Create() { return new Array(); }
Array::~Array() {
  for (const Object* v : mValues) v->Release();
}
void Array::Append(const Object* value) {
  if (!value) return;
  // Growing first lets a failed allocation throw before the retain, so no reference leaks.
  mValues.reserve(mValues.size() + 1);
  value->Retain();
  mValues.push_back(value);
}
const Object* Array::At(int idx) const noexcept {
  return idx >= 0 && idx < Count() ? mValues[static_cast<size_t>(idx)] : nullptr;
}

Dictionary* Dictionary::Create() { return new Dictionary(); }
Dictionary::~Dictionary() {
  for (auto& e : mEntries) e.second->Release();
}
void Dictionary::Set(const char* key, const Object* value) {
  if (!key || !value) return;
  // Retaining before the old value's release keeps an object alive when it is set again under its
  // own key.
  value->Retain();
  for (auto& e : mEntries) {
    if (e.first == key) {
      e.second->Release();
      e.second = value;
      return;
    }
  }
  try {
    mEntries.emplace_back(key, value);
  } catch (...) {
    // The entry was not stored, so the reference taken above is given back.
    value->Release();
    throw;
  }
}
void Dictionary::Remove(const char* key) {
  if (!key) return;
  auto it = std::find_if(mEntries.begin(), mEntries.end(), [key](const auto& e) { return e.first == key; });
  if (it == mEntries.end()) return;
  it->second->Release();
  mEntries.erase(it);
}
const Object* Dictionary::Get(const char* key) const noexcept {
  if (!key) return nullptr;
  for (const auto& e : mEntries)
    if (e.first == key) return e.second;
  return nullptr;
}

}  // namespace cf
