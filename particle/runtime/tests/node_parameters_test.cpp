// Node records: the parameter blocks read by file version, magnification,
// the coordinate-system flip and the node option, and the refusal of
// records whose blocks overrun their record or the bytes left.
#include "particle/runtime/node_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/particle_runtime_constants.h"
#include "tools/particle_fixture/effect_file_writer.h"

namespace particle {
namespace {

using test::Record;
using test::Write;

// Reads a record from a buffer of exactly its size (ASan sees overruns);
// `consumed` is the cursor's offset afterwards.
bool Read(const std::string& bytes, const NodeReadOptions& options, NodeParameters* out, size_t* consumed = nullptr) {
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  bmd::ByteCursor cursor(exact.data(), exact.size());
  const bool ok = ReadNodeParameters(cursor, options, out);
  // Stored on failure as well, since the truncation test checks how far a refused read went.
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
      {8, 1, {0, 0, 0}, ParamKindIdentity, {0, 0, 0}},           {5, 2, {1, 2, 3}, kTranslationFixed, {1, 2, 3}},
      {8, 2, {1, 2, 3}, kTranslationFixed, {2, 4, 6}},           {1, 2, {1, 2, 3}, kTranslationFixed, {2, 4, 6}},
      {13, 0.5f, {1, 2, 3}, kTranslationFixed, {0.5f, 1, 1.5f}},
  };
  // Fixed translations are magnified in versions 1, 8 and 13 but not in 5: at a factor of 2, (1,
  // 2, 3) becomes (2, 4, 6) or stays unchanged. A zero translation is stored as the identity kind.
  for (const Case& c : cases) {
    Record r;
    r.version = c.version;
    r.translation = c.in;
    NodeParameters p;
    size_t consumed = 0;
    const std::string bytes = Write(r);
    ASSERT_TRUE(Read(bytes, Options(c.version, c.magnification), &p, &consumed)) << c.version;
    // Equal sizes show that the reader's layout for this version matches the written one to the
    // last byte, even for blocks whose values are not checked here.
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
  // Mirroring the Z axis negates a translation along Z and reverses the turns about X and Y, while
  // a turn about Z keeps its sign. The record holds (0.1, 0.2, 0.3) and (1, 2, 3), so each sign
  // can be followed.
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
  // A field that the version lacks takes its fallback: no inheritance before version 10, and a
  // lookup index of -1 in the versions before 13 tried here.
  for (const Case& c : cases) {
    Record r;
    r.version = c.version;
    // Set in every case, so the false expected for version 4 means the flag is not taken up there,
    // not that it was written as 0.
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
  // A fresh object, so the zero texture index and the cleared depth test cannot be left over from
  // the cases above.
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
  // Version 8 stores a single interval and a single offset, which fill both halves of the pair.
  // Version 9 stores two, so the second halves become 1.5 and 0.25 below.
  EXPECT_FLOAT_EQ(p.commonValues.generationInterval.second, 2.5f);
  EXPECT_FLOAT_EQ(p.commonValues.generationOffset.first, 0.5f);
  EXPECT_FLOAT_EQ(p.commonValues.generationOffset.second, 0.5f);
  r.version = 9;
  // Reads into the same object again, so the second values from version 8 have to be overwritten.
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
  // Version 9 has no start frame and gets 0; version 10 reads the 3 that the record holds.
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
  // The same record as before, with its force field and distortion still in the bytes. The option
  // makes the reader drop both, and because `p` is reused the earlier values must be cleared too.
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
      {"common block longer than its record",
       [] {
         // Each lambda is called on the spot and returns a default record with one thing broken,
         // so the refusal can be put down to that one field.
         Record r;
         r.commonBytes = 56;
         return r;
       }()},
      {"translation block longer than its record",
       [] {
         Record r;
         r.translationBlockBytes = 16;
         return r;
       }()},
      {"UV animation with a frame length of 0",
       [] {
         Record r;
         // The remaining animation fields keep their defaults, with which the UV animation test
         // above reads successfully. A zero frame length, column count or row count is each enough
         // for a refusal.
         r.uvKind = kUvAnimation;
         r.uvFrameLength = 0;
         return r;
       }()},
      {"UV animation without columns",
       [] {
         Record r;
         r.uvKind = kUvAnimation;
         r.uvFramesAcross = 0;
         return r;
       }()},
      {"UV animation without rows",
       [] {
         Record r;
         r.uvKind = kUvAnimation;
         r.uvFramesDown = 0;
         return r;
       }()},
  };
  for (const Case& c : cases) {
    NodeParameters p;
    EXPECT_FALSE(Read(Write(c.record), Options(c.record.version), &p)) << c.name;
  }
  // Every truncation of a good record fails inside its bytes.
  Record good;
  good.uvKind = kUvAnimation;
  const std::string bytes = Write(good);
  // Runs over every length from 0 to one byte short of the full record. The second check keeps the
  // cursor within the n bytes it was given, even when the read fails.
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
  // Written by hand, twelve fields of 4 bytes, so a complete read ends at offset 48. This kind
  // announces that a record follows, unlike the lone 0 that is written for nodes without a cue.
  w.I32(kCueWithRecord);
  w.I32(2);
  for (int i = 0; i < 4; ++i) w.F32(0);
  w.I32(0);
  w.F32(0);
  w.F32(0);
  w.I32(0);
  // The delay pair closes the block, so reading 12 and 6 correctly also depends on every field in
  // front having the right size.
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
