// GainSmoother: the one-pole smoother of one output channel's gain; the
// engine steps it as state := (state * b1) + (a0 * g).
// mState is the render thread's alone; the coefficients are rewritten by the
// parameter-change hook on any thread, one whole double at a time.
#pragma once

#include <atomic>
#include <cmath>

namespace ondulis {

struct GainSmoother {
  double mSampleRate = 0.0;
  double mState = 0.0;
  std::atomic<double> mB1{0.0};
  std::atomic<double> mA0{1.0};

  GainSmoother(double sampleRate, double smoothMs) : mSampleRate(sampleRate) { SetSmoothing(smoothMs); }

  // b1 = exp(-2 pi / (rate * (ms * 0.001))), a0 = 1 - b1; 0 ms (or a rate of
  // 0) gives b1 = 0, a0 = 1: no smoothing.
  static double FeedbackFor(double sampleRate, double smoothMs) noexcept {
    return std::exp(-6.283185307179586 / (sampleRate * (smoothMs * 0.001)));
  }

  void SetSmoothing(double smoothMs) noexcept {
    const double b1 = FeedbackFor(mSampleRate, smoothMs);
    mB1.store(b1, std::memory_order_relaxed);
    mA0.store(1.0 - b1, std::memory_order_relaxed);
  }
};

}  // namespace ondulis
