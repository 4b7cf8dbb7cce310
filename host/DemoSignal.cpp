#include "host/DemoSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondulis::host {

namespace {

struct Voice {
  double mHz;
  double mLevel;
  double mPan;  // -1 left to +1 right
};

// C3 G3 C4 E4 B4: an open major-seventh voicing, quieter towards the top.
constexpr Voice kVoices[] = {
    {130.81, 1.00, -0.15}, {196.00, 0.80, 0.45}, {261.63, 0.70, -0.55}, {329.63, 0.60, 0.30}, {493.88, 0.35, -0.25},
};

// Equal-power pan.
double PanGain(double pan, int channel) {
  const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
  return channel == 0 ? std::cos(angle) : std::sin(angle);
}

// Scales the voices so that even if every sine peaked at once a channel
// would reach 0.5 (-6 dBFS) and no more.
double Normaliser() {
  double worst = 0.0;
  for (int c = 0; c < 2; ++c) {
    double sum = 0.0;
    for (const Voice& v : kVoices) sum += v.mLevel * PanGain(v.mPan, c);
    worst = std::max(worst, sum);
  }
  return 0.5 / worst;
}

}  // namespace

DemoSignal::DemoSignal(double sampleRate, int64_t frames)
    : mSampleRate(sampleRate), mFrames(std::max<int64_t>(frames, 0)) {
  // One second in, two out, or less for a short demo.
  const double quarter = static_cast<double>(mFrames) / 4.0;
  mAttack = std::min(sampleRate * 1.0, quarter);
  mRelease = std::min(sampleRate * 2.0, quarter);
}

int64_t DemoSignal::FramesForBars(double sampleRate, double tempo, int numerator, int bars) {
  return static_cast<int64_t>(std::llround(sampleRate * 60.0 / tempo * numerator * bars));
}

double DemoSignal::Envelope(int64_t frame) const {
  const double t = static_cast<double>(frame);
  const double end = static_cast<double>(mFrames - 1);
  double g = 1.0;
  if (mAttack > 0.0 && t < mAttack) g *= 0.5 - 0.5 * std::cos(std::numbers::pi * t / mAttack);
  if (mRelease > 0.0 && end - t < mRelease) g *= 0.5 - 0.5 * std::cos(std::numbers::pi * std::max(end - t, 0.0) / mRelease);
  return g;
}

bool DemoSignal::Read(float* left, float* right, int maxFrames, int& got, std::string&) {
  static const double scale = Normaliser();
  got = static_cast<int>(std::clamp<int64_t>(mFrames - mPos, 0, std::max(maxFrames, 0)));
  for (int i = 0; i < got; ++i, ++mPos) {
    const double t = static_cast<double>(mPos) / mSampleRate;
    double l = 0.0, r = 0.0;
    for (const Voice& v : kVoices) {
      const double s = v.mLevel * std::sin(2.0 * std::numbers::pi * v.mHz * t);
      l += s * PanGain(v.mPan, 0);
      r += s * PanGain(v.mPan, 1);
    }
    const double g = scale * Envelope(mPos);
    left[i] = static_cast<float>(l * g);
    right[i] = static_cast<float>(r * g);
  }
  return true;
}

}  // namespace ondulis::host
