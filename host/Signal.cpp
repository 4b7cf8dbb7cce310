/*
 * Keeps both channels in memory and lets one object act as source and sink: Write appends at the
 * end while Read advances its own position, so written frames come back in order.
 */
#include "host/Signal.h"

#include <algorithm>

namespace ondulis::host {

MemorySignal::MemorySignal(std::vector<float> left, std::vector<float> right)
    : mLeft(std::move(left)), mRight(std::move(right)) {
  // Read bounds both copies by the left length, so the right must match it.
  mRight.resize(mLeft.size(), 0.0f);
}

bool MemorySignal::Read(float* left, float* right, int maxFrames, int& got, std::string&) {
  const size_t n = std::min(static_cast<size_t>(std::max(maxFrames, 0)), mLeft.size() - mReadPos);
  std::copy_n(mLeft.begin() + static_cast<std::ptrdiff_t>(mReadPos), n, left);
  std::copy_n(mRight.begin() + static_cast<std::ptrdiff_t>(mReadPos), n, right);
  mReadPos += n;
  got = static_cast<int>(n);
  return true;
}

bool MemorySignal::Write(const float* left, const float* right, int frames, std::string&) {
  mLeft.insert(mLeft.end(), left, left + frames);
  mRight.insert(mRight.end(), right, right + frames);
  return true;
}

}  // namespace ondulis::host
