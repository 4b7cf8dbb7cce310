// What must be one per process: a module loaded like a plug-in shares the
// host's run loop and property-list objects. Plus the small value types.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include "cf/CF.h"
#include "iplug/RunLoop.h"
#include "wdl/typedbuf.h"
#include "wdl/wdlstring.h"

namespace {

TEST(SharedRuntime, ALoadedModuleUsesTheHostsRunLoopAndObjects) {
  void* module = dlopen(PROBE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto runLoop = reinterpret_cast<void* (*)()>(dlsym(module, "ProbeRunLoop"));
  auto makeTimer = reinterpret_cast<iplug::Timer* (*)(int*)>(dlsym(module, "ProbeMakeTimer"));
  auto destroyTimer = reinterpret_cast<void (*)(iplug::Timer*)>(dlsym(module, "ProbeDestroyTimer"));
  auto makeDict = reinterpret_cast<CFDictionaryRef (*)()>(dlsym(module, "ProbeMakeDictionary"));
  ASSERT_TRUE(runLoop && makeTimer && destroyTimer && makeDict);

  EXPECT_EQ(runLoop(), &iplug::MainRunLoop::Get());
  int ticks = 0;
  iplug::Timer* timer = makeTimer(&ticks);
  iplug::MainRunLoop::Get().Advance(40);  // pumped by the host
  EXPECT_EQ(ticks, 2);
  destroyTimer(timer);

  CFDictionaryRef d = makeDict();
  const cf::String* name = d->GetAs<cf::String>("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Str(), "from the module");
  CFRelease(d);  // released by the host, destroyed by the runtime
  dlclose(module);
}

TEST(SharedRuntime, TheTestsRunOnTheMainThread) { EXPECT_TRUE(iplug::IsMainThread()); }

TEST(WDLString, DeepCopiesAndNeverNull) {
  WDL_String a("label");
  WDL_String b = a;
  a.Set("other");
  EXPECT_STREQ(b.Get(), "label");
  a.Set(nullptr);
  ASSERT_NE(a.Get(), nullptr);
  EXPECT_STREQ(a.Get(), "");
  EXPECT_EQ(a.GetLength(), 0);
  a.SetFormatted(4, "%d", 123456);
  EXPECT_STREQ(a.Get(), "1234");
  a.Append("!");
  EXPECT_STREQ(a.Get(), "1234!");
}

TEST(WDLTypedBuf, ResizeKeepsEntriesAndFailsWithoutChange) {
  WDL_TypedBuf<int> buf(64);
  ASSERT_NE(buf.Resize(3), nullptr);
  for (int i = 0; i < 3; ++i) buf.Get()[i] = 10 + i;
  ASSERT_NE(buf.Resize(1000), nullptr);
  EXPECT_EQ(buf.GetSize(), 1000);
  EXPECT_EQ(buf.Get()[2], 12);
  EXPECT_EQ(buf.Resize(0x7fffffff), nullptr);  // more bytes than an int can count
  EXPECT_EQ(buf.Resize(-1), nullptr);
  EXPECT_EQ(buf.GetSize(), 1000);
  EXPECT_EQ(buf.Get()[0], 10);
}

}  // namespace
