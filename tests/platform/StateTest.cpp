// The parameter part of a saved state: appending the values, reading them
// back with the bounded read, and the bounded read itself.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "iplug/IPluginBase.h"
#include "wdl/byteio.h"

using namespace iplug;

namespace {

// Checks that parameter values survive a trip through a saved-state chunk, and that short or odd
// chunks are handled in a fixed way. StatePlug supplies four parameters with different ranges and
// steps, and notes each change notification. Chunk builds raw input by hand, so the reading tests
// do not depend on the writer; one round trip then joins the two. The last test exercises the read
// primitive alone, because its position of -1 after a failure is what the parameter reading
// reports as its result.
class StatePlug : public IPluginBase {
 public:
  StatePlug() : IPluginBase(Config()) {
    GetParam(0)->InitInt("Mix", 100, 0, 100, "%");
    GetParam(1)->InitDouble("HzFrequency", 1.0, 0.1, 30.0, 0.001, "Hz");
    GetParam(2)->InitEnum("Mode", 1, {"Hz", "Sync"});
    GetParam(3)->InitDouble("Shift", 0.0, 0.0, 100.0, 0.01, "%");
  }
  static PluginConfig Config() {
    PluginConfig c{};
    c.mParamCount = 4;
    return c;
  }
  // Checks the source and offset inside the callback, so a wrong one fails whichever test caused
  // it. Calling Set on a parameter directly must not arrive here, or the later comparison with
  // kAllInOrder would see extra indices.
  void OnParamChange(int idx, EParamSource source, int offset) override {
    mChanges.push_back(idx);
    EXPECT_EQ(source, kPresetRecall);
    EXPECT_EQ(offset, -1);
  }
  std::vector<double> Values() const {
    std::vector<double> v;
    for (int i = 0; i < NParams(); ++i) v.push_back(GetParam(i)->Value());
    return v;
  }
  std::vector<int> mChanges;
};

// Writes 8 bytes per value after the filler. The filler is non-zero, so a read that ignored its
// start position would give wrong values instead of passing by luck.
WDL_HeapBuf Chunk(const std::vector<double>& values, int prefixBytes = 0) {
  WDL_HeapBuf b;
  for (int i = 0; i < prefixBytes; ++i) WDL_PutLE<uint8_t>(b, 0xAB);
  for (double v : values) WDL_PutLE(b, v);
  return b;
}

const std::vector<int> kAllInOrder = {0, 1, 2, 3};
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SerializeParams, AppendsEveryValueAsLittleEndianF64) {
  StatePlug plug;
  plug.GetParam(0)->Set(42);
  plug.GetParam(3)->Set(12.5);
  WDL_HeapBuf chunk;
  WDL_PutLE<int32_t>(chunk, 7);  // what the plug-in wrote before
  ASSERT_TRUE(plug.SerializeParams(chunk));
  // The int32 already in the chunk takes 4 bytes and must stay in front: 4 + 4 * 8 = 36.
  ASSERT_EQ(chunk.GetSize(), 4 + 4 * 8);
  int pos = 4;
  for (double expected : {42.0, 1.0, 1.0, 12.5}) {
    double v = -1;
    ASSERT_TRUE(WDL_GetLE(chunk.Get(), chunk.GetSize(), pos, v));
    EXPECT_EQ(v, expected);
  }
}

TEST(UnserializeParams, ReadsSnapsClampsAndNotifiesEveryParameter) {
  struct Case {
    const char* what;
    std::vector<double> stored;
    int prefix;
    int start;
    int result;
    std::vector<double> values;  // after the read; the plug starts at {10, 5, 0, 50}
  };
  // When a read fails, that parameter gets 0 passed through its own range, and the later ones keep
  // their values. With only 33 stored, HzFrequency gets 0 and clamps to 0.1, while Shift stays at
  // 50. A negative start has no such first failure, so nothing changes at all.
  const std::vector<Case> cases = {
      {"complete", {33, 2.5, 1, 75}, 0, 0, 32, {33, 2.5, 1, 75}},
      {"after a prefix", {33, 2.5, 1, 75}, 4, 4, 36, {33, 2.5, 1, 75}},
      {"snapped and clamped", {33.7, 99, 0.4, -3}, 0, 0, 32, {34, 30, 0, 0}},
      {"ends after the first value: the second becomes its minimum", {33}, 0, 0, -1, {33, 0.1, 0, 50}},
      {"ends after two values: 0 snapped for the enum", {33, 2.5}, 0, 0, -1, {33, 2.5, 0, 50}},
      {"a value cut in half counts as missing", {33, 2.5, 1, 75}, 0, 0, -1, {33, 2.5, 1, 0}},
      {"negative start reads nothing", {33, 2.5, 1, 75}, 0, -1, -1, {10, 5, 0, 50}},
      {"a start below -1 reads nothing and gives -1", {33, 2.5, 1, 75}, 0, -8, -1, {10, 5, 0, 50}},
      {"infinities clamp to the range", {kInf, -kInf, kInf, -kInf}, 0, 0, 32, {100, 0.1, 1, 0}},
      {"start past the end: the first gets 0", {33}, 0, 100, -1, {0, 5, 0, 50}},
      {"extra bytes after the values are left", {33, 2.5, 1, 75, 99}, 0, 0, 32, {33, 2.5, 1, 75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatePlug plug;
    for (int i = 0; i < 4; ++i) plug.GetParam(i)->Set(std::vector<double>{10, 5, 0, 50}[static_cast<size_t>(i)]);
    WDL_HeapBuf chunk = Chunk(c.stored, c.prefix);
    // Leaves 28 of the 32 bytes. The fourth value would need bytes 24 to 31, so Shift becomes 0
    // and the result is -1.
    if (std::string(c.what).find("cut in half") != std::string::npos) chunk.Resize(chunk.GetSize() - 4);
    EXPECT_EQ(plug.UnserializeParams(chunk, c.start), c.result);
    EXPECT_EQ(plug.Values(), c.values);
    // Every parameter is notified once, in index order, even when the chunk ended early or nothing
    // was read.
    EXPECT_EQ(plug.mChanges, kAllInOrder);
  }
}

TEST(UnserializeParams, NonFiniteValueLeavesTheParameterAndReadingGoesOn) {
  StatePlug plug;
  plug.GetParam(1)->Set(5);
  WDL_HeapBuf chunk = Chunk({20, std::numeric_limits<double>::quiet_NaN(), 0, 12});
  // The NaN still uses up its 8 bytes. Shift is therefore read from the right place and the end
  // position is 32, while HzFrequency keeps its 5.
  EXPECT_EQ(plug.UnserializeParams(chunk, 0), 32);
  EXPECT_EQ(plug.Values(), (std::vector<double>{20, 5, 0, 12}));
}

TEST(SerializeParams, RoundTripRestoresTheValues) {
  StatePlug a, b;
  a.GetParam(0)->Set(7);
  a.GetParam(1)->Set(12.345);
  a.GetParam(2)->Set(0);
  a.GetParam(3)->Set(99.99);
  WDL_HeapBuf chunk;
  ASSERT_TRUE(a.SerializeParams(chunk));
  // The returned position is the end of the data read, so it equals the chunk size when nothing
  // follows the parameters.
  EXPECT_EQ(b.UnserializeParams(chunk, 0), chunk.GetSize());
  EXPECT_EQ(b.Values(), a.Values());
}

// n bytes at p are read only when p >= 0 and p + n <= length.
TEST(BoundedRead, EndOfDataAndStickyFailure) {
  WDL_HeapBuf b;
  WDL_PutLE<int32_t>(b, 0x01020304);
  WDL_PutLE<int32_t>(b, -5);
  const int len = b.GetSize();

  int pos = 4;
  int32_t v = 0;
  EXPECT_TRUE(WDL_GetLE(b.Get(), len, pos, v));  // p + n == length
  EXPECT_EQ(v, -5);
  EXPECT_EQ(pos, 8);

  pos = 5;
  v = 77;
  EXPECT_FALSE(WDL_GetLE(b.Get(), len, pos, v));  // p + n == length + 1
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(v, 77);
  EXPECT_FALSE(WDL_GetLE(b.Get(), len, pos, v));  // and every later read fails
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(v, 77);

  // Adding 4 to this position would wrap to a negative number, which a plain comparison with the
  // length would accept.
  pos = 0x7ffffffe;  // p + n overflows int32
  EXPECT_FALSE(WDL_GetLE(b.Get(), len, pos, v));
  EXPECT_EQ(pos, -1);
}

}  // namespace
