// The built-in demo signal, and audio files as untrusted input.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "HostTestSupport.h"
#include "host/DemoSignal.h"
#include "host/Wav.h"

namespace ondulis::host::test {
namespace {

// Reads a source to its end in blocks of the given size. The first read that delivers no frames
// ends the loop; got is reset before each call, so a failed read that leaves it alone ends the
// loop too instead of repeating.
MemorySignal ReadAll(SignalSource& source, int block) {
  MemorySignal all;
  std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
  std::string error;
  for (;;) {
    int got = 0;
    EXPECT_TRUE(source.Read(l.data(), r.data(), block, got, error)) << error;
    if (got == 0) break;
    all.Write(l.data(), r.data(), got, error);
  }
  return all;
}

TEST(DemoSignal, EightBarsOfASoftStereoChord) {
  // Eight bars in frames: 8 x 4 beats of 0.5 s at 120 bpm are 16 s, and 16 x 44100 is 705600. With
  // 3 beats at 90 bpm, 24 beats of 2/3 s are again 16 s, and 16 x 48000 is 768000.
  EXPECT_EQ(DemoSignal::FramesForBars(44100.0, 120.0, 4), 705600);
  EXPECT_EQ(DemoSignal::FramesForBars(48000.0, 90.0, 3), 768000);

  DemoSignal demo(44100.0, 705600);
  EXPECT_EQ(demo.TotalFrames(), 705600);
  const MemorySignal s = ReadAll(demo, 1000);
  ASSERT_EQ(s.Left().size(), 705600u);

  float peak = 0.0f;
  bool differ = false;
  for (size_t i = 0; i < s.Left().size(); ++i) {
    for (float v : {s.Left()[i], s.Right()[i]}) {
      ASSERT_TRUE(std::isfinite(v)) << i;
      ASSERT_LE(std::fabs(v), 1.0f) << i;
      peak = std::max(peak, std::fabs(v));
    }
    differ = differ || s.Left()[i] != s.Right()[i];
  }
  EXPECT_TRUE(differ) << "the chord is spread across the stereo field";
  EXPECT_GT(peak, 0.35f);  // about -6 dBFS, never above
  EXPECT_LE(peak, 0.5f);
  // Fades in from silence and back out to it.
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_LT(std::fabs(s.Left()[i]), 1e-3f) << i;
    EXPECT_LT(std::fabs(s.Right()[s.Right().size() - 1 - i]), 1e-3f) << i;
  }
  // ... without a click: no step between neighbours beyond what the sines make.
  float step = 0.0f;
  for (size_t i = 1; i < s.Left().size(); ++i) step = std::max(step, std::fabs(s.Left()[i] - s.Left()[i - 1]));
  // A sine of amplitude A moves at most about 2 pi f A / 44100 per sample, so even at 0.5 it needs
  // some 700 Hz to reach this limit. A cut from the peak to silence would be ten times over it.
  EXPECT_LT(step, 0.05f);
}

TEST(DemoSignal, ShortDemosStillFadeBothWays) {
  DemoSignal demo(8000.0, 400);
  const MemorySignal s = ReadAll(demo, 64);
  ASSERT_EQ(s.Left().size(), 400u);
  EXPECT_EQ(s.Left().front(), 0.0f);
  EXPECT_EQ(s.Left().back(), 0.0f);
  // Adding both magnitudes lets one channel sit on a zero crossing at frame 200 without failing
  // the test.
  EXPECT_GT(std::fabs(s.Left()[200]) + std::fabs(s.Right()[200]), 0.0f);
}

// Writes a float WAV with libsndfile directly, any channel count.
void WriteWav(const std::string& path, int channels, int rate, const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // A failed open leaves no handle, so the library's last error is read through a null one. The
  // ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(f) << sf_strerror(nullptr);
  sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels)));
  sf_close(f);
}

TEST(WavInput, MonoGoesToBothChannelsAndNonFiniteSamplesToSilence) {
  ScratchDir dir;
  const float inf = std::numeric_limits<float>::infinity();
  WriteWav(dir.Path("mono.wav"), 1, 22050, {0.5f, -0.25f, std::nanf(""), inf, 0.125f});
  std::string error;
  auto reader = WavReader::Open(dir.Path("mono.wav"), error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->SampleRate(), 22050.0);
  EXPECT_EQ(reader->Channels(), 1);
  EXPECT_EQ(reader->TotalFrames(), 5);
  const MemorySignal s = ReadAll(*reader, 2);
  const std::vector<float> expected{0.5f, -0.25f, 0.0f, 0.0f, 0.125f};
  EXPECT_EQ(s.Left(), expected);
  EXPECT_EQ(s.Right(), expected);
  // Counted while reading, so asked after the last block: one NaN and one infinity, each counted
  // once though it reaches both channels.
  EXPECT_EQ(reader->NonFiniteSamples(), 2);
}

TEST(WavInput, WriterAndReaderKeepStereoFloatExactly) {
  ScratchDir dir;
  const MemorySignal in = TestSignal(1234);
  std::string error;
  auto writer = WavWriter::Create(dir.Path("s.wav"), 1000.0, OutputFormat::Float32, 1234, error);
  ASSERT_TRUE(writer) << error;
  ASSERT_TRUE(writer->Write(in.Left().data(), in.Right().data(), 1234, error)) << error;
  ASSERT_TRUE(writer->Close(error)) << error;
  auto reader = WavReader::Open(dir.Path("s.wav"), error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->SampleRate(), 1000.0);
  const MemorySignal back = ReadAll(*reader, 100);
  EXPECT_EQ(back.Left(), in.Left());
  EXPECT_EQ(back.Right(), in.Right());
}

// Files are read and written a chunk at a time: blocks of any size, falling
// anywhere against the chunks, keep every sample and every count.
TEST(WavInput, BlocksOfAnySizeAcrossChunksKeepEverySample) {
  ScratchDir dir;
  const int frames = 2 * kWavChunkFrames + 777;
  MemorySignal in = TestSignal(frames);
  std::string error;
  {
    auto writer = WavWriter::Create(dir.Path("long.wav"), 48000.0, OutputFormat::Float32, frames, error);
    ASSERT_TRUE(writer) << error;
    // Cycling through these sizes makes the writes end at shifting places against the chunk
    // borders: after 1 frame, then 512, then 512 + kWavChunkFrames.
    const int sizes[] = {1, 511, kWavChunkFrames, 4097, 3};
    int done = 0;
    for (int k = 0; done < frames; ++k) {
      const int n = std::min(sizes[k % 5], frames - done);
      ASSERT_TRUE(writer->Write(in.Left().data() + done, in.Right().data() + done, n, error)) << error;
      done += n;
    }
    ASSERT_TRUE(writer->Close(error)) << error;
  }
  for (int block : {1, 512, kWavChunkFrames - 1, kWavChunkFrames + 1, 3 * kWavChunkFrames}) {
    SCOPED_TRACE(block);
    auto reader = WavReader::Open(dir.Path("long.wav"), error);
    ASSERT_TRUE(reader) << error;
    const MemorySignal back = ReadAll(*reader, block);
    EXPECT_EQ(back.Left(), in.Left());
    EXPECT_EQ(back.Right(), in.Right());
  }

  // A writer dropped without Close keeps what it was given.
  {
    // The length is given as unknown (-1), and the inner scope destroys the writer, so its
    // destructor has to finish the file before the reader below opens it.
    auto writer = WavWriter::Create(dir.Path("dropped.wav"), 48000.0, OutputFormat::Float32, -1, error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->Write(in.Left().data(), in.Right().data(), 1000, error)) << error;
  }
  auto reader = WavReader::Open(dir.Path("dropped.wav"), error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(ReadAll(*reader, 300).Left(), std::vector<float>(in.Left().begin(), in.Left().begin() + 1000));
}

// The container follows the expected length: plain WAV while the data fits
// its 32-bit sizes, RF64 beyond, and for an unknown length RF64 that ends as
// a RIFF WAV (in its extensible form) when the data fitted.
TEST(WavOutput, TheContainerFollowsTheExpectedLength) {
  ScratchDir dir;
  const MemorySignal in = TestSignal(300);
  struct Case {
    const char* mName;
    OutputFormat mFormat;
    int64_t mExpected;
    int mContainer;
  };
  // A stereo frame takes 2 x 4 = 8 bytes as float and 2 x 3 = 6 as 24-bit PCM. The data limit
  // divided by that, rounded down, is the longest length that fits; one frame more is the first
  // that does not.
  const Case cases[] = {
      {"FitsFloat", OutputFormat::Float32, static_cast<int64_t>(kMaxWavDataBytes / 8), SF_FORMAT_WAV},
      {"OutgrowsFloat", OutputFormat::Float32, static_cast<int64_t>(kMaxWavDataBytes / 8) + 1, SF_FORMAT_RF64},
      {"FitsPcm24", OutputFormat::Pcm24, static_cast<int64_t>(kMaxWavDataBytes / 6), SF_FORMAT_WAV},
      {"OutgrowsPcm24", OutputFormat::Pcm24, static_cast<int64_t>(kMaxWavDataBytes / 6) + 1, SF_FORMAT_RF64},
      {"UnknownLength", OutputFormat::Float32, -1, SF_FORMAT_WAVEX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    std::string error;
    auto writer = WavWriter::Create(dir.Path("o.wav"), 1000.0, c.mFormat, c.mExpected, error);
    ASSERT_TRUE(writer) << error;
    // Each case writes just 300 frames, so one announced as too long must still come out as RF64:
    // a known length decides at Create, whatever is written later.
    ASSERT_TRUE(writer->Write(in.Left().data(), in.Right().data(), 300, error)) << error;
    ASSERT_TRUE(writer->Close(error)) << error;
    SF_INFO info{};
    SNDFILE* f = sf_open(dir.Path("o.wav").c_str(), SFM_READ, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    sf_close(f);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.mContainer);
    EXPECT_EQ(info.frames, 300);
    // WAVEX is a RIFF file too and differs from plain WAV in its format chunk, so the first four
    // bytes change only for RF64.
    EXPECT_EQ(ReadFileBytes(dir.Path("o.wav")).substr(0, 4), c.mContainer == SF_FORMAT_RF64 ? "RF64" : "RIFF");
  }
}

TEST(WavInput, NonFiniteSamplesAreCountedAcrossChunks) {
  ScratchDir dir;
  std::vector<float> mono(static_cast<size_t>(kWavChunkFrames) + 10, 0.25f);
  // The file's first and last frames and the two on either side of the first chunk border: four
  // distinct places, hence the count of 4 below.
  const size_t bad[] = {0, static_cast<size_t>(kWavChunkFrames) - 1, static_cast<size_t>(kWavChunkFrames),
                        mono.size() - 1};
  for (size_t at : bad) mono[at] = std::numeric_limits<float>::infinity();
  WriteWav(dir.Path("mono.wav"), 1, 44100, mono);
  std::string error;
  auto reader = WavReader::Open(dir.Path("mono.wav"), error);
  ASSERT_TRUE(reader) << error;
  const MemorySignal s = ReadAll(*reader, 1000);
  ASSERT_EQ(s.Left().size(), mono.size());
  EXPECT_EQ(reader->NonFiniteSamples(), 4);
  for (size_t at : bad) EXPECT_EQ(s.Left()[at], 0.0f);
  EXPECT_EQ(s.Right(), s.Left());
}

// Least significant byte first, built by shifts so the host's byte order plays no part: 1000
// (0x3E8) gives E8 03 00 00.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// A canonical 16-bit stereo WAV header claiming dataBytes of samples.
std::string WavHeader(uint32_t dataBytes, uint16_t channels = 2) {
  // The RIFF size counts what follows it: 4 bytes for WAVE, 8 + 16 for the format chunk and 8 for
  // the data chunk's header make 36, plus the samples. The whole header is 44 bytes.
  std::string h = "RIFF" + Le32(36 + dataBytes) + "WAVEfmt " + Le32(16);
  // Explicit lengths keep the zero bytes, at which a plain literal would end. The channel count is
  // written as one byte and a zero.
  h += std::string("\x01\x00", 2) + std::string(1, static_cast<char>(channels)) + std::string(1, '\0');
  // At 2 bytes per sample, stereo gives a byte rate of 44100 x 4 = 176400 and a frame size of 4.
  // The frame size gets one byte, so channels must stay below 128.
  h += Le32(44100) + Le32(44100u * 2u * channels) + std::string(1, static_cast<char>(2 * channels)) +
       std::string("\x00\x10\x00", 3);
  return h + "data" + Le32(dataBytes);
}

struct BadFile {
  const char* mName;
  std::string mBytes;
};

TEST(WavInput, BadFilesAreRefusedOrReadSafely) {
  ScratchDir dir;
  std::string error;
  EXPECT_FALSE(WavReader::Open(dir.Path("missing.wav"), error));
  EXPECT_NE(error.find("cannot read the audio file"), std::string::npos) << error;

  // The cut at 30 of 44 header bytes falls inside the format chunk. The three-channel file is
  // complete, its 12 bytes making two frames of 6, so only the channel count speaks against it.
  const BadFile refused[] = {
      {"empty", ""},
      {"random", std::string("\x13\x99\xfe\x00garbage-not-audio\x7f\x01\x02", 24)},
      {"header cut short", WavHeader(1000).substr(0, 30)},
      {"no format chunk", "RIFF" + Le32(4) + "WAVE"},
      {"three channels", WavHeader(12, 3) + std::string(12, '\0')},
  };
  for (const BadFile& c : refused) {
    SCOPED_TRACE(c.mName);
    WriteFileBytes(dir.Path("bad.wav"), c.mBytes);
    // Emptied each time so that the check below proves this open wrote a message, not an earlier
    // one.
    error.clear();
    EXPECT_FALSE(WavReader::Open(dir.Path("bad.wav"), error));
    EXPECT_FALSE(error.empty());
  }

  WriteWav(dir.Path("three.wav"), 3, 44100, std::vector<float>(30, 0.1f));
  EXPECT_FALSE(WavReader::Open(dir.Path("three.wav"), error));
  EXPECT_NE(error.find("has 3 channels"), std::string::npos) << error;

  // A header that promises more samples than the file holds: what is there
  // is read, and the read ends.
  WriteFileBytes(dir.Path("short.wav"), WavHeader(4000000) + std::string(40, '\x10'));
  auto reader = WavReader::Open(dir.Path("short.wav"), error);
  ASSERT_TRUE(reader) << error;
  const MemorySignal s = ReadAll(*reader, 512);
  // 40 bytes at 4 per stereo frame are 10 frames, where the header claimed 1000000.
  EXPECT_EQ(s.Left().size(), 10u);
}

}  // namespace
}  // namespace ondulis::host::test
