// The built-in demo input: a soft stereo chord (five sines spread across the
// stereo field) under a raised-cosine fade-in and fade-out, peaking a little
// below -6 dBFS, so the host renders something on a machine without audio
// files.
#pragma once

#include <cstdint>

#include "host/Signal.h"

namespace ondulis::host {

class DemoSignal final : public SignalSource {
 public:
  DemoSignal(double sampleRate, int64_t frames);

  // The default length: eight bars at the tempo and numerator.
  static int64_t FramesForBars(double sampleRate, double tempo, int numerator, int bars = 8);

  int64_t TotalFrames() const override { return mFrames; }
  bool Read(float* left, float* right, int maxFrames, int& got, std::string& error) override;

 private:
  double Envelope(int64_t frame) const;

  double mSampleRate;
  int64_t mFrames;
  int64_t mPos = 0;
  double mAttack;   // frames
  double mRelease;  // frames
};

}  // namespace ondulis::host
