// Node records: the parameter blocks read by file version, magnification,
// the coordinate-system flip and the node option, and the refusal of
// records whose blocks overrun their record or the bytes left.
#include "particle/runtime/node_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/particle_runtime_constants.h"

namespace particle {
namespace {

// What a test record holds; the writer lays it out for the version.
struct Record {
  int32_t version = 13;
  int32_t translationKind = kTranslationFixed;
  Vector3 translation{1, 2, 3};
  int32_t forceKind = kForceNone;
  int32_t rotationKind = kRotationFixed;
  Vector3 rotation{0.1f, 0.2f, 0.3f};
  int32_t uvKind = kUvWhole;
  int32_t uvFrameLength = 4;
  int32_t distortion = 0;
  int32_t commonBytes = -1;  // -1: the version's own length
  float interval = 2.5f;
  int32_t translationBlockBytes = 12;
};

std::string Write(const Record& r) {
  std::string out;
  bmd::ByteWriter w(&out);
  if (r.version >= kVersionDrawnFlag) w.I32(1);
  if (r.version >= kVersionLookupIndex) w.I32(7);
  const int32_t common =
      r.commonBytes >= 0 ? r.commonBytes
                         : static_cast<int32_t>(r.version >= kVersionCommonRanges ? kCommonValuesBytes
                                                                                  : kCommonValuesBytesOld);
  w.I32(common);
  for (int32_t v : {3, 1, 2, 2, 1, 0, 0, 30, 20}) w.I32(v);
  w.F32(r.interval);
  if (common == static_cast<int32_t>(kCommonValuesBytes)) w.F32(r.interval - 1);
  w.F32(0.5f);
  if (common == static_cast<int32_t>(kCommonValuesBytes)) w.F32(0.25f);
  // Translation.
  w.I32(r.translationKind);
  w.I32(r.translationBlockBytes);
  w.F32(r.translation.x);
  w.F32(r.translation.y);
  w.F32(r.translation.z);
  for (int32_t i = 12; i < r.translationBlockBytes; ++i) w.U8(0);
  // Force field.
  w.I32(r.forceKind);
  w.I32(static_cast<int32_t>(kForceFieldBytes));
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f}) w.F32(v);
  // Rotation and scale.
  w.I32(r.rotationKind);
  w.I32(12);
  w.F32(r.rotation.x);
  w.F32(r.rotation.y);
  w.F32(r.rotation.z);
  w.I32(kScaleFixed);
  w.I32(12);
  for (float v : {1.0f, 1.0f, 1.0f}) w.F32(v);
  // Generation location: a point range.
  w.I32(0);
  w.I32(kLocationPoint);
  for (float v : {1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f}) w.F32(v);
  if (r.version >= kVersionDepthParameters) {
    w.F32(0.5f);
    w.I32(1);
    w.I32(0);
    if (r.version >= kVersionSortMode) {
      w.I32(1);
      w.I32(0);
    }
    w.F32(0.0f);
  }
  if (r.version >= kVersionRenderCommon) {
    for (int32_t v : {2, 1, 0, 0}) w.I32(v);
    if (r.version >= kVersionDepthFlags) {
      w.I32(0);  // depth test off
      w.I32(1);  // depth write on
    }
    w.I32(kFadeOn);
    for (float v : {30.0f, 0.0f, 0.0f, 1.0f}) w.F32(v);
    w.I32(kFadeNone);
    w.I32(r.uvKind);
    if (r.uvKind == kUvAnimation) {
      for (float v : {0.0f, 0.0f, 0.25f, 0.5f}) w.F32(v);
      for (int32_t v : {r.uvFrameLength, 4, 2, kUvLoopOnce}) w.I32(v);
      if (r.version >= kVersionUvRanges) {
        w.I32(3);
        w.I32(1);
      }
    }
    if (r.version >= kVersionColourInheritance) w.I32(kInheritAlways);
    if (r.version >= kVersionDistortion) {
      w.I32(r.distortion);
      w.F32(r.distortion ? 0.75f : 0.0f);
    }
  }
  return out;
}

// Reads a record from a buffer of exactly its size (ASan sees overruns);
// `consumed` is the cursor's offset afterwards.
bool Read(const std::string& bytes, const NodeReadOptions& options, NodeParameters* out, size_t* consumed = nullptr) {
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  bmd::ByteCursor cursor(exact.data(), exact.size());
  const bool ok = ReadNodeParameters(cursor, options, out);
  if (consumed) *consumed = cursor.offset();
  return ok;
}

NodeReadOptions Options(int32_t version, float magnification = 1.0f) {
  NodeReadOptions o;
  o.version = version;
  o.magnification = magnification;
  return o;
}

TEST(NodeParametersTest, FixedValuesMagnifyByVersionAndBecomeIdentityAtZero) {
  struct Case {
    int32_t version;
    float magnification;
    Vector3 in;
    int32_t kind;
    Vector3 out;
  } cases[] = {
      {8, 1, {0, 0, 0}, ParamKindIdentity, {0, 0, 0}},
      {5, 2, {1, 2, 3}, kTranslationFixed, {1, 2, 3}},
      {8, 2, {1, 2, 3}, kTranslationFixed, {2, 4, 6}},
      {1, 2, {1, 2, 3}, kTranslationFixed, {2, 4, 6}},
      {13, 0.5f, {1, 2, 3}, kTranslationFixed, {0.5f, 1, 1.5f}},
  };
  for (const Case& c : cases) {
    Record r;
    r.version = c.version;
    r.translation = c.in;
    NodeParameters p;
    size_t consumed = 0;
    const std::string bytes = Write(r);
    ASSERT_TRUE(Read(bytes, Options(c.version, c.magnification), &p, &consumed)) << c.version;
    EXPECT_EQ(consumed, bytes.size()) << c.version;
    EXPECT_EQ(p.translation.kind, c.kind) << c.version;
    EXPECT_FLOAT_EQ(p.translation.fixed.x, c.out.x) << c.version;
    EXPECT_FLOAT_EQ(p.translation.fixed.z, c.out.z) << c.version;
    // A fixed scale of one is the identity; rotation is never magnified.
    EXPECT_EQ(p.scale.kind, ParamKindIdentity);
    EXPECT_FLOAT_EQ(p.rotation.fixed.x, 0.1f);
  }
}

TEST(NodeParametersTest, TheLeftHandedSystemFlipsRotationXYAndTranslationZ) {
  Record r;
  NodeReadOptions o = Options(13);
  o.coordinateSystem = kCoordinateLeftHanded;
  NodeParameters p;
  ASSERT_TRUE(Read(Write(r), o, &p));
  EXPECT_FLOAT_EQ(p.rotation.fixed.x, -0.1f);
  EXPECT_FLOAT_EQ(p.rotation.fixed.y, -0.2f);
  EXPECT_FLOAT_EQ(p.rotation.fixed.z, 0.3f);
  EXPECT_FLOAT_EQ(p.translation.fixed.x, 1);
  EXPECT_FLOAT_EQ(p.translation.fixed.y, 2);
  EXPECT_FLOAT_EQ(p.translation.fixed.z, -3);
}

TEST(NodeParametersTest, FieldsFollowTheFileVersion) {
  struct Case {
    int32_t version;
    bool depthTest, depthWrite;
    int32_t inheritance;
    bool distortion;
    int32_t lookupIndex;
  } cases[] = {
      {4, true, false, kInheritNone, false, -1},
      {9, false, true, kInheritNone, true, -1},
      {10, false, true, kInheritAlways, true, -1},
      {13, false, true, kInheritAlways, true, 7},
  };
  for (const Case& c : cases) {
    Record r;
    r.version = c.version;
    r.distortion = 1;
    NodeParameters p;
    size_t consumed = 0;
    const std::string bytes = Write(r);
    ASSERT_TRUE(Read(bytes, Options(c.version), &p, &consumed)) << c.version;
    EXPECT_EQ(consumed, bytes.size()) << c.version;
    EXPECT_EQ(p.renderCommon.depthTest, c.depthTest) << c.version;
    EXPECT_EQ(p.renderCommon.depthWrite, c.depthWrite) << c.version;
    EXPECT_EQ(p.renderCommon.colourInheritance, c.inheritance) << c.version;
    EXPECT_EQ(p.renderCommon.distortion, c.distortion) << c.version;
    EXPECT_EQ(p.lookupIndex, c.lookupIndex) << c.version;
    EXPECT_FLOAT_EQ(p.renderCommon.fadeIn.length, 30) << c.version;
  }
  // Before version 3 there is no render-common block at all.
  Record old;
  old.version = 2;
  NodeParameters p;
  size_t consumed = 0;
  const std::string bytes = Write(old);
  ASSERT_TRUE(Read(bytes, Options(2), &p, &consumed));
  EXPECT_EQ(consumed, bytes.size());
  EXPECT_EQ(p.renderCommon.textureIndex, 0);
  EXPECT_FALSE(p.renderCommon.depthTest);
}

TEST(NodeParametersTest, CommonValuesOfBothLayouts) {
  Record r;
  r.version = 8;
  NodeParameters p;
  ASSERT_TRUE(Read(Write(r), Options(8), &p));
  EXPECT_EQ(p.commonValues.maxGeneration, 3);
  EXPECT_EQ(p.commonValues.translationBinding, 1);
  EXPECT_EQ(p.commonValues.life.first, 30);
  EXPECT_EQ(p.commonValues.life.second, 20);
  EXPECT_FLOAT_EQ(p.commonValues.generationInterval.first, 2.5f);
  EXPECT_FLOAT_EQ(p.commonValues.generationInterval.second, 2.5f);
  EXPECT_FLOAT_EQ(p.commonValues.generationOffset.first, 0.5f);
  EXPECT_FLOAT_EQ(p.commonValues.generationOffset.second, 0.5f);
  r.version = 9;
  ASSERT_TRUE(Read(Write(r), Options(9), &p));
  EXPECT_FLOAT_EQ(p.commonValues.generationInterval.first, 2.5f);
  EXPECT_FLOAT_EQ(p.commonValues.generationInterval.second, 1.5f);
  EXPECT_FLOAT_EQ(p.commonValues.generationOffset.second, 0.25f);
}

TEST(NodeParametersTest, UvAnimationByVersionAndTheNodeOption) {
  Record r;
  r.version = 9;
  r.uvKind = kUvAnimation;
  NodeParameters p;
  size_t consumed = 0;
  std::string bytes = Write(r);
  ASSERT_TRUE(Read(bytes, Options(9), &p, &consumed));
  EXPECT_EQ(consumed, bytes.size());
  EXPECT_EQ(p.renderCommon.uv.framesAcross, 4);
  EXPECT_EQ(p.renderCommon.uv.startFrame.first, 0);
  r.version = 10;
  ASSERT_TRUE(Read(Write(r), Options(10), &p));
  EXPECT_EQ(p.renderCommon.uv.startFrame.first, 3);

  Record forced;
  forced.forceKind = kForceAttraction;
  forced.distortion = 1;
  NodeReadOptions o = Options(13, 2.0f);
  ASSERT_TRUE(Read(Write(forced), o, &p));
  EXPECT_EQ(p.forceField.kind, kForceAttraction);
  EXPECT_FLOAT_EQ(p.forceField.values[1], 4.0f);  // the control value is magnified too
  EXPECT_TRUE(p.renderCommon.distortion);
  o.nodeOption = kNodeOptionPlain;
  ASSERT_TRUE(Read(Write(forced), o, &p));
  EXPECT_EQ(p.forceField.kind, kForceNone);
  EXPECT_FALSE(p.renderCommon.distortion);
  EXPECT_EQ(p.renderCommon.distortionIntensity, 0.0f);
}

TEST(NodeParametersTest, RecordsThatOverrunOrCannotBeEvaluatedAreRefused) {
  struct Case {
    const char* name;
    Record record;
  } cases[] = {
      {"common block longer than its record", [] { Record r; r.commonBytes = 56; return r; }()},
      {"translation block longer than its record", [] { Record r; r.translationBlockBytes = 16; return r; }()},
      {"UV animation with a frame length of 0", [] { Record r; r.uvKind = kUvAnimation; r.uvFrameLength = 0; return r; }()},
  };
  for (const Case& c : cases) {
    NodeParameters p;
    EXPECT_FALSE(Read(Write(c.record), Options(c.record.version), &p)) << c.name;
  }
  // Every truncation of a good record fails inside its bytes.
  Record good;
  good.uvKind = kUvAnimation;
  const std::string bytes = Write(good);
  for (size_t n = 0; n < bytes.size(); ++n) {
    NodeParameters p;
    size_t consumed = 0;
    EXPECT_FALSE(Read(bytes.substr(0, n), Options(13), &p, &consumed)) << n;
    EXPECT_LE(consumed, n);
  }
  // A sized block whose length runs past the bytes left.
  std::string cut = Write(good);
  cut.resize(4 + 4 + 4);  // drawn flag, lookup index, a block length of 52 and nothing after
  NodeParameters p;
  EXPECT_FALSE(Read(cut, Options(13), &p));
}

TEST(NodeParametersTest, TheCueBlockCarriesTheCueDelay) {
  std::string bytes;
  bmd::ByteWriter w(&bytes);
  w.I32(kCueWithRecord);
  w.I32(2);
  for (int i = 0; i < 4; ++i) w.F32(0);
  w.I32(0);
  w.F32(0);
  w.F32(0);
  w.I32(0);
  w.I32(12);
  w.I32(6);
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  bmd::ByteCursor cursor(exact.data(), exact.size());
  CueParams cue;
  ASSERT_TRUE(ReadCueBlock(cursor, Options(13), &cue));
  EXPECT_EQ(cursor.offset(), bytes.size());
  EXPECT_EQ(cue.cueDelay.first, 12);
  EXPECT_EQ(cue.cueDelay.second, 6);
  // Version 0 has no cue block.
  bmd::ByteCursor none(exact.data(), exact.size());
  ASSERT_TRUE(ReadCueBlock(none, Options(0), &cue));
  EXPECT_EQ(none.offset(), 0u);
}

}  // namespace
}  // namespace particle
