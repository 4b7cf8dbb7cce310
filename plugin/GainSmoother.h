// GainSmoother: the one-pole smoother of one output channel's gain; the
// engine steps it as state := (state * b1) + (a0 * g).
// mState is the render thread's alone. Only b1 is stored, rewritten by the
// parameter-change hook on any thread as one whole double; a0 = 1 - b1 is
// formed from the same load wherever the pair is read, so no reader can
// combine a new b1 with an old a0.
#pragma once

#include <atomic>
#include <cmath>

namespace ondulis {

struct GainSmoother {
  struct Coefficients {
    double b1;
    double a0;
  };

  double mSampleRate = 0.0;
  double mState = 0.0;
  std::atomic<double> mB1{0.0};

  GainSmoother(double sampleRate, double smoothMs) : mSampleRate(sampleRate) { SetSmoothing(smoothMs); }

  // b1 = exp(-2 pi / (rate * (ms * 0.001))), a0 = 1 - b1; 0 ms (or a rate of
  // 0) gives b1 = 0, a0 = 1: no smoothing. So does -0 ms, whose quotient
  // would be +infinity and b1 infinite.
  static double FeedbackFor(double sampleRate, double smoothMs) noexcept {
    const double samples = sampleRate * (smoothMs * 0.001);
    return samples > 0.0 ? std::exp(-6.283185307179586 / samples) : 0.0;
  }

  void SetSmoothing(double smoothMs) noexcept { mB1.store(FeedbackFor(mSampleRate, smoothMs), std::memory_order_relaxed); }

  // Both coefficients from one load of b1. Any thread.
  Coefficients Read() const noexcept {
    const double b1 = mB1.load(std::memory_order_relaxed);
    return {b1, 1.0 - b1};
  }
};

}  // namespace ondulis
