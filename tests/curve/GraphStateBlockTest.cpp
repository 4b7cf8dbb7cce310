// The byte form: the default block's layout, bit-exact round trips of every
// set the editing operations make, the bounded record read, and malformed
// blocks, which must read without harm and be reported unsound.
#include <climits>
#include <functional>
#include <limits>

#include "CurveTestSupport.h"
#include "RandomEdits.h"
#include "curve/GraphControlController.h"
#include "wdl/byteio.h"

namespace ondulis::curve::test {
namespace {

struct Read {
  std::unique_ptr<GraphState> state;
  ReadReport report;
};

// A negative length stands for the whole vector, so this helper cannot pass a negative length on
// to the reader.
Read ReadBytes(const std::vector<uint8_t>& bytes, int length = -1) {
  Read r;
  r.state = ReadGraphState(bytes.data(), length < 0 ? static_cast<int>(bytes.size()) : length, &r.report);
  return r;
}

// The type decides how many bytes are overwritten, so callers name it: a plain 5 would write four
// bytes into the eight-byte index. The copy goes through memcpy because fields are not aligned;
// the first y, for instance, is at byte 28. There is no bounds check, so the vector must already
// reach offset + sizeof v.
template <typename T>
void Poke(std::vector<uint8_t>& bytes, size_t offset, T v) {
  std::memcpy(bytes.data() + offset, &v, sizeof v);
}

// Start of record j: Rec(0) is 8 and Rec(1) is 1084. Rec(2) is 2160, which is also the full length
// of a block with two curves.
constexpr size_t Rec(int j) { return kGraphStateHeaderSize + static_cast<size_t>(kCurveRecordSize) * j; }

TEST(GraphStateBlock, DefaultSetWritesTheListedFields) {
  const auto state = MakeDefaultGraphState();
  const auto b = Bytes(*state);
  ASSERT_EQ(b.size(), 1084u);
  const auto& c = *state->mCurves[0];

  // The index of a record takes eight bytes, while the colour, the count and the ids take four;
  // got is widened so that one comparison serves both sizes.
  struct IntField { size_t offset; int64_t want; int size; };
  for (const IntField f : {IntField{0, 2, 4}, IntField{4, 1, 4}, IntField{8, 0, 8}, IntField{8 + 8, 0, 4},
                           IntField{8 + 28, 1, 4}, IntField{8 + 48, 2, 4}}) {
    const int64_t got = f.size == 4 ? At<int32_t>(b, f.offset) : At<int64_t>(b, f.offset);
    EXPECT_EQ(got, f.want) << "offset " << f.offset;
  }
  // After the index a record holds three points of 20 bytes each, an id followed by x and y, in
  // the order middle, start, end. They begin at 8, 28 and 48, so the samples follow at 68.
  struct RealField { size_t offset; double want; };
  for (const RealField f :
       {RealField{8 + 12, 50}, RealField{8 + 20, 50}, RealField{8 + 32, 0}, RealField{8 + 40, 50},
        RealField{8 + 52, 100}, RealField{8 + 60, 50}, RealField{8 + 948, 1}, RealField{8 + 956, 0},
        RealField{8 + 964, 0}, RealField{8 + 972, 1}, RealField{8 + 1044, 0.5}, RealField{8 + 1052, 0.5},
        RealField{8 + 1060, 50}, RealField{8 + 1068, 50}}) {
    EXPECT_BITS(At<double>(b, f.offset), f.want) << "offset " << f.offset;
  }
  // Samples are pairs of doubles, x first. The 51 of them fill 68 + 16 * 51 = 884 bytes, which is
  // where the control polygon begins.
  for (int k = 0; k < kNumSamples; ++k) {
    EXPECT_BITS(At<double>(b, 8 + 68 + 16 * k), c.mSamples[k].x) << k;
    EXPECT_BITS(At<double>(b, 8 + 76 + 16 * k), c.mSamples[k].y) << k;
  }
  // Three separate arrays checked in one loop: the polygon from 884, the weighted basis from 980
  // and the basis from 1012. Between the first two lie the four weights from 948; after the basis
  // come the handle weights and then the handle position, which ends the record at 1076.
  for (int i = 0; i < 4; ++i) {
    EXPECT_BITS(At<double>(b, 8 + 884 + 16 * i), c.mControlPolygon[i].x);
    EXPECT_BITS(At<double>(b, 8 + 892 + 16 * i), c.mControlPolygon[i].y);
    EXPECT_BITS(At<double>(b, 8 + 980 + 8 * i), c.mWeightedBasis[i]);
    EXPECT_BITS(At<double>(b, 8 + 1012 + 8 * i), c.mBasis[i]);
  }
}

// Three points make two segments, hence 8 + 2 * 1076 = 2160; a set without segments is just the
// header.
TEST(GraphStateBlock, LengthIsEightPlus1076PerCurve) {
  EXPECT_EQ(Bytes(*Chain({{0, 50}, {50, 80}, {100, 50}})).size(), 2160u);
  EXPECT_EQ(Bytes(GraphState{}).size(), 8u);
}

TEST(GraphStateBlock, AppendsToWhatTheBufferHolds) {
  WDL_HeapBuf buf;
  // Four bytes of other content put the block at an odd place in the buffer; the writer must keep
  // them and add its own bytes behind.
  WDL_PutLE<int32_t>(buf, 77);
  WriteGraphState(*MakeDefaultGraphState(), buf);
  ASSERT_EQ(buf.GetSize(), 4 + 1084);
  const auto* p = static_cast<const uint8_t*>(buf.Get());
  EXPECT_EQ(std::vector<uint8_t>(p + 4, p + buf.GetSize()), Bytes(*MakeDefaultGraphState()));
}

TEST(GraphStateBlock, AWriteThatCannotGrowTheBufferAppendsNothing) {
  // A buffer filled nearly to the largest length: the block does not fit.
  // Its pages are never touched, so this costs address space only, except
  // under AddressSanitizer, whose allocator touches them all.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs an untouched 2 GiB allocation";
#endif
  WDL_HeapBuf buf(1);
  // Leaves 1000 bytes below the largest int, fewer than a block of 1084 or a record of 1076 needs.
  const int full = 0x7fffffff - 1000;
  ASSERT_TRUE(buf.Resize(full));
  // The eight-byte header alone would still fit, so an unchanged size shows that the write did not
  // stop halfway.
  WriteGraphState(*MakeDefaultGraphState(), buf);
  EXPECT_EQ(buf.GetSize(), full);
  WriteCurve(*MakeDefaultGraphState()->mCurves[0], buf);
  EXPECT_EQ(buf.GetSize(), full);
  // What fits is still written whole.
  ASSERT_TRUE(buf.Resize(full - 1076));
  // Exactly 1076 bytes were given back, so this record ends at the old size.
  WriteCurve(*MakeDefaultGraphState()->mCurves[0], buf);
  EXPECT_EQ(buf.GetSize(), full);
}

class EditedRoundTrip : public testing::TestWithParam<uint64_t> {};

// Every set that a run of gestures leaves reads back equal in every field,
// and with snap step 1 whatever the written one was.
TEST_P(EditedRoundTrip, ReadsBackBitForBit) {
  auto controller = std::make_shared<GraphControlController>(MakeDefaultGraphState());
  RandomEdits edits(GetParam());
  // Largest number of segments seen. Without the check at the end, a run that never split anything
  // would pass while testing little.
  size_t most = 0;
  for (int step = 0; step < 120; ++step) {
    edits.Step(*controller);
    // Taken afresh in each step, after the edit, so that it refers to the set the controller holds
    // now.
    const GraphState& state = *controller->GetUIState().mGraphState;
    most = std::max(most, state.mCurves.size());
    ASSERT_FALSE(state.mCurves.empty()) << "editing left no segment";
    const auto bytes = Bytes(state);
    const Read r = ReadBytes(bytes);
    ASSERT_TRUE(r.report.mSound) << "step " << step;
    EXPECT_EQ(r.report.mPosition, static_cast<int>(bytes.size()));
    // The snap step is not part of the block, so a set that was read has the preset.
    EXPECT_EQ(r.state->mSnapStep, 1.0);
    ExpectBitEqual(state, *r.state);
    // Writing the result again must reproduce the block, which tests reader and writer against
    // each other in both directions.
    EXPECT_EQ(Bytes(*r.state), bytes);
    // The comparisons above do not end the test by themselves. Stopping at the first bad step
    // keeps the log short and names the seed and step to replay.
    if (HasFailure()) FAIL() << "seed " << GetParam() << " step " << step;
  }
  EXPECT_GE(most, 3u) << "the sequence should split some segments";
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditedRoundTrip, testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u));

// The plain reader keeps every field as stored; coordinates outside 0 to 100
// make the block unsound.
TEST(GraphStateBlock, CoordinatesOutside0To100AndOddBitsAreKept) {
  auto state = Chain({{103, -5}, {-7, 140}, {250, 1e-300}});
  auto& c = *state->mCurves[1];
  // Negative zero equals zero under ==, so a lost sign shows up only in the comparison by bits.
  c.mSamples[3].x = -0.0;
  c.mSamples[4].y = std::numeric_limits<double>::denorm_min();
  c.mHandleX = -1e300;
  state->mColorIndex = 4;
  // Differs from the preset of 1 to show that it is not carried along; the field comparison below
  // must therefore leave it out.
  state->mSnapStep = 0.25;
  const auto bytes = Bytes(*state);
  const Read r = ReadBytes(bytes);
  EXPECT_FALSE(r.report.mSound);
  EXPECT_EQ(r.state->mSnapStep, 1.0);
  ExpectBitEqual(*state, *r.state);

  // Odd bits within the range keep the block sound, and so do the few units
  // in the last place by which the weighted sums of an edit can pass 100.
  auto odd = Chain({{0, 50}, {40, 10}, {100, 50}});
  odd->mCurves[1]->mSamples[3].x = -0.0;
  odd->mCurves[1]->mSamples[4].y = std::numeric_limits<double>::denorm_min();
  odd->mCurves[0]->mSamples[9].y = 100.00000000000004;
  odd->mCurves[0]->GetMidPoint()->mY = 100.00000000000003;
  // The highest colour index that is still sound; the malformed blocks include 5 and -1.
  odd->mColorIndex = 4;
  const Read o = ReadBytes(Bytes(*odd));
  EXPECT_TRUE(o.report.mSound);
  ExpectBitEqual(*odd, *o.state);

  // A NaN keeps its bits through the plain reader, and makes the block unsound.
  c.mBasis[1] = std::bit_cast<double>(0x7ff8dead0000beefull);
  // The NaN carries its own payload, so a reader that put a standard NaN in its place would fail
  // the comparison. Equality with == would be of no use, as a NaN never equals itself.
  const Read n = ReadBytes(Bytes(*state));
  EXPECT_FALSE(n.report.mSound);
  ExpectBitEqual(*state, *n.state);
}

TEST(GraphStateBlock, BytesAfterTheBlockAreIgnored) {
  const auto state = Chain({{0, 50}, {40, 10}, {100, 50}});
  auto bytes = Bytes(*state);
  // Noted before the extra bytes are added, because the reported position must be the end of the
  // block and not of the data.
  const size_t blockSize = bytes.size();
  bytes.insert(bytes.end(), {0xff, 0x01, 0x7f, 0x00, 0x80});
  const Read r = ReadBytes(bytes);
  EXPECT_TRUE(r.report.mSound);
  EXPECT_EQ(r.report.mPosition, static_cast<int>(blockSize));
  ExpectBitEqual(*state, *r.state);
}

TEST(GraphStateBlock, OddIdsAndIndexesAreReadAsStoredButUnsound) {
  auto bytes = Bytes(*Chain({{0, 50}, {40, 10}, {100, 50}}));
  // The first record gets a wrong index only and the second wrong ids only, so each check below
  // can tell which field was read from where.
  Poke<int64_t>(bytes, Rec(0), 5);
  Poke<int32_t>(bytes, Rec(1) + 8, 2);
  Poke<int32_t>(bytes, Rec(1) + 28, 9);
  Poke<int32_t>(bytes, Rec(1) + 48, -3);
  const Read r = ReadBytes(bytes);
  ASSERT_EQ(r.state->mCurves.size(), 2u);
  // Curves are kept in the order of their records; a stored index of 5 does not move the first
  // one.
  EXPECT_EQ(r.state->mCurves[0]->mIndex, 5);
  EXPECT_EQ(r.state->mCurves[1]->mIndex, 1);
  EXPECT_EQ(r.state->mCurves[1]->mPoints[0]->mId, 2);
  EXPECT_EQ(r.state->mCurves[1]->mPoints[1]->mId, 9);
  EXPECT_EQ(r.state->mCurves[1]->mPoints[2]->mId, -3);
  EXPECT_EQ(r.report.mPosition, static_cast<int>(bytes.size()));
  EXPECT_FALSE(r.report.mSound);
  EXPECT_EQ(ReadSoundGraphState(bytes.data(), static_cast<int>(bytes.size())), nullptr);
}

TEST(ReadCurve, ReadsARecordThatEndsExactlyAtTheLength) {
  const auto state = MakeDefaultGraphState();
  const auto record = Bytes(*state->mCurves[0]);
  ASSERT_EQ(record.size(), 1076u);
  int position = 0;
  const auto curve = ReadCurve(record.data(), 1076, position);
  // Ending exactly at the length is a success and leaves the position there; -1 is kept for data
  // that run short.
  EXPECT_EQ(position, 1076);
  ExpectBitEqual(*state->mCurves[0], *curve);
}

// Once data run short nothing after the break is read: the fields before it
// are as stored, the later ones keep the presets of a new record.
struct BreakCase {
  int length;
  bool indexRead, pointsRead, samplesRead;
};

class ReadCurveBreak : public testing::TestWithParam<BreakCase> {};

TEST_P(ReadCurveBreak, StopsAtTheBreak) {
  const auto [length, indexRead, pointsRead, samplesRead] = GetParam();
  // Index and coordinates differ from the presets of a new record, so a field that was read can be
  // told from one that was not.
  RationalBezierCurve written(6, {12, 34}, {56, 78});
  const auto record = Bytes(written);
  int position = 0;
  const auto c = ReadCurve(record.data(), length, position);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(c->mIndex, indexRead ? 6 : 0);
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(c->mPoints[k]);
    EXPECT_EQ(c->mPoints[k]->mId, pointsRead ? k : 0);
    EXPECT_EQ(c->mPoints[k]->mX, pointsRead ? written.mPoints[k]->mX : 0.0);
  }
  EXPECT_EQ(c->mWeights, (std::array<double, 4>{1, 0, 0, 1}));
  EXPECT_EQ(c->mHandleWeights, (std::array<double, 2>{0.5, 0.5}));
  // Expected in all cases, even with 1075 bytes: this is the last field, bytes 1068 to 1075, and
  // with one byte missing it must not be read in part.
  EXPECT_EQ(c->mHandleX, 0.0);
  // The last sample starts at 68 + 16 * 50 = 868, so 500 bytes do not reach it and 1075 do.
  EXPECT_EQ(c->mSamples[50].x, samplesRead ? written.mSamples[50].x : 0.0);
}

// Seven bytes cut the index short, and 10 end inside the first id. At 68 the data stop right
// behind the points, at 500 after 27 whole samples, and at 1075 one byte before the end of the
// record.
INSTANTIATE_TEST_SUITE_P(Lengths, ReadCurveBreak,
                         testing::Values(BreakCase{0, false, false, false}, BreakCase{7, false, false, false},
                                         BreakCase{10, true, false, false}, BreakCase{68, true, true, false},
                                         BreakCase{500, true, true, false}, BreakCase{1075, true, true, true}));

TEST(ReadCurve, APositionOfMinusOneReadsNothing) {
  const auto record = Bytes(RationalBezierCurve(3, {1, 2}, {3, 4}));
  // -1 marks an earlier break. It has to stay, so that a caller reading several records in a row
  // cannot resume by accident.
  int position = -1;
  const auto c = ReadCurve(record.data(), 1076, position);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(c->mIndex, 0);
  // A position near the top of int32 must not wrap into the data.
  position = INT_MAX - 3;
  // Adding the eight bytes of the index to this position would overflow an int, so the remaining
  // length has to be tested without that sum.
  ReadCurve(record.data(), 1076, position);
  EXPECT_EQ(position, -1);
}

// Malformed blocks, each made from a sound two-curve block.
std::vector<uint8_t> Good() { return Bytes(*Chain({{0, 50}, {40, 10}, {100, 50}})); }

// The name becomes part of the test's name and so may hold letters and digits only. The bytes are
// made by a function, so each test builds its own block when it runs.
struct BadCase {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
};

// n must not exceed the 2160 bytes of the sound block; beyond that, resize would append zeros
// instead of cutting.
std::vector<uint8_t> Truncated(size_t n) {
  auto b = Good();
  b.resize(n);
  return b;
}
template <typename T>
std::function<std::vector<uint8_t>()> Poked(size_t offset, T v) {
  // Captures by copy, since the offset and the value are gone by the time a test calls the
  // function.
  return [=] {
    auto b = Good();
    Poke<T>(b, offset, v);
    return b;
  };
}
std::function<std::vector<uint8_t>()> Count(int32_t count) { return Poked<int32_t>(4, count); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A sound block has the indexes 0 and 1, the ids 0, 1 and 2 in each record, and finite coordinates
// from 0 to 100 apart from rounding. Offsets within a record are those of the layout test: Rec(0)
// + 76 + 16 * 17 is the y of sample 17. CountOneTooMany claims three records where the bytes hold
// two, and the count of 1 << 28 times 1076 exceeds 32 bits.
const BadCase kBadCases[] = {
    {"Empty", [] { return std::vector<uint8_t>{}; }},
    {"ThreeBytes", [] { return Truncated(3); }},
    {"ColourOnly", [] { return Truncated(4); }},
    {"SevenBytes", [] { return Truncated(7); }},
    {"HeaderOnly", [] { return Truncated(8); }},
    {"CountZero", Count(0)},
    {"CountMinusOne", Count(-1)},
    {"CountMin", Count(INT_MIN)},
    {"CountMax", Count(INT_MAX)},
    {"CountOneTooMany", Count(3)},
    {"CountHuge", Count(1 << 28)},
    {"EndsInsideFirstRecord", [] { return Truncated(Rec(0) + 5); }},
    {"EndsInsideSecondRecord", [] { return Truncated(Rec(1) + 500); }},
    {"OneByteShort", [] { return Truncated(Rec(2) - 1); }},
    {"MidIdWrong", Poked<int32_t>(Rec(0) + 8, 5)},
    {"StartIdWrong", Poked<int32_t>(Rec(1) + 28, 2)},
    {"EndIdNegative", Poked<int32_t>(Rec(1) + 48, -1)},
    {"IndexOfFirstIsOne", Poked<int64_t>(Rec(0), 1)},
    {"IndexOfSecondIsZero", Poked<int64_t>(Rec(1), 0)},
    {"IndexHuge", Poked<int64_t>(Rec(1), int64_t{1} << 40)},
    {"IndexNegative", Poked<int64_t>(Rec(0), -1)},
    {"NaNMidY", Poked<double>(Rec(0) + 20, kNaN)},
    {"NaNStartX", Poked<double>(Rec(1) + 32, kNaN)},
    {"InfEndY", Poked<double>(Rec(0) + 60, kInf)},
    {"NaNSample", Poked<double>(Rec(0) + 76 + 16 * 17, kNaN)},
    {"InfLastSampleX", Poked<double>(Rec(1) + 68 + 16 * 50, -kInf)},
    {"NaNControlPoint", Poked<double>(Rec(1) + 892 + 16 * 2, kNaN)},
    {"InfWeight", Poked<double>(Rec(0) + 948 + 8 * 3, kInf)},
    {"NaNWeightedBasis", Poked<double>(Rec(1) + 980, kNaN)},
    {"InfBasis", Poked<double>(Rec(0) + 1012 + 8 * 2, -kInf)},
    {"InfHandleWeight", Poked<double>(Rec(1) + 1052, kInf)},
    {"NaNHandleY", Poked<double>(Rec(0) + 1060, kNaN)},
    {"NaNHandleX", Poked<double>(Rec(1) + 1068, kNaN)},
    {"FlatAtAMillion", [] { return Bytes(*Chain({{0, 1e6}, {100, 1e6}})); }},
    {"FlatBelowZero", [] { return Bytes(*Chain({{0, -300}, {100, -300}})); }},
    {"SampleYHuge", Poked<double>(Rec(0) + 76 + 16 * 30, 1e300)},
    {"SampleYJustAbove100", Poked<double>(Rec(1) + 76 + 16 * 50, 100.001)},
    {"SampleXNegative", Poked<double>(Rec(1) + 68 + 16 * 7, -0.5)},
    {"MidYAbove100", Poked<double>(Rec(0) + 20, 150.0)},
    {"StartXBelowZero", Poked<double>(Rec(0) + 32, -1e-3)},
    {"EndXAbove100", Poked<double>(Rec(1) + 52, 100.5)},
    {"HandlePointAbove100", Poked<double>(Rec(0) + 892 + 16 * 1, 1e6)},
    {"HandlePointBelowZero", Poked<double>(Rec(1) + 884 + 16 * 2, -40.0)},
    {"HandleYPercentAbove100", Poked<double>(Rec(0) + 1060, 250.0)},
    {"HandleXPercentBelowZero", Poked<double>(Rec(1) + 1068, -1.0)},
    {"ColourFive", Poked<int32_t>(0, 5)},
    {"ColourNegative", Poked<int32_t>(0, -1)},
};

class BadBlock : public testing::TestWithParam<BadCase> {};

TEST_P(BadBlock, IsReportedUnsoundAndReadsWithinItsLength) {
  const auto bytes = GetParam().make();
  const int length = static_cast<int>(bytes.size());
  const Read r = ReadBytes(bytes);
  EXPECT_FALSE(r.report.mSound);
  EXPECT_EQ(ReadSoundGraphState(bytes.data(), length), nullptr);
  // Curves only for records that begin inside the data: no count allocates more.
  const size_t begun = length > 8 ? (length - 8 + kCurveRecordSize - 1) / kCurveRecordSize : 0;
  // The division rounds up, as a record cut short still counts as begun: 13 bytes give 1, and 2159
  // give 2. With the header alone the result is 0.
  EXPECT_LE(r.state->mCurves.size(), begun);
  // Size alone would miss a reserve taken from the stored count, which allocates without adding
  // curves. The 2 allows for a small minimum capacity.
  EXPECT_LE(r.state->mCurves.capacity(), std::max<size_t>(begun, 2));
  EXPECT_GE(r.report.mPosition, -1);
  EXPECT_LE(r.report.mPosition, length);
  EXPECT_EQ(r.state->mSnapStep, 1.0);
}

// What the plain reader gives may still reach the table builder and the
// controller; neither may index past the set (AddressSanitizer watches).
TEST_P(BadBlock, PlainReadSetIsSafeToBuildAndEdit) {
  const auto bytes = GetParam().make();
  // Not const, because the set is moved into the controller below; the table has to be built
  // before that.
  Read r = ReadBytes(bytes);
  const auto table = BuildGainTable(*r.state);
  EXPECT_EQ(table == nullptr, r.state->mCurves.empty());
  auto controller = std::make_shared<GraphControlController>(std::move(r.state));
  int calls = 0;
  controller->SetStateChangedFunc([&](const GraphState& s) {
    ++calls;
    // Bounds growth as well: 60 steps may add at most 64 records to what the block could hold.
    EXPECT_LE(Bytes(s).size(), bytes.size() + 64 * 1076);
  });
  // A fixed seed, so that a failure comes back on the next run.
  RandomEdits edits(7);
  for (int i = 0; i < 60; ++i) edits.Step(*controller);
  // Installing a set notifies even if none of the edits changed anything, as may happen with an
  // empty set, so at least one call is certain.
  controller->SetGraphState(MakeDefaultGraphState());
  EXPECT_GE(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Blocks, BadBlock, testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart to the cases above: were the common starting block unsound itself, they would
// pass without testing their own change.
TEST(GraphStateBlock, TheUnmodifiedBlockOfTheBadCasesIsSound) {
  const auto bytes = Good();
  const Read r = ReadBytes(bytes);
  EXPECT_TRUE(r.report.mSound);
  EXPECT_NE(ReadSoundGraphState(bytes.data(), static_cast<int>(bytes.size())), nullptr);
  // Null data give an empty set whatever length is claimed, and the report may be left out.
  EXPECT_EQ(ReadGraphState(nullptr, 1000)->mCurves.size(), 0u);
}

}  // namespace
}  // namespace ondulis::curve::test
