// Start-up as a host sees it: loading the plug-in module and opening one
// instance through its exported factory (then closing it and unloading the
// module, so that every iteration starts from nothing), beside a bare
// dlopen and dlclose of the same module.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "Figures.h"
#include "au/AUTypes.h"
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

BENCHMARK(BM_Dlopen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenInstance)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!UnloadsOnClose()) {
    std::fprintf(stderr, "%s stays loaded after dlclose (or does not open): a reload would not be timed\n", kModule);
    return 1;
  }
  std::printf("the module opens an instance through its factory and unloads on dlclose\n");
  benchmark::Initialize(&argc, argv);
  ondulis::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.Median("BM_Dlopen"), open = reporter.Median("BM_OpenInstance");
  if (bare > 0 && open > 0)
    ondulis::bench::PrintFigure("module load + factory + open instance", open, "us", "bare dlopen", bare);
  benchmark::Shutdown();
  return 0;
}
