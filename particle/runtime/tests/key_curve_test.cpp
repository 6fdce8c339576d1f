// Key curves read from curve records: evaluation with the hold, repeat and
// ping-pong behaviours, and the refusal of records that overrun their bytes
// or could not be evaluated.
#include "particle/runtime/key_curve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/particle_runtime_constants.h"

namespace particle {
namespace {

struct CurveRecord {
  int32_t before = 0;
  int32_t after = 0;
  float offsetMin = 0;
  float offsetMax = 0;
  int32_t startFrame = 0;
  int32_t length = 0;
  int32_t step = 0;
  std::vector<float> keys;
  // Written as the key count when set (a count that disagrees with the keys).
  int32_t countOverride = -2;
};

void Write(const CurveRecord& c, std::string* out) {
  bmd::ByteWriter w(out);
  w.I32(c.before);
  w.I32(c.after);
  w.F32(c.offsetMin);
  w.F32(c.offsetMax);
  w.I32(c.startFrame);
  w.I32(c.length);
  w.I32(c.step);
  w.I32(c.countOverride != -2 ? c.countOverride : static_cast<int32_t>(c.keys.size()));
  for (float k : c.keys) w.F32(k);
}

KeyCurve Curve(int32_t before, int32_t after, int32_t start, int32_t length, int32_t step, std::vector<float> keys) {
  KeyCurve c;
  c.Init(kCurveDefaultScalar);
  c.before = before;
  c.after = after;
  c.startFrame = start;
  c.length = length;
  c.step = step;
  c.keys = std::move(keys);
  return c;
}

TEST(KeyCurveTest, EvaluateFollowsTheKeysAndTheBehaviourOutsideThem) {
  const std::vector<float> keys{0, 5, 10};
  struct Case {
    int32_t before, after, start, frame;
    float expected;
  } cases[] = {
      {kCurveHold, kCurveHold, 0, 7, 7},       // between keys 1 and 2
      {kCurveHold, kCurveHold, 0, 10, 10},     // the end is the last key
      {kCurveHold, kCurveHold, 0, 0, 0},       //
      {kCurveHold, kCurveHold, 0, 12, 10},     // held after
      {kCurveHold, kCurveHold, 5, 2, 0},       // held before
      {kCurveHold, kCurveRepeat, 0, 12, 2},    // repeated after
      {kCurveHold, kCurvePingPong, 0, 12, 8},  // reflected after
      {kCurveRepeat, kCurveHold, 0, -3, 7},    // repeated before
      {kCurvePingPong, kCurveHold, 0, -3, 3},  // reflected before
      {kCurveHold, 7, 0, 12, 10},              // other behaviour: never past the list
      {7, kCurveHold, 0, -3, 0},               //
  };
  for (const Case& c : cases) {
    const KeyCurve curve = Curve(c.before, c.after, c.start, 10, 5, keys);
    EXPECT_FLOAT_EQ(curve.Evaluate(c.frame), c.expected)
        << "before " << c.before << " after " << c.after << " frame " << c.frame;
  }
  KeyCurve empty;
  empty.Init(kCurveDefaultColour);
  for (int32_t frame : {-5, 0, 99}) EXPECT_EQ(empty.Evaluate(frame), kCurveDefaultColour);
  // Fewer keys than the length covers: the last key from there on.
  EXPECT_FLOAT_EQ(Curve(0, 0, 0, 10, 2, {1, 3}).Evaluate(7), 3);
}

TEST(KeyCurveTest, ScaleAndNegateChangeKeysAndOffsets) {
  KeyCurve c = Curve(0, 0, 0, 10, 5, {1, -2});
  c.offsetMin = 0.5f;
  c.offsetMax = 1.5f;
  c.Scale(2);
  c.Negate();
  EXPECT_EQ(c.keys, (std::vector<float>{-2, 4}));
  EXPECT_EQ(c.offsetMin, -1.0f);
  EXPECT_EQ(c.offsetMax, -3.0f);
}

TEST(KeyCurveTest, ReadTakesWellFormedRecordsAndRefusesBrokenOnes) {
  CurveRecord good;
  good.before = 1;
  good.after = 2;
  good.offsetMin = -1;
  good.offsetMax = 1;
  good.startFrame = 3;
  good.length = 10;
  good.step = 5;
  good.keys = {0, 5, 10};
  std::string bytes;
  Write(good, &bytes);
  {
    bmd::ByteCursor cursor(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    KeyCurve c;
    ASSERT_TRUE(c.Read(cursor));
    EXPECT_EQ(cursor.offset(), kCurveRecordBytes + 3 * kCurveKeyBytes);
    EXPECT_EQ(c.before, 1);
    EXPECT_EQ(c.after, 2);
    EXPECT_EQ(c.startFrame, 3);
    EXPECT_EQ(c.keys, good.keys);
    EXPECT_FLOAT_EQ(c.Evaluate(10), 7);
  }
  struct Broken {
    const char* name;
    CurveRecord record;
    size_t cut;  // bytes removed from the end
    bool ok;
  } cases[] = {
      {"negative count reads as no keys", CurveRecord{0, 0, 0, 0, 0, 0, 0, {}, -4}, 0, true},
      {"truncated fixed part", good, 3 * kCurveKeyBytes + 1, false},
      {"truncated keys", good, 1, false},
      {"count beyond the bytes left", CurveRecord{0, 0, 0, 0, 0, 10, 5, {1}, 1 << 30}, 0, false},
      {"keys with a step of 0", CurveRecord{0, 0, 0, 0, 0, 10, 0, {1, 2}}, 0, false},
      {"keys with a length of 0", CurveRecord{0, 0, 0, 0, 0, 0, 5, {1, 2}}, 0, false},
      {"no keys with a step of 0", CurveRecord{0, 0, 0, 0, 0, 0, 0, {}}, 0, true},
  };
  for (const Broken& b : cases) {
    std::string data;
    Write(b.record, &data);
    data.resize(data.size() - b.cut);
    // Read from a copy of exactly its size so that ASan sees any overrun.
    std::vector<uint8_t> exact(data.begin(), data.end());
    bmd::ByteCursor cursor(exact.data(), exact.size());
    KeyCurve c;
    c.Init(kCurveDefaultScalar);
    EXPECT_EQ(c.Read(cursor), b.ok) << b.name;
    EXPECT_EQ(cursor.ok(), b.ok) << b.name;
    if (b.ok) EXPECT_TRUE(c.keys.empty()) << b.name;
  }
}

TEST(KeyCurveTest, GroupsReadTheirCurvesInOrderWithTheirDefaults) {
  KeyCurveColour colour;
  colour.Init();
  EXPECT_EQ(colour.a.Evaluate(0), kCurveDefaultColour);
  KeyCurveVec3 v;
  v.Init();
  EXPECT_EQ(v.z.Evaluate(0), kCurveDefaultScalar);
  std::string bytes;
  for (float k : {1.0f, 2.0f, 3.0f}) Write(CurveRecord{0, 0, 0, 0, 0, 10, 10, {k, k}}, &bytes);
  bmd::ByteCursor cursor(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(v.Read(cursor));
  EXPECT_EQ(cursor.offset(), bytes.size());
  EXPECT_EQ(v.x.Evaluate(0), 1);
  EXPECT_EQ(v.y.Evaluate(0), 2);
  EXPECT_EQ(v.z.Evaluate(0), 3);
  // A group whose last curve is cut fails as a whole.
  bmd::ByteCursor shortCursor(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() - 1);
  EXPECT_FALSE(v.Read(shortCursor));
}

}  // namespace
}  // namespace particle
