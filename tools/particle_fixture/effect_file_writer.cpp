/*
 * Serialises a description of a particle effect into the bytes of an effect file. The header and
 * name tables come first, then the node tree depth first, each non-root node carrying a record
 * laid out for the file's version. Fields have no tags, so their order and the version tests alone
 * decide where each value lands. The loading helpers build such a file in memory and hand it to an
 * effect manager, while the ribbon and track helpers make kind records to place in a tree node.
 */
#include "tools/particle_fixture/effect_file_writer.h"

#include "particle/runtime/effect_manager.h"
#include "particle/runtime/nodes/strip_nodes.h"

namespace particle {
namespace test {

std::string Write(const Record& r) {
  std::string out;
  bmd::ByteWriter w(&out);
  if (r.version >= kVersionDrawnFlag) w.I32(1);
  if (r.version >= kVersionLookupIndex) w.I32(7);
  // A negative override picks the length for the version; zero or more is written as it stands.
  const int32_t common =
      r.commonBytes >= 0
          ? r.commonBytes
          : static_cast<int32_t>(r.version >= kVersionCommonRanges ? kCommonValuesBytes : kCommonValuesBytesOld);
  w.I32(common);
  for (int32_t v : {r.maxGeneration, r.translationBinding, r.rotationBinding, r.scaleBinding, r.removeWhenLifeEnds, 0,
                    0, r.life.first, r.life.second})
    w.I32(v);
  w.F32(r.interval);
  // The low bounds depend on the length written, not on the version, so overriding the length also
  // changes which fields follow. By default an interval of 2.5 gets the low bound 1.5.
  if (common == static_cast<int32_t>(kCommonValuesBytes)) w.F32(r.rangesAsGiven ? r.intervalLow : r.interval - 1);
  w.F32(r.rangesAsGiven ? r.offset.first : 0.5f);
  if (common == static_cast<int32_t>(kCommonValuesBytes)) w.F32(r.rangesAsGiven ? r.offset.second : 0.25f);
  // Translation.
  w.I32(r.translationKind);
  if (!r.translationBlock.empty()) {
    w.I32(static_cast<int32_t>(r.translationBlock.size() * 4));
    for (float v : r.translationBlock) w.F32(v);
  } else {
    w.I32(r.translationBlockBytes);
    w.F32(r.translation.x);
    w.F32(r.translation.y);
    w.F32(r.translation.z);
    // Zero bytes pad the block to its stated size: 16 adds four after the 12 bytes of the vector.
    for (int32_t i = 12; i < r.translationBlockBytes; ++i) w.U8(0);
  }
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
  for (float v : {r.scale.x, r.scale.y, r.scale.z}) w.F32(v);
  // Generation location: a point range.
  w.I32(0);
  w.I32(kLocationPoint);
  // No count is written, so the vector's length directly moves everything after it.
  for (float v : r.location) w.F32(v);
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
    w.I32(r.fadeInKind);
    // The four values exist only for this kind; otherwise the next kind follows at once.
    if (r.fadeInKind == kFadeOn) {
      for (float v : {30.0f, 0.0f, 0.0f, 1.0f}) w.F32(v);
    }
    w.I32(kFadeNone);
    w.I32(r.uvKind);
    if (r.uvKind == kUvAnimation) {
      for (float v : {0.0f, 0.0f, 0.25f, 0.5f}) w.F32(v);
      for (int32_t v : {r.uvFrameLength, r.uvFramesAcross, r.uvFramesDown, kUvLoopOnce}) w.I32(v);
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

// Lengths count UTF-16 units with the terminator: a two-letter name stores 3, an empty one 1. An
// empty table is just a zero count.
void WriteNameTable(bmd::ByteWriter& w, const std::vector<std::u16string>& names) {
  w.I32(static_cast<int32_t>(names.size()));
  for (const std::u16string& n : names) {
    w.I32(static_cast<int32_t>(n.size() + 1));
    for (char16_t u : n) w.U16(u);
    w.U16(0);
  }
}

// `w` must append to `*out`, because record bytes go straight into the string between the writer's
// own fields.
void WriteNode(bmd::ByteWriter& w, std::string* out, const TreeNode& n, int32_t version) {
  w.I32(n.kind);
  if (n.kind != kNodeRoot) {
    // The copy takes the file's version, overriding whatever version the caller's record held.
    Record r = n.record;
    r.version = version;
    out->append(Write(r));
    if (n.kindRecord.empty()) {
      w.I32(0);  // the empty kind record of kind 0
    } else {
      out->append(n.kindRecord);
    }
    if (version >= kVersionCue) w.I32(0);
  }
  w.I32(static_cast<int32_t>(n.children.size()));
  for (const TreeNode& c : n.children) WriteNode(w, out, c, version);
}

std::string WriteEffect(const EffectFile& f) {
  std::string out("SKFE");
  bmd::ByteWriter w(&out);
  w.I32(f.version);
  WriteNameTable(w, f.colourImages);
  if (f.version >= kVersionImageKinds) {
    WriteNameTable(w, f.normalImages);
    WriteNameTable(w, {});
  }
  if (f.version >= kVersionSoundTable) {
    WriteNameTable(w, {});
    // These fields are nested under the sound table test, so they appear only when that table
    // does.
    if (f.version >= kVersionModelTable) WriteNameTable(w, f.models);
    if (f.version >= kVersionLayers) {
      w.I32(f.layers);
      w.I32(f.backLayers);
    }
    if (f.version >= kVersionMagnification) w.F32(f.magnification);
  }
  if (f.version >= kVersionRandomSeed) w.I32(f.seed);
  if (f.version >= kVersionShape) w.I32(0);
  WriteNode(w, &out, f.root, f.version);
  return out;
}

Record Emitting(int32_t count, float interval, int32_t life) {
  Record r;
  r.maxGeneration = count;
  r.life = RangeI32{life, life};
  r.rangesAsGiven = true;
  r.interval = r.intervalLow = interval;
  r.offset = RangeF32{0.0f, 0.0f};
  return r;
}

EffectRef LoadInto(EffectManager* manager, const EffectFile& f) {
  const std::string bytes = WriteEffect(f);
  // The buffer lives only until this function returns.
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  return manager->LoadEffect(exact.data(), exact.size(), nullptr, 1.0f);
}

EffectRef LoadWithChild(EffectManager* manager, const Record& child) {
  EffectFile f;
  f.root.children.push_back(TreeNode{kNodeEmitter, child, {}, {}});
  return LoadInto(manager, f);
}

// `version` must match the file's. At the newest layout with edges this gives 44 bytes: eight
// 4-byte fields, two positions and the division.
std::string RibbonKindRecord(int32_t version, int32_t edgeKind, bool edges) {
  std::string out;
  bmd::ByteWriter w(&out);
  w.I32(0);
  if (version < kVersionRibbonRenderCommon) w.I32(1);
  w.I32(1);  // view dependent
  w.I32(kColourFixed);
  w.U32(0xFFFFFFFFu);
  w.I32(kEdgeColoursGiven);
  w.U32(0xFF0000FFu);  // left red
  w.U32(0xFFFF0000u);  // right blue
  w.I32(edgeKind);
  // The positions follow `edges` alone, so the caller must pair it with a fitting `edgeKind`.
  if (edges) {
    w.F32(-2.0f);
    w.F32(3.0f);
  }
  if (version >= kVersionSplineDivision) w.I32(4);
  if (version < kVersionRibbonRenderCommon) w.I32(2);
  return out;
}

std::string TrackKindRecord(int32_t version, int32_t frontKind) {
  std::string out;
  bmd::ByteWriter w(&out);
  w.I32(0);
  w.I32(frontKind);
  // Any other front kind has no value here, and the middle size's kind comes next.
  if (frontKind == kTrackSizeFixed) w.F32(1.5f);
  w.I32(kTrackSizeFixed);
  w.F32(2.5f);
  w.I32(kTrackSizeFixed);
  w.F32(3.5f);
  if (version >= kVersionSplineDivision) w.I32(2);
  for (uint32_t i = 1; i <= 6; ++i) {
    w.I32(kColourFixed);
    // Each colour differs, 0xFF000001 to 0xFF000006, so a swapped pair shows up when read back.
    w.U32(0xFF000000u | i);
  }
  return out;
}

}  // namespace test
}  // namespace particle
