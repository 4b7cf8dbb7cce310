// Construction, parameters, the curve hand-off, the messages and the saved
// state of the plug-in.
#include <gtest/gtest.h>

#include <functional>

#include "PluginFixture.h"
#include "plugin/StateChunk.h"
#include "wdl/byteio.h"

namespace ondulis {
namespace {

using I = OndulisInspector;

// Input and output are the same buffers, and the result is thrown away. Tests call this for its
// side effect: the block adopts a pending curve set.
void Render(Ondulis& p, int n = 64) {
  std::vector<double> a(static_cast<size_t>(n), 0.5), b(static_cast<size_t>(n), 0.5);
  double* io[2] = {a.data(), b.data()};
  p.ProcessBlock(io, io, n);
}

// Comparing the serialized bytes covers the point ids as well as the coordinates.
bool SameCurves(const curve::GraphState& a, const curve::GraphState& b) {
  return Bytes(a) == Bytes(b);
}

TEST(Plugin, NewInstanceHasItsDefaults) {
  auto p = MakeOndulis();
  struct Case {
    int idx;
    double value;
    const char* display;
  };
  const Case cases[] = {{EParam::Mix, 100, "100"},        {EParam::Smooth, 30, "30.00"},
                        {EParam::SyncedFrequency, 2, "1/4"}, {EParam::HzFrequency, 1.0, "1.000"},
                        {EParam::Shift, 0, "0.00"},       {EParam::Mode, 1, "Sync"},
                        {EParam::MidiTrigger, 0, "off"}};
  ASSERT_EQ(p->NParams(), 7);
  for (const auto& c : cases) {
    EXPECT_EQ(p->GetParam(c.idx)->Value(), c.value) << c.idx;
    WDL_String text;
    p->GetParam(c.idx)->GetDisplay(c.value, text);
    EXPECT_STREQ(text.Get(), c.display) << c.idx;
  }
  const char* names[] = {"Mix", "Smooth", "SyncedFrequency", "HzFrequency", "Shift", "Mode", "MIDI trigger"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(p->GetParam(i)->GetName(), names[i]);
  // The parameter's value is an index into these texts, which is how the default of 2 reads as 1/4
  // above.
  EXPECT_EQ(p->GetParam(EParam::SyncedFrequency)->NDisplayTexts(), 14);
  EXPECT_STREQ(p->GetParam(EParam::SyncedFrequency)->GetDisplayText(3), "1/2");  // no 1/8
  EXPECT_STREQ(p->GetParam(EParam::SyncedFrequency)->GetDisplayText(4), "1 bar");

  // Separate but equal curve sets; the active table is 50 up to one unit in the last place.
  const curve::GraphState* active = I::Active(*p);
  const curve::GraphState& editor = *p->GetController()->GetUIState().mGraphState;
  ASSERT_NE(active, nullptr);
  // Equal content is not enough: the editor changes its set in place while the active one is being
  // rendered, so the two must be different objects.
  EXPECT_NE(active, &editor);
  EXPECT_TRUE(SameCurves(*active, editor));
  for (double g : *I::ActiveTable(*p)) EXPECT_NEAR(g, 50.0, 1e-13);
  EXPECT_EQ(I::Pending(*p), nullptr);
  EXPECT_FALSE(I::PendingReady(*p));
}

TEST(Handoff, OnlyTheNewestPendingPairIsAdopted) {
  auto p = MakeOndulis();
  I::Prepare(*p, 44100);
  p->OnReset();
  auto first = MakePolyline({{0, 10}, {100, 10}});
  auto second = MakePolyline({{0, 80}, {50, 20}, {100, 80}});
  HandOff(*p, *first);
  // No block runs between the two hand-offs, so the second has to replace the first, which is
  // never heard.
  HandOff(*p, *second);
  EXPECT_TRUE(I::PendingReady(*p));
  EXPECT_TRUE(SameCurves(*I::Pending(*p), *second));
  // The address is kept to show below that adoption exchanges the two pairs.
  const curve::GraphState* wasActive = I::Active(*p);
  Render(*p);
  EXPECT_FALSE(I::PendingReady(*p));
  EXPECT_EQ(SavedCurves(*p), Bytes(*second));
  // Entry 200 belongs to x = 50, where the second curve has its low point of 20. The first curve
  // would give 10 here.
  EXPECT_EQ((*I::ActiveTable(*p))[200], 20.0);
  EXPECT_EQ(I::Pending(*p), wasActive);  // retired pair waits for the next hand-off
  HandOff(*p, *first);
  EXPECT_TRUE(SameCurves(*I::Pending(*p), *first));
}

TEST(Handoff, UnknownTagsAndUnsoundBlocksChangeNothing) {
  auto p = MakeOndulis();
  auto good = Bytes(*MakePolyline({{0, 30}, {100, 30}}));
  auto before = SavedCurves(*p);
  // The payload is sound, so the tag alone is the reason that nothing happens. The message still
  // counts as handled.
  for (int tag : {5, -1, 1000}) EXPECT_TRUE(p->OnMessage(tag, -1, static_cast<int>(good.size()), good.data()));
  EXPECT_EQ(I::Pending(*p), nullptr);

  // These are an empty block, one of just four bytes, and a sound block that lacks its last byte.
  std::vector<std::vector<unsigned char>> bad = {
      {}, {2, 0, 0, 0}, std::vector<unsigned char>(good.begin(), good.end() - 1)};
  auto zeroCount = good;
  // Byte 4 is the low byte of the curve count, so a count of 1 becomes 0.
  zeroCount[4] = 0;
  bad.push_back(zeroCount);
  auto wrongId = good;
  wrongId[8 + 8] = 7;  // the mid point's id
  bad.push_back(wrongId);
  bad.push_back(Bytes(*MakePolyline({{0, 1e6}, {100, 1e6}})));  // gains outside 0 to 100 %
  // The gains are fine in this one, but the end point's x lies beyond 100.
  bad.push_back(Bytes(*MakePolyline({{0, 30}, {100.5, 30}})));
  for (int tag : {0, 1}) {
    for (const auto& block : bad) {
      // A refused block is still reported as handled, so the return value does not tell whether a
      // set was taken.
      EXPECT_TRUE(p->OnMessage(tag, -1, static_cast<int>(block.size()), block.data()));
      EXPECT_EQ(I::Pending(*p), nullptr);
      EXPECT_FALSE(I::PendingReady(*p));
    }
  }
  EXPECT_EQ(SavedCurves(*p), before);
  EXPECT_EQ(p->GetController()->GetUIState().mGraphState->mCurves.size(), 1u);
  // A sound block whose coordinates overflow a slope gives a table that is not finite.
  auto huge = MakePolyline({{0, -1e308}, {1e-300, 1e308}, {100, 0}});
  // The rise from -1e308 to 1e308 is 2e308, which is already more than the largest double of about
  // 1.8e308, so the slope is infinite.
  HandOff(*p, *huge);
  EXPECT_EQ(I::Pending(*p), nullptr);
}

TEST(Handoff, ARestoredSetReachesTheControllerAndLeavesAPendingPairWithTheEditorClosed) {
  auto p = MakeOndulis();
  auto restored = MakePolyline({{0, 60}, {30, 95}, {100, 60}});
  const auto block = Bytes(*restored);
  auto& controller = *p->GetController();
  // One message must serve two receivers: the controller's own set and the pending pair for the
  // next block.
  p->OnMessage(static_cast<int>(EMessageTag::GraphStateToEditor), -1, static_cast<int>(block.size()), block.data());
  EXPECT_TRUE(SameCurves(*controller.GetUIState().mGraphState, *restored));
  EXPECT_TRUE(I::PendingReady(*p));
  EXPECT_TRUE(SameCurves(*I::Pending(*p), *restored));
}

TEST(Handoff, NoticesAreDroppedWhileTheEditorIsClosedAndWhenShort) {
  auto p = MakeOndulis();
  const unsigned char payload[17] = {1};
  // No size given here exceeds the 17 bytes of the payload.
  for (int tag : {2, 3, 4})
    for (int size : {0, 1, 8, 17}) EXPECT_TRUE(p->OnMessage(tag, -1, size, payload));
  EXPECT_FALSE(I::PendingReady(*p));
}

TEST(State, SavingANewInstanceWritesTheDefaultChunk) {
  auto p = MakeOndulis();
  WDL_HeapBuf chunk;
  ASSERT_TRUE(p->SaveState(chunk));
  // That is 4 bytes of length, 1084 bytes for a single curve and 7 * 8 = 56 bytes of parameters.
  ASSERT_EQ(chunk.GetSize(), 1144);
  int pos = 0;
  int32_t n = 0;
  WDL_GetLE(chunk.Get(), chunk.GetSize(), pos, n);
  EXPECT_EQ(n, 1084);
  EXPECT_EQ(std::memcmp(static_cast<const unsigned char*>(chunk.Get()) + 4, Bytes(*curve::MakeDefaultGraphState()).data(), 1084), 0);
  // Jumps over the curve block to the first parameter. Each read then moves pos on by 8 bytes.
  pos = 4 + 1084;
  for (double expected : {100.0, 30.0, 2.0, 1.0, 0.0, 1.0, 0.0}) {
    // No expected value is -1, so a read that stored nothing could not pass for a match.
    double v = -1;
    ASSERT_TRUE(WDL_GetLE(chunk.Get(), chunk.GetSize(), pos, v));
    EXPECT_EQ(v, expected);
  }
  // The one writer of the layout gives the same bytes.
  WDL_HeapBuf written;
  ASSERT_TRUE(WriteStateChunk(*curve::MakeDefaultGraphState(), {100, 30, 2, 1, 0, 1, 0}, written));
  EXPECT_EQ(Bytes(written), Bytes(chunk));
}

WDL_HeapBuf ChunkOf(const curve::GraphState& state, const ParamValues& params) {
  WDL_HeapBuf chunk;
  EXPECT_TRUE(WriteStateChunk(state, params, chunk));
  return chunk;
}

TEST(State, RestoreMakesTheSavedSetActiveGivesItToTheControllerAndLeavesAPendingPair) {
  auto p = MakeOndulis();
  auto saved = MakePolyline({{0, 25}, {40, 75}, {100, 25}});
  // Each of the seven values differs from its default, so a parameter that was not restored would
  // show.
  const WDL_HeapBuf chunk = ChunkOf(*saved, {50, 12.5, 7, 2.5, 33, 0, 1});
  // LoadState returns the position behind what it has read, here the end of the chunk, and 0 for a
  // refused chunk.
  EXPECT_EQ(p->LoadState(chunk, 0), chunk.GetSize());
  // Unlike a hand-off, a restore makes its set active at once, without a block being rendered in
  // between.
  EXPECT_EQ(SavedCurves(*p), Bytes(*saved));
  EXPECT_TRUE(SameCurves(*p->GetController()->GetUIState().mGraphState, *saved));
  EXPECT_TRUE(I::PendingReady(*p));
  EXPECT_TRUE(SameCurves(*I::Pending(*p), *saved));
  const double expected[] = {50, 12.5, 7, 2.5, 33, 0, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(p->GetParam(i)->Value(), expected[i]);

  // A save right after the restore, before any block, writes the restored set; saving,
  // restoring and saving again gives the same bytes.
  WDL_HeapBuf again;
  ASSERT_TRUE(p->SaveState(again));
  ASSERT_EQ(again.GetSize(), chunk.GetSize());
  EXPECT_EQ(std::memcmp(again.Get(), chunk.Get(), static_cast<size_t>(chunk.GetSize())), 0);
  auto q = MakeOndulis();
  EXPECT_EQ(q->LoadState(again, 0), again.GetSize());
  WDL_HeapBuf third;
  ASSERT_TRUE(q->SaveState(third));
  EXPECT_EQ(std::memcmp(third.Get(), chunk.Get(), static_cast<size_t>(chunk.GetSize())), 0);
}

TEST(State, RestoreWhileHoldingTheLockCompletes) {
  auto p = MakeOndulis();
  auto saved = MakePolyline({{0, 5}, {100, 5}});
  const WDL_HeapBuf chunk = ChunkOf(*saved, {100, 30, 2, 1, 0, 1, 0});
  // The lock is held by the very thread that restores. If the restore waited for it, the thread
  // would wait for itself, so a failure here appears as a hang.
  std::lock_guard lock(I::Mutex(*p));
  EXPECT_EQ(p->LoadState(chunk, 0), chunk.GetSize());
}

// A real saved state: a shaped three-curve set adopted by a block, then saved.
WDL_HeapBuf ShapedSavedState() {
  auto p = MakeOndulis();
  I::Prepare(*p, 44100);
  p->OnReset();
  SetParam(*p, EParam::Mix, 100);
  HandOff(*p, *MakePolyline({{0, 20}, {30, 95}, {60, 5}, {100, 20}}));
  // A save writes the active set, so without this block the chunk would not hold the three curves
  // handed off above.
  Render(*p);
  WDL_HeapBuf chunk;
  EXPECT_TRUE(p->SaveState(chunk));
  return chunk;
}

// Works on a copy, so one chunk can serve as the base of many cases. The edit may also change the
// length.
WDL_HeapBuf Edited(const WDL_HeapBuf& chunk, const std::function<void(std::vector<unsigned char>&)>& edit) {
  const auto* bytes = static_cast<const unsigned char*>(chunk.Get());
  std::vector<unsigned char> v(bytes, bytes + chunk.GetSize());
  edit(v);
  WDL_HeapBuf out;
  out.Append(v.data(), static_cast<int>(v.size()));
  return out;
}

// Renders `blocks` blocks of 1.0 through a plug-in set up like the saved one.
std::vector<double> RenderOnes(Ondulis& p, int blocks) {
  std::vector<double> all;
  iplug::ITimeInfo t;
  for (int b = 0; b < blocks; ++b) {
    t.mTransportIsRunning = true;
    // Blocks follow each other without a gap, block 3 starting at sample 1536. Two instances given
    // the same positions can therefore be compared bit for bit.
    t.mSamplePos = 512.0 * b;
    I::SetTime(p, t);
    const auto out = Process(p, {std::vector<double>(512, 1.0), std::vector<double>(512, 1.0)});
    // The left channel alone is kept, which is enough to compare two renders.
    all.insert(all.end(), out[0].begin(), out[0].end());
  }
  return all;
}

// A chunk that does not fit, or whose curves lie outside 0 to 100, or whose
// length field is not its count's, is refused whole: nothing changes, and
// the render is the one without the restore.
TEST(State, AnUnsoundChunkIsRefusedWholeAndChangesNothing) {
  auto good = ChunkOf(*MakePolyline({{0, 25}, {100, 25}}), {50, 12.5, 7, 2.5, 33, 0, 1});
  auto variant = [&](const std::function<void(std::vector<unsigned char>&)>& edit) { return Edited(good, edit); };
  auto cutAt = [&](int size) { return variant([&](auto& v) { v.resize(static_cast<size_t>(size)); }); };
  std::vector<std::pair<const char*, WDL_HeapBuf>> chunks;
  chunks.emplace_back("empty", cutAt(0));
  chunks.emplace_back("length field only", cutAt(4));
  chunks.emplace_back("cut inside the block", cutAt(500));
  // 24 bytes hold three of the seven parameter values.
  chunks.emplace_back("cut after the third value", cutAt(4 + 1084 + 24));
  chunks.emplace_back("cut inside the last value", cutAt(good.GetSize() - 1));
  // Byte 3 is the top byte of the little-endian length, so 0x80 sets its sign bit.
  chunks.emplace_back("negative length", variant([](auto& v) { v[3] = 0x80; }));
  // The length 1084 is 0x043c. With 0x7f as its second byte it becomes 0x7f3c, or 32572, far more
  // than the 1144 bytes present.
  chunks.emplace_back("length beyond the chunk", variant([](auto& v) { v[1] = 0x7f; }));
  chunks.emplace_back("zero curves", variant([](auto& v) { v[8] = 0; }));
  // Eight bytes behind the curve block starts the second parameter, Smooth.
  chunks.emplace_back("not a number", variant([](auto& v) {
    const double nan = std::nan("");
    std::memcpy(v.data() + 4 + 1084 + 8, &nan, 8);
  }));
  chunks.emplace_back("infinite curve value", variant([](auto& v) {
    const double inf = INFINITY;
    std::memcpy(v.data() + 4 + 8 + 12, &inf, 8);
  }));
  // Layout and parameters are sound in these chunks, so the height of the curve is what has to be
  // refused.
  auto flat = [](double y) { return ChunkOf(*MakePolyline({{0, y}, {100, y}}), {100, 0, 2, 1, 0, 1, 0}); };
  chunks.emplace_back("flat at 1e6", flat(1e6));
  chunks.emplace_back("flat at -300", flat(-300));
  chunks.emplace_back("flat at 1e300", flat(1e300));
  const WDL_HeapBuf real = ShapedSavedState();
  // The first curve covers bytes 12 to 1087 of the chunk, so this damages a single byte inside it.
  chunks.emplace_back("byte 703 of a real state", Edited(real, [](auto& v) { v[703] = 0xf6; }));
  // Three curves take 8 + 3 * 1076 = 3236 bytes, but a count of one accounts for just 1084. The
  // left-over bytes must lead to a refusal, not be skipped.
  chunks.emplace_back("a real three-curve state counting one", Edited(real, [](auto& v) { v[8] = 1; }));
  // Sixteen zero bytes are added behind the curves and the length grows from 3236 to 3252 to
  // match. The parameters are still found in the right place, so only comparing the length with
  // the count reveals the change.
  chunks.emplace_back("a length field longer than the block", Edited(real, [](auto& v) {
    int32_t n = 0;
    std::memcpy(&n, v.data(), 4);
    v.insert(v.begin() + 4 + n, 16, 0);
    n += 16;
    std::memcpy(v.data(), &n, 4);
  }));

  auto reference = MakeOndulis();
  I::Prepare(*reference, 44100);
  reference->OnReset();
  const std::vector<double> expected = RenderOnes(*reference, 4);
  for (auto& [name, chunk] : chunks) {
    SCOPED_TRACE(name);
    auto p = MakeOndulis();
    I::Prepare(*p, 44100);
    p->OnReset();
    WDL_HeapBuf before;
    p->SaveState(before);
    EXPECT_EQ(p->LoadState(chunk, 0), 0);
    WDL_HeapBuf after;
    p->SaveState(after);
    ASSERT_EQ(after.GetSize(), before.GetSize());
    EXPECT_EQ(std::memcmp(after.Get(), before.Get(), static_cast<size_t>(before.GetSize())), 0);
    EXPECT_FALSE(I::PendingReady(*p));
    // The controller's set is checked too, because a restore writes it separately from the active
    // one.
    EXPECT_EQ(Bytes(*p->GetController()->GetUIState().mGraphState), SavedCurves(*p));
    // Rendering also reveals changes that a save does not write, such as a disturbed smoother or
    // phase.
    const std::vector<double> got = RenderOnes(*p, 4);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(SameBits(got[i], expected[i])) << i;
  }
  EXPECT_EQ(MakeOndulis()->LoadState(real, 0), real.GetSize());  // the real state itself is taken
  // A restore that starts beyond the chunk is refused too.
  auto p = MakeOndulis();
  // One start lies before the chunk and the other at its very end, where no byte is left to read.
  EXPECT_EQ(p->LoadState(good, -1), 0);
  EXPECT_EQ(p->LoadState(good, good.GetSize()), 0);
}

// Every state made by changing one byte of a real one's curve set either is
// refused or renders only gains of 0 to 100 %: 1.0 in gives 0 to 1.0 out.
TEST(State, NoChangedByteOfARealStateMakesTheOutputLeaveTheInputsRange) {
  const WDL_HeapBuf real = ShapedSavedState();
  int32_t n = 0;
  std::memcpy(&n, real.Get(), 4);
  auto p = MakeOndulis();
  I::Prepare(*p, 44100);
  p->OnReset();
  SetParam(*p, EParam::Smooth, 0);
  int accepted = 0;
  const std::vector<std::vector<double>> ones(2, std::vector<double>(64, 1.0));
  // The sweep covers the curve block alone: the length field before it and the parameters behind
  // it stay as saved.
  for (int at = 4; at < 4 + n; ++at) {
    // As the top byte of a double, 0x7f gives a huge positive number and 0xff a huge negative one,
    // or one that is not finite.
    for (unsigned char value : {0x00, 0x7f, 0xf6, 0xff}) {
      const WDL_HeapBuf chunk = Edited(real, [&](auto& v) { v[static_cast<size_t>(at)] = value; });
      if (p->LoadState(chunk, 0) == 0) continue;
      ++accepted;
      const auto out = Process(*p, ones);
      for (double y : out[0]) ASSERT_TRUE(y >= 0.0 && y <= 1.0) << "byte " << at << " = " << int{value} << ": " << y;
    }
  }
  // Without this the test would also pass if each changed chunk were refused and nothing rendered.
  EXPECT_GT(accepted, 0);
}

TEST(State, RestoredValuesAreSnappedAndClamped) {
  auto p = MakeOndulis();
  // The unnamed instance lives until the end of this statement, by which time its curves have been
  // written into the chunk.
  const WDL_HeapBuf chunk = ChunkOf(*MakeOndulis()->GetController()->GetUIState().mGraphState,
                                    {150.4, -3, 6.6, 0, 100.5, 0.7, 0.2});
  EXPECT_EQ(p->LoadState(chunk, 0), chunk.GetSize());
  // 6.6 snaps to step 7, 0.7 to 1 and 0.2 to 0. The others are moved to the nearest limit, so
  // 150.4 becomes 100 and a frequency of 0 becomes 0.1.
  const double expected[] = {100, 0, 7, 0.1, 100, 1, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(p->GetParam(i)->Value(), expected[i]) << i;
}

}  // namespace
}  // namespace ondulis
