// Start-up as a host sees it: loading the plug-in module and opening one
// instance through its exported factory (then closing it and unloading the
// module, so that every iteration starts from nothing), and opening the
// editor's view with its fonts through the Cocoa-view property and the view
// class the module registers (then closing it), each beside a bare dlopen
// and dlclose of the same module.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Figures.h"
#include "au/AUCocoaView.h"
#include "au/AUTypes.h"
#include "cf/CF.h"
#include "plugin/Identity.h"

namespace {

const char* const kModule = ONDULIS_MODULE_PATH;
constexpr AudioComponentDescription kDescription{static_cast<OSType>(ondulis::kComponentType),
                                                 static_cast<OSType>(ondulis::kSubtype),
                                                 static_cast<OSType>(ondulis::kManufacturer), 0, 0};

void* Load() {
  void* module = dlopen(kModule, RTLD_NOW | RTLD_LOCAL);
  if (!module) std::fprintf(stderr, "cannot load %s: %s\n", kModule, dlerror());
  return module;
}

// Opens one instance through the factory, closes it. False on any refusal.
bool OpenAndClose(void* module) {
  auto factory = reinterpret_cast<AudioComponentFactoryFunction>(dlsym(module, ondulis::kFactoryName));
  if (!factory) return false;
  void* block = factory(&kDescription);
  if (!block) return false;
  auto* iface = static_cast<AudioComponentPlugInInterface*>(block);
  ComponentInstanceRecord record{};
  if (iface->Open(block, reinterpret_cast<AudioComponentInstance>(&record)) != noErr) return false;
  return iface->Close(block) == noErr;
}

// The floor times a real load only if dlclose really unloads the module.
bool UnloadsOnClose() {
  void* module = Load();
  if (!module || !OpenAndClose(module)) return false;
  dlclose(module);
  return dlopen(kModule, RTLD_NOW | RTLD_NOLOAD) == nullptr;
}

void BM_Dlopen(benchmark::State& state) {
  for (auto _ : state) {
    void* module = Load();
    benchmark::DoNotOptimize(module);
    dlclose(module);
  }
}

void BM_OpenInstance(benchmark::State& state) {
  for (auto _ : state) {
    void* module = Load();
    if (!OpenAndClose(module)) state.SkipWithError("the plug-in refused to open");
    dlclose(module);
  }
}

// One open instance whose editor view the benchmark opens and closes.
class EditorHost {
 public:
  EditorHost() : mModule(Load()) {
    if (!mModule) return;
    auto factory = reinterpret_cast<AudioComponentFactoryFunction>(dlsym(mModule, ondulis::kFactoryName));
    mBlock = factory ? factory(&kDescription) : nullptr;
    if (!mBlock) return;
    mInterface = static_cast<AudioComponentPlugInInterface*>(mBlock);
    if (mInterface->Open(mBlock, reinterpret_cast<AudioComponentInstance>(&mRecord)) != noErr) {
      mBlock = nullptr;
      return;
    }
    auto getProperty = reinterpret_cast<AudioUnitGetPropertyProc>(mInterface->Lookup(kAudioUnitGetPropertySelect));
    AudioUnitCocoaViewInfo info{};
    UInt32 size = sizeof(info);
    if (!getProperty ||
        getProperty(mBlock, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size) != noErr)
      return;
    if (info.mCocoaAUViewClass[0]) mViewFactory = iplug::FindAUViewClass(info.mCocoaAUViewClass[0]->CStr());
    CFRelease(info.mCocoaAUViewBundleLocation);
    CFRelease(info.mCocoaAUViewClass[0]);
  }
  ~EditorHost() {
    if (mBlock) mInterface->Close(mBlock);
    if (mModule) dlclose(mModule);
  }

  // Opens the view at the editor's size and closes it; false when it did not open.
  bool OpenAndCloseView() const {
    if (!mViewFactory) return false;
    std::unique_ptr<iplug::IAUCocoaView> view(mViewFactory(mBlock, 650, 450));
    return view && view->IsOpen();
  }

 private:
  void* mModule = nullptr;
  void* mBlock = nullptr;
  AudioComponentPlugInInterface* mInterface = nullptr;
  ComponentInstanceRecord mRecord{};
  iplug::AUViewFactoryFunc mViewFactory = nullptr;
};

void BM_OpenEditor(benchmark::State& state) {
  const EditorHost host;
  for (auto _ : state)
    if (!host.OpenAndCloseView()) state.SkipWithError("the editor did not open");
}

BENCHMARK(BM_Dlopen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenInstance)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!UnloadsOnClose()) {
    std::fprintf(stderr, "%s stays loaded after dlclose (or does not open): a reload would not be timed\n", kModule);
    return 1;
  }
  std::printf("the module opens an instance through its factory and unloads on dlclose\n");
  // The editor's figure stands once the module offers an editor view.
  const bool editor = EditorHost().OpenAndCloseView();
  std::printf(editor ? "the editor's view opens through the Cocoa-view property\n"
                     : "the module offers no editor view yet: no editor figure\n");
  benchmark::Initialize(&argc, argv);
  if (editor) benchmark::RegisterBenchmark("BM_OpenEditor", BM_OpenEditor)->Unit(benchmark::kMicrosecond);
  ondulis::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.Median("BM_Dlopen"), open = reporter.Median("BM_OpenInstance");
  if (bare > 0 && open > 0)
    ondulis::bench::PrintFigure("module load + factory + open instance", open, "us", "bare dlopen", bare);
  const double view = reporter.Median("BM_OpenEditor");
  if (bare > 0 && view > 0) ondulis::bench::PrintFigure("open the editor with its fonts", view, "us", "bare dlopen", bare);
  benchmark::Shutdown();
  return 0;
}
