// Where the host's audio comes from and goes to, one block at a time, so a
// file of any length renders in bounded memory. Two channels, 32-bit float.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondulis::host {

class SignalSource {
 public:
  virtual ~SignalSource() = default;
  // The length in frames, or -1 when it is not known beforehand.
  virtual int64_t TotalFrames() const = 0;
  // Fills up to maxFrames frames of both channels and sets got; got 0 is the
  // end. False with a message on a read error.
  virtual bool Read(float* left, float* right, int maxFrames, int& got, std::string& error) = 0;
};

class SignalSink {
 public:
  virtual ~SignalSink() = default;
  virtual bool Write(const float* left, const float* right, int frames, std::string& error) = 0;
};

// A whole signal held in memory: the tests' source and sink.
class MemorySignal final : public SignalSource, public SignalSink {
 public:
  MemorySignal() = default;
  MemorySignal(std::vector<float> left, std::vector<float> right);

  int64_t TotalFrames() const override { return static_cast<int64_t>(mLeft.size()); }
  bool Read(float* left, float* right, int maxFrames, int& got, std::string& error) override;
  bool Write(const float* left, const float* right, int frames, std::string& error) override;

  const std::vector<float>& Left() const { return mLeft; }
  const std::vector<float>& Right() const { return mRight; }

 private:
  std::vector<float> mLeft;
  std::vector<float> mRight;
  size_t mReadPos = 0;
};

}  // namespace ondulis::host
