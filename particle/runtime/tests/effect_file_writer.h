// Writers of effect-file pieces for the particle runtime tests: node
// records by version and whole effect files around them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/affine43.h"
#include "particle/runtime/effect_file_constants.h"
#include "particle/runtime/emitter_node.h"
#include "particle/runtime/node_record_constants.h"

namespace particle {
namespace test {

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
  // Any value from 0 up replaces the length word. The second interval and the 0.25 are written
  // only when the length equals kCommonValuesBytes, so it also picks the layout.
  int32_t commonBytes = -1;  // -1: the version's own length
  float interval = 2.5f;
  // Three floats take 12 bytes. A value of 16 adds four zero bytes; one below 12 changes only the
  // stated length, as the three floats are still written.
  int32_t translationBlockBytes = 12;
};

// Nothing in the record names a field, so a value is known only by its position, and each version
// check has to keep its place in the sequence.
inline std::string Write(const Record& r) {
  std::string out;
  bmd::ByteWriter w(&out);
  if (r.version >= kVersionDrawnFlag) w.I32(1);
  if (r.version >= kVersionLookupIndex) w.I32(7);
  const int32_t common =
      r.commonBytes >= 0
          ? r.commonBytes
          : static_cast<int32_t>(r.version >= kVersionCommonRanges ? kCommonValuesBytes : kCommonValuesBytesOld);
  w.I32(common);
  for (int32_t v : {3, 1, 2, 2, 1, 0, 0, 30, 20}) w.I32(v);
  w.F32(r.interval);
  // The second value directly follows the first: an interval of 2.5 is stored as 2.5, 1.5.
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
  // The four floats are written for kForceNone as well; forceKind changes only the kind word.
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
    // These two words come before the depth block's last float, which therefore moves by eight
    // bytes from this version on.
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
    // The four floats belong to kFadeOn, whereas the kFadeNone after them has no values of its
    // own.
    w.I32(kFadeOn);
    for (float v : {30.0f, 0.0f, 0.0f, 1.0f}) w.F32(v);
    w.I32(kFadeNone);
    w.I32(r.uvKind);
    // Any other uvKind is written as the bare kind word.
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

// A name table of the given names (each stored with its terminator).
inline void WriteNameTable(bmd::ByteWriter& w, const std::vector<std::u16string>& names) {
  w.I32(static_cast<int32_t>(names.size()));
  for (const std::u16string& n : names) {
    // The name u"a.png" is stored as 6 and then six 16-bit units, 16 bytes in all.
    w.I32(static_cast<int32_t>(n.size() + 1));
    for (char16_t u : n) w.U16(u);
    w.U16(0);
  }
}

// A tree node of the writer: its kind and children (kinds 0 and -1).
struct TreeNode {
  int32_t kind = kNodeEmitter;
  Record record;
  std::vector<TreeNode> children;
};

// w must write to the same string as out: the record is appended to out directly, while the words
// before and after it go through w.
inline void WriteNode(bmd::ByteWriter& w, std::string* out, const TreeNode& n, int32_t version) {
  w.I32(n.kind);
  if (n.kind != kNodeRoot) {
    Record r = n.record;
    // The file's version replaces the one set in the record, so all nodes share one layout.
    r.version = version;
    out->append(Write(r));
    w.I32(0);  // the empty kind record of kind 0
    if (version >= kVersionCue) w.I32(0);
  }
  // A leaf still writes its count of 0; otherwise each child's whole subtree follows before the
  // next child.
  w.I32(static_cast<int32_t>(n.children.size()));
  for (const TreeNode& c : n.children) WriteNode(w, out, c, version);
}

struct EffectFile {
  int32_t version = 13;
  std::vector<std::u16string> colourImages;
  std::vector<std::u16string> normalImages;
  std::vector<std::u16string> models;
  float magnification = 1.0f;
  int32_t seed = 7;
  int32_t layers = 2;
  TreeNode root{kNodeRoot, Record(), {}};
};

inline std::string WriteEffect(const EffectFile& f) {
  // The four letters go in raw, without length or terminator, and the writer appends after them.
  std::string out("SKFE");
  bmd::ByteWriter w(&out);
  w.I32(f.version);
  WriteNameTable(w, f.colourImages);
  if (f.version >= kVersionImageKinds) {
    WriteNameTable(w, f.normalImages);
    WriteNameTable(w, {});
  }
  // Models, layers and magnification are nested here, so they appear only in versions that also
  // have the sound table.
  if (f.version >= kVersionSoundTable) {
    WriteNameTable(w, {});
    if (f.version >= kVersionModelTable) WriteNameTable(w, f.models);
    if (f.version >= kVersionLayers) {
      w.I32(f.layers);
      w.I32(1);
    }
    if (f.version >= kVersionMagnification) w.F32(f.magnification);
  }
  if (f.version >= kVersionRandomSeed) w.I32(f.seed);
  if (f.version >= kVersionShape) w.I32(0);
  WriteNode(w, &out, f.root, f.version);
  return out;
}

}  // namespace test
}  // namespace particle
