// The process's list of view-factory classes, one per name, counted: a
// module registers its class for each live instance and the entry goes with
// the last one, before the module can be unloaded.
#include <map>
#include <mutex>
#include <string>

#include "au/AUCocoaView.h"

namespace iplug {

namespace {

struct ViewClass {
  AUViewFactoryFunc mFactory = nullptr;
  int mCount = 0;
};

std::mutex& ClassesMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, ViewClass, std::less<>>& Classes() {
  static std::map<std::string, ViewClass, std::less<>> classes;
  return classes;
}

}  // namespace

void RegisterAUViewClass(const char* className, AUViewFactoryFunc factory) {
  if (!className || !*className || !factory) return;
  std::lock_guard<std::mutex> lock(ClassesMutex());
  ViewClass& entry = Classes()[className];
  entry.mFactory = factory;
  ++entry.mCount;
}

void UnregisterAUViewClass(const char* className) {
  if (!className) return;
  std::lock_guard<std::mutex> lock(ClassesMutex());
  auto it = Classes().find(std::string_view(className));
  if (it != Classes().end() && --it->second.mCount <= 0) Classes().erase(it);
}

AUViewFactoryFunc FindAUViewClass(const char* className) {
  if (!className) return nullptr;
  std::lock_guard<std::mutex> lock(ClassesMutex());
  auto it = Classes().find(std::string_view(className));
  return it == Classes().end() ? nullptr : it->second.mFactory;
}

}  // namespace iplug
