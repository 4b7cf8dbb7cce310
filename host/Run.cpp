/*
 * Carries out one run of the host, from parsed options to an exit status. RunHost checks the
 * files, settles tempo and rate from the options and inputs, then opens and configures the unit,
 * restores a state and applies parameters on top. Optional editing comes next, in a window or by
 * script, before the source is rendered into the output file; the picture and the saved state
 * follow. The order matters, because each stage uses what the earlier ones settled and most
 * mistakes are caught before the output file is created. Helpers report through one shared error
 * string, which is printed once on failure.
 */
#include "host/Run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <utility>

#include "host/AudioUnitHost.h"
#include "host/DemoSignal.h"
#include "host/EditorScript.h"
#include "host/EditorWindow.h"
#include "host/MidiFile.h"
#include "host/Parameters.h"
#include "host/PopupMenuPanel.h"
#include "host/StateFile.h"
#include "host/Text.h"
#include "host/Wav.h"
#include "plugin/Identity.h"

namespace ondulis::host {

namespace {

// Time the editor runs before its picture: an idle tick and a redraw.
constexpr uint64_t kEditorSettleMs = 40;

// Renders longer than this report their progress.
constexpr double kProgressAfterSeconds = 30.0;

std::string Decibels(float peak) {
  if (!(peak > 0.0f)) return "-inf dBFS";
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.1f dBFS", 20.0 * std::log10(static_cast<double>(peak)));
  return buf;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.2f s", s);
  return buf;
}

// Whether two paths name one file: the same inode when both exist, the same
// place once resolved as far as they exist when neither does.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  // Device and inode together identify a file, so two hard links, or a symbolic link and its
  // target, count as one.
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA || hasB) return false;
  std::error_code ea, eb;
  const auto ca = std::filesystem::weakly_canonical(a, ea), cb = std::filesystem::weakly_canonical(b, eb);
  // A path that cannot be resolved counts as different, so the run goes on and the error shows
  // when the file is opened.
  return !ea && !eb && ca == cb;
}

// The files a run reads and writes, by option; none may be another.
bool CheckDistinctFiles(const HostOptions& o, std::string& error) {
  const std::pair<const char*, const std::string*> files[] = {
      {"--in", &o.mInPath},           {"--load-state", &o.mLoadState},     {"--editor-script", &o.mEditorScript},
      {"--out", &o.mOutPath},         {"--save-state", &o.mSaveState},     {"--editor-png", &o.mEditorPng}};
  // Parallel to files: entry i describes the option at files[i], so the two lists must change
  // together.
  const char* role[] = {"the input file",  "the state file to load", "the editor script",
                        "the output file", "the state file to save", "the editor picture"};
  for (size_t i = 0; i < std::size(files); ++i) {
    // Starting at i + 1 tests each pair once. The message blames the later option: if --out
    // repeats the --in path, i is 0 and j is 3, and it reads "--out names the input file (--in
    // ...)".
    for (size_t j = i + 1; j < std::size(files); ++j) {
      if (files[i].second->empty() || files[j].second->empty() || !SameFile(*files[i].second, *files[j].second))
        continue;
      error = std::string(files[j].first) + " names " + role[i] + " (" + files[i].first + " " +
              Printable(*files[i].second) + "); choose another file, nothing was written";
      return false;
    }
  }
  return true;
}

// The editor in a window. While it is open the unit renders silence in real
// time and its timers run, as in a host whose transport plays; closing the
// window closes the editor. One more block then hands the last edit to the
// processor side, so that the saved state and the render have it, and the
// render starts again at the first frame.
bool EditInWindow(AudioUnitHost& host, const std::string& modulePath, double rate, std::string& error) {
  std::unique_ptr<iplug::IAUCocoaView> view = host.OpenEditor(0, 0, error);
  if (!view) return false;
  double owed = 0.0;  // frames of elapsed time not rendered yet
  const WindowTickFunc tick = [&](uint64_t ms, std::string& tickError) {
    // Only whole frames can be rendered, so the fraction is carried to the next tick. At 44100 Hz
    // a tick of 1 ms is worth 44.1 frames: 44 are rendered and 0.1 stays owed, which keeps the
    // rendered time from falling behind the clock.
    owed += static_cast<double>(ms) * rate / 1000.0;
    const auto frames = static_cast<int64_t>(owed);
    owed -= static_cast<double>(frames);
    if (!host.RenderSilence(frames, tickError)) return false;
    AudioUnitHost::Pump(ms);
    return true;
  };
  const bool shown = RunEditorWindow(*view, kPluginName, PopupMenuPanel::FontPath(modulePath), tick, error);
  // The view is closed and released whether or not the window worked, and before the unit renders
  // again.
  view->Close();
  view.reset();
  if (!shown || !host.RenderSilence(1, error)) return false;
  host.Rewind();
  return host.Reset(error);
}

// The dictionary is tested first because a failed copy leaves nothing to dereference; error then
// already holds the reason.
bool SaveState(AudioUnitHost& host, const std::string& path, std::string& error) {
  CFRef<cf::Dictionary> dict = host.CopyClassInfo(error);
  return dict && WriteStateFile(path, StateFromDictionary(*dict.Get()), error);
}

}  // namespace

std::string DefaultPluginPath() {
  char buf[4096];
  // readlink writes no terminating zero, so the string is built from the returned length. An
  // executable at /opt/x/bin/ondulis-host gives /opt/x/bin/../Ondulis.bundle/Ondulis.so; if the
  // link cannot be read, the path starts from the current directory.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string dir = ".";
  if (n > 0) {
    const std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.find_last_of('/');
    if (slash != std::string::npos) dir = exe.substr(0, slash);
  }
  return dir + "/../Ondulis.bundle/Ondulis.so";
}

// Returns kExitUsage where the options clash with each other, the input or the parameters, or
// --edit has no desktop; other failures return kExitFailure. Warnings go to err even with mQuiet,
// which silences only the messages on out.
int RunHost(const HostOptions& options, std::ostream& out, std::ostream& err) {
  const std::string pluginPath = options.mPluginPath.empty() ? DefaultPluginPath() : options.mPluginPath;
  std::string error;
  // Captures error by reference, so it prints whatever the call that just failed has left there.
  auto fail = [&](int status) {
    err << "ondulis-host: " << error << "\n";
    return status;
  };

  if (options.mHelp) {
    out << UsageText();
    // A module that does not load is no failure here: the usage text is still printed, with the
    // reason in place of the parameter list.
    if (auto host = AudioUnitHost::Open(pluginPath, error))
      out << "\nParameters of the plug-in (--param NAME=VALUE):\n" << DescribeParameters(host->Parameters());
    else
      out << "\n(The plug-in's parameters are listed here once its module loads: " << error << ")\n";
    return kExitOk;
  }
  if (options.mEdit && !DesktopAvailable(error)) return fail(kExitUsage);

  // Nothing is read or written until the files are known to be distinct.
  if (!CheckDistinctFiles(options, error)) return fail(kExitUsage);

  // The notes, before anything renders.
  NoteList notes;
  if (!options.mMidiPath.empty() && !ReadMidiFile(options.mMidiPath, notes, error)) return fail(kExitFailure);
  if (!options.mNotes.empty()) notes = NoteOnsAt(options.mNotes);
  const bool playsNotes = !notes.mNotes.empty();
  double tempo = options.mTempo.value_or(kDefaultTempo);
  // An explicit --tempo wins, then the first tempo carried by the notes, then kDefaultTempo. The
  // range is checked here because this value does not come from the option.
  if (!options.mTempo && !options.mMidiPath.empty()) {
    tempo = notes.mFirstTempo;
    if (!(tempo >= kMinTempo && tempo <= kMaxTempo)) {
      error = "the first tempo of " + Printable(options.mMidiPath) + " is " + std::to_string(tempo) +
              " BPM, outside the 20 to 999 the host reports; give --tempo";
      return fail(kExitFailure);
    }
  }

  // The input next: its rate is the session's rate.
  std::unique_ptr<WavReader> file;
  std::unique_ptr<DemoSignal> demo;
  double rate = options.mRate.value_or(kDefaultRate);
  if (!options.mInPath.empty()) {
    file = WavReader::Open(options.mInPath, error);
    if (!file) return fail(kExitFailure);
    if (!(file->SampleRate() >= kMinRate && file->SampleRate() <= kMaxRate)) {
      error = Printable(options.mInPath) + " is at " + std::to_string(static_cast<long long>(file->SampleRate())) +
              " Hz; the host renders at " + std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz";
      return fail(kExitFailure);
    }
    // Nothing here resamples, so a --rate beside an input file can only confirm the file's own
    // rate.
    if (options.mRate && *options.mRate != file->SampleRate()) {
      error = "--rate " + std::to_string(static_cast<long long>(*options.mRate)) + " does not match " +
              Printable(options.mInPath) + ", which is at " +
              std::to_string(static_cast<long long>(file->SampleRate())) +
              " Hz (leave --rate out to use the file's rate)";
      return fail(kExitUsage);
    }
    rate = file->SampleRate();
  } else {
    // Two seconds at 44100 Hz make 88200 frames. Without --seconds the length comes from bars, so
    // it follows the tempo and numerator settled above.
    const int64_t frames = options.mSeconds ? static_cast<int64_t>(std::llround(*options.mSeconds * rate))
                                            : DemoSignal::FramesForBars(rate, tempo, options.mNumerator);
    demo = std::make_unique<DemoSignal>(rate, frames);
  }
  // Exactly one of file and demo is set by now. Both are declared at function level, so the
  // reference stays valid through the render.
  SignalSource& source = file ? static_cast<SignalSource&>(*file) : *demo;

  auto host = AudioUnitHost::Open(pluginPath, error);
  if (!host) return fail(kExitFailure);
  // Checked before rendering, since otherwise the run would end normally with the notes unheard.
  if (playsNotes && !host->TakesMidi()) {
    error = "the plug-in takes no MIDI: its lookup gives no handler for the MIDI-event selector, so the notes of " +
            (options.mMidiPath.empty() ? std::string("--notes") : Printable(options.mMidiPath)) +
            " cannot reach it";
    return fail(kExitFailure);
  }
  // Each note on the frame nearest its time.
  std::vector<MidiEvent> midi;
  // Times become frames only now that the rate is final: 0.5 s is frame 22050 at 44100 Hz and
  // 24000 at 48000 Hz.
  for (const TimedNote& n : notes.mNotes)
    midi.push_back({static_cast<int64_t>(std::llround(n.mSeconds * rate)), n.mStatus, n.mKey, n.mVelocity});

  // Names and values are resolved here, so that a misspelt one stops the run early, but they are
  // applied only after the state is loaded.
  std::vector<ParameterSetting> settings;
  for (const std::string& p : options.mParams) {
    ParameterSetting s;
    if (!ResolveParameter(host->Parameters(), p, s, error)) return fail(kExitUsage);
    settings.push_back(s);
  }

  Transport transport;
  transport.mTempo = tempo;
  transport.mNumerator = options.mNumerator;
  transport.mRunning = options.mTransportRunning;
  transport.mStartSample = options.mStartSample;
  if (!host->Configure(rate, static_cast<UInt32>(options.mBlock), transport, error)) return fail(kExitFailure);
  if (!host->Initialize(error)) return fail(kExitFailure);

  if (!options.mLoadState.empty()) {
    StateFile state;
    if (!ReadStateFile(options.mLoadState, state, error)) return fail(kExitFailure);
    // The plug-in's own state, to tell what is wrong with one it refuses.
    CFRef<cf::Dictionary> own = host->CopyClassInfo(error);
    if (!own) return fail(kExitFailure);
    CFRef<cf::Dictionary> dict = DictionaryFromState(state);
    OSStatus status = noErr;
    // A refusal is explained by comparing the file with the state taken from the unit just before,
    // so the copy must come ahead of this call.
    if (!host->SetClassInfo(*dict.Get(), status, error)) {
      error = Printable(options.mLoadState) + ": " + error + ": " +
              DescribeRefusedState(state, StateFromDictionary(*own.Get()), host->Parameters().size());
      return fail(kExitFailure);
    }
  }
  // Parameters given on the command line win over a restored state.
  for (const ParameterSetting& s : settings)
    if (!host->SetParameter(s.mID, s.mValue, error)) return fail(kExitFailure);
  if (!host->Reset(error)) return fail(kExitFailure);

  if (options.mEdit) {
    if (!EditInWindow(*host, pluginPath, rate, error)) return fail(kExitFailure);
    // Without an output path the run ends here. With one it carries on, and the render uses the
    // unit as the user left it.
    if (options.mOutPath.empty()) {  // nothing to render: keep what was edited
      if (!options.mSaveState.empty() && !SaveState(*host, options.mSaveState, error)) return fail(kExitFailure);
      host->Close();
      if (!options.mQuiet && !options.mSaveState.empty())
        out << "saved the edited state to " << options.mSaveState << "\n";
      return kExitOk;
    }
  }

  // The editor. With a script it opens before rendering, so that the edit is
  // heard and saved; without one, after. The picture is taken after the
  // last block either way, so it shows that block's playhead.
  std::unique_ptr<iplug::IAUCocoaView> editor;
  // Shared by the script, which needs the editor before the render, and the picture, which opens
  // it afterwards only if no script has.
  auto openEditor = [&] {
    editor = host->OpenEditor(options.mEditorWidth, options.mEditorHeight, error);
    return editor != nullptr;
  };
  if (!options.mEditorScript.empty()) {
    std::vector<EditorGesture> gestures;
    if (!ReadEditorScript(options.mEditorScript, gestures, error)) return fail(kExitFailure);
    if (!openEditor()) return fail(kExitFailure);
    if (!ReplayEditorScript(*editor, gestures, error)) return fail(kExitFailure);
  }

  // Created only now so that a bad option, state file, parameter or script returns before the
  // output file is touched.
  auto writer = WavWriter::Create(options.mOutPath, rate, options.mFormat, source.TotalFrames(), error);
  if (!writer) return fail(kExitFailure);

  const int64_t total = source.TotalFrames();
  // At 44100 Hz this means more than 1,323,000 frames.
  const bool showProgress =
      !options.mQuiet && total > 0 && static_cast<double>(total) / rate > kProgressAfterSeconds;
  int lastTenth = 0;
  auto progress = [&](int64_t done, int64_t all) {
    if (!showProgress || all <= 0) return;
    // Counts finished tenths and prints only when the count rises, so at most ten lines appear:
    // 500,000 of 2,000,000 frames gives 2, shown as 20%. Large blocks may skip a tenth, and the
    // cap keeps the figure at 100% or below.
    const int tenth = static_cast<int>(std::min<int64_t>(done * 10 / all, 10));
    if (tenth <= lastTenth) return;
    lastTenth = tenth;
    out << "rendering: " << tenth * 10 << "% (" << Seconds(static_cast<double>(done) / rate) << " of "
        << Seconds(static_cast<double>(all) / rate) << ")\n"
        << std::flush;
  };

  RenderStats stats;
  // Closing the writer is part of the success test: an error there discards the file just as a
  // failed render does.
  if (!host->Render(source, *writer, progress, stats, error, midi) || !writer->Close(error)) {
    // Destroyed before the removal, so that its destructor does not run after the file is gone.
    writer.reset();
    std::remove(options.mOutPath.c_str());  // no half-written file is left behind
    return fail(kExitFailure);
  }
  if (file && file->NonFiniteSamples() > 0)
    err << "ondulis-host: warning: " << file->NonFiniteSamples() << " samples of " << Printable(options.mInPath)
        << " were not finite numbers and were read as silence\n";
  if (file && file->ClaimedFrames() > file->FramesRead())
    err << "ondulis-host: warning: " << Printable(options.mInPath) << " is cut short: its header gives "
        << file->ClaimedFrames() << " frames, but it holds " << file->FramesRead() << "; rendered those "
        << file->FramesRead() << "\n";
  // The comparison also guards the subtraction below, which is unsigned and would wrap if more
  // messages were sent than listed.
  if (playsNotes && stats.mMidiSent < static_cast<int64_t>(midi.size()))
    err << "ondulis-host: warning: " << midi.size() - static_cast<size_t>(stats.mMidiSent) << " of " << midi.size()
        << " note messages fall after the end of the audio and were not played\n";

  if (!options.mEditorPng.empty()) {
    // From here on a failure leaves the finished output file in place; only the render branch
    // above removes it.
    if (!editor && !openEditor()) return fail(kExitFailure);
    AudioUnitHost::Pump(kEditorSettleMs);  // the idle tick's playhead, then a frame
    if (!editor->WritePNG(options.mEditorPng.c_str())) {
      error = "cannot write the editor picture " + Printable(options.mEditorPng);
      return fail(kExitFailure);
    }
    editor->Close();
    editor.reset();
  }

  // Comes after the render, so that edits made by the script are in the saved state, and before
  // Close, because the state is read from the live unit.
  if (!options.mSaveState.empty() && !SaveState(*host, options.mSaveState, error)) return fail(kExitFailure);
  host->Close();

  if (!options.mQuiet) {
    out << "rendered " << stats.mFrames << " frames (" << Seconds(static_cast<double>(stats.mFrames) / rate) << " at "
        << static_cast<long long>(rate) << " Hz) in " << stats.mBlocks << " blocks of up to " << options.mBlock
        << " from " << (file ? Printable(options.mInPath) : std::string("the built-in demo")) << "; peak in "
        << Decibels(stats.mPeakIn) << ", out " << Decibels(stats.mPeakOut);
    if (playsNotes) out << "; played " << stats.mMidiSent << " note messages";
    out << "; wrote " << Printable(options.mOutPath);
    if (!options.mEditorPng.empty()) out << "; drew the editor into " << Printable(options.mEditorPng);
    if (!options.mSaveState.empty()) out << "; saved the state to " << Printable(options.mSaveState);
    out << "\n";
  }
  return kExitOk;
}

// A parse error ends the run before the plug-in is loaded or a file is opened, and is printed with
// the same prefix as RunHost's own errors.
int RunHostCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  HostOptions options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    err << "ondulis-host: " << error << "\n";
    return kExitUsage;
  }
  return RunHost(options, out, err);
}

}  // namespace ondulis::host
