// A loadable module built like a plug-in (framework linked in statically,
// its symbols hidden), used to check what the process shares with it.
#include "cf/CF.h"
#include "iplug/RunLoop.h"

extern "C" {

__attribute__((visibility("default"))) void* ProbeRunLoop() { return &iplug::MainRunLoop::Get(); }

__attribute__((visibility("default"))) iplug::Timer* ProbeMakeTimer(int* ticks) {
  return iplug::Timer::Create([ticks](iplug::Timer&) { ++*ticks; }, 20).release();
}

__attribute__((visibility("default"))) void ProbeDestroyTimer(iplug::Timer* timer) { delete timer; }

// A dictionary holding a string, for the caller to release.
__attribute__((visibility("default"))) CFDictionaryRef ProbeMakeDictionary() {
  cf::Dictionary* d = cf::Dictionary::Create();
  CFStringRef s = cf::String::Create("from the module");
  d->Set("name", s);
  CFRelease(s);
  return d;
}
}
