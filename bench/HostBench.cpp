// The command-line host end to end on a 60 s stereo 48 kHz float WAV, beside
// `cp` of the same file (the I/O floor) and beside sox's tremolo, what a user
// of the command line would reach for to shape a level periodically. Before
// timing, the host's output is checked bit for bit against the literal
// per-sample rule applied to the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Figures.h"
#include "PluginFixture.h"
#include "curve/GraphStateBlock.h"
#include "host/StateFile.h"
#include "wdl/byteio.h"

extern char** environ;

namespace ondulis {
namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 60;
constexpr int kFrames = kRate * kSeconds;
constexpr int kBlock = 512;  // the host's default block size

// The plug-in's settings for the run: the demo's shaped curve set at a free
// 2 Hz, fully wet, like a tremolo at 2 Hz and full depth.
const ReferenceEngine::Params kParams{.mix = 100, .smooth = 3, .hz = 2, .shift = 0, .tempoSynced = false};

struct Paths {
  std::string dir, in, state, hostOut, cpOut, soxOut;
};
Paths gPaths;

// Runs a program, its output to /dev/null; true when it exits with 0.
bool Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> HostCommand() {
  return {ONDULIS_HOST_PATH,          "--quiet",         "--in",           gPaths.in,      "--out",
          gPaths.hostOut,             "--load-state",    gPaths.state,     "--param",      "Mode=Hz",
          "--param",                  "HzFrequency=2",   "--param",        "Mix=100",      "--param",
          "Smooth=3",                 "--param",         "Shift=0",        "--param",      "MIDI trigger=off"};
}
// cp copies inside the kernel (copy_file_range); cat moves the bytes through a
// process, as every program that shapes the audio must.
std::vector<std::string> CpCommand() { return {"cp", gPaths.in, gPaths.cpOut}; }
std::vector<std::string> CatCommand() { return {"sh", "-c", "cat \"$1\" > \"$2\"", "sh", gPaths.in, gPaths.cpOut}; }
std::vector<std::string> SoxCommand() { return {"sox", gPaths.in, gPaths.soxOut, "tremolo", "2", "100"}; }

// Noise with a slow swell, interleaved stereo.
std::vector<float> MakeSignal() {
  std::vector<float> frames(static_cast<size_t>(kFrames) * 2);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  for (int i = 0; i < kFrames; ++i) {
    const float swell = 0.5f + 0.5f * static_cast<float>(i % kRate) / kRate;
    frames[2 * static_cast<size_t>(i)] = swell * d(rng);
    frames[2 * static_cast<size_t>(i) + 1] = swell * d(rng);
  }
  return frames;
}

bool WriteWav(const std::string& path, const std::vector<float>& frames) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const sf_count_t written = sf_writef_float(f, frames.data(), kFrames);
  return sf_close(f) == 0 && written == kFrames;
}

bool ReadWav(const std::string& path, std::vector<float>& frames) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  frames.assign(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels), 0.0f);
  const sf_count_t read = sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  return read == info.frames && info.channels == 2 && info.samplerate == kRate;
}

// The gain table of the curve set in the state file that the host restores.
std::unique_ptr<curve::GainTable> TableOfState(const std::string& path) {
  host::StateFile state;
  std::string error;
  if (!host::ReadStateFile(path, state, error) || !state.mData) return nullptr;
  const std::vector<uint8_t>& data = *state.mData;
  const int size = static_cast<int>(data.size());
  int pos = 0;
  int32_t length = 0;
  if (!WDL_GetLE(data.data(), size, pos, length) || length <= 0 || length > size - pos) return nullptr;
  const auto curves = curve::ReadSoundGraphState(data.data() + pos, length);
  return curves ? curve::BuildGainTable(*curves) : nullptr;
}

// The host's output against the rule, block by block as the host renders:
// float in, double through the rule, float out.
bool HostMatchesReference(const std::vector<float>& input) {
  std::vector<float> output;
  const auto table = TableOfState(gPaths.state);
  if (!table || !ReadWav(gPaths.hostOut, output) || output.size() != input.size()) return false;
  ReferenceEngine ref;
  ref.Reset(kRate, 2, kParams.smooth);
  std::vector<double> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  for (int start = 0; start < kFrames; start += kBlock) {
    const int n = std::min(kBlock, kFrames - start);
    for (int i = 0; i < n; ++i) {
      inL[i] = input[2 * static_cast<size_t>(start + i)];
      inR[i] = input[2 * static_cast<size_t>(start + i) + 1];
    }
    iplug::ITimeInfo t;
    t.mTransportIsRunning = true;
    t.mSamplePos = start > 0 ? start : -1;
    ref.Process(kParams, t, *table, {inL.data(), inR.data()}, {outL.data(), outR.data()}, n);
    for (int i = 0; i < n; ++i) {
      const float l = static_cast<float>(outL[i]), r = static_cast<float>(outR[i]);
      const size_t at = 2 * static_cast<size_t>(start + i);
      if (std::memcmp(&l, &output[at], sizeof l) != 0 || std::memcmp(&r, &output[at + 1], sizeof r) != 0) {
        std::fprintf(stderr, "host output differs from the rule at frame %d\n", start + i);
        return false;
      }
    }
  }
  return true;
}

bool Prepare() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ondulis-host-bench-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return false;
  gPaths.dir = buf.data();
  gPaths.in = gPaths.dir + "/in.wav";
  gPaths.state = gPaths.dir + "/curve.state";
  gPaths.hostOut = gPaths.dir + "/host.wav";
  gPaths.cpOut = gPaths.dir + "/cp.wav";
  gPaths.soxOut = gPaths.dir + "/sox.wav";
  const std::vector<float> input = MakeSignal();
  if (!WriteWav(gPaths.in, input)) return false;
  if (!Run({ONDULIS_DEMO_STATE_PATH, gPaths.state})) {
    std::fprintf(stderr, "cannot write the curve set's state file\n");
    return false;
  }
  if (!Run(HostCommand()) || !HostMatchesReference(input)) {
    std::fprintf(stderr, "the host's render does not match the per-sample rule\n");
    return false;
  }
  if (!Run(SoxCommand())) {
    std::fprintf(stderr, "sox did not run (scripts/setup.sh installs it)\n");
    return false;
  }
  return true;
}

void Cleanup() {
  for (const std::string* p : {&gPaths.in, &gPaths.state, &gPaths.hostOut, &gPaths.cpOut, &gPaths.soxOut})
    std::remove(p->c_str());
  rmdir(gPaths.dir.c_str());
}

void TimeCommand(benchmark::State& st, std::vector<std::string> (*command)()) {
  const std::vector<std::string> args = command();
  for (auto _ : st)
    if (!Run(args)) st.SkipWithError("the command failed");
}

BENCHMARK_CAPTURE(TimeCommand, cp, CpCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TimeCommand, cat, CatCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TimeCommand, host, HostCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TimeCommand, sox, SoxCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ondulis

int main(int argc, char** argv) {
  using namespace ondulis;
  if (!Prepare()) {
    Cleanup();
    return 1;
  }
  std::printf("the host's render of the file matches the per-sample rule bit for bit\n");
  benchmark::Initialize(&argc, argv);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double cp = reporter.Median("TimeCommand/cp"), host = reporter.Median("TimeCommand/host"),
               sox = reporter.Median("TimeCommand/sox"), cat = reporter.Median("TimeCommand/cat");
  if (host > 0 && cp > 0)
    bench::PrintFigure("host, 60 s stereo 48 kHz float WAV", host, "ms", "cp of the file", cp, bench::RatioAtMost(2));
  if (host > 0 && cat > 0)
    bench::PrintFigure("host, 60 s stereo 48 kHz float WAV", host, "ms", "cat of the file", cat);
  if (host > 0 && sox > 0)
    bench::PrintFigure("host, 60 s stereo 48 kHz float WAV", host, "ms", "sox tremolo 2 100", sox,
                       bench::RatioAtMost(1));
  benchmark::Shutdown();
  Cleanup();
  return 0;
}
