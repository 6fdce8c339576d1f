// Writers of particle effect files ("SKFE"): node records by version and
// whole effect files around them. Linked by the particle tests and tools,
// never by the library.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/affine43.h"
#include "particle/runtime/effect.h"
#include "particle/runtime/effect_file_constants.h"
#include "particle/runtime/emitter_node.h"
#include "particle/runtime/node_record_constants.h"
#include "particle/runtime/particle_values.h"

namespace particle {

class EffectManager;

namespace test {

// What a test record holds; the writer lays it out for the version.
struct Record {
  int32_t version = 13;
  int32_t translationKind = kTranslationFixed;
  Vector3 translation{1, 2, 3};
  int32_t forceKind = kForceNone;
  int32_t rotationKind = kRotationFixed;
  Vector3 rotation{0.1f, 0.2f, 0.3f};
  // The fixed scale (one: the identity).
  Vector3 scale{1, 1, 1};
  int32_t uvKind = kUvWhole;
  int32_t uvFrameLength = 4;
  int32_t uvFramesAcross = 4;
  int32_t uvFramesDown = 2;
  int32_t distortion = 0;
  // The fade-in of the render record (30 frames when on).
  int32_t fadeInKind = kFadeOn;
  int32_t commonBytes = -1;  // -1: the version's own length
  float interval = 2.5f;
  int32_t translationBlockBytes = 12;
  // Common values the playing tests vary.
  int32_t maxGeneration = 3;
  int32_t translationBinding = 1;
  int32_t rotationBinding = 2;
  int32_t scaleBinding = 2;
  int32_t removeWhenLifeEnds = 1;
  RangeI32 life{30, 20};
  // Without `rangesAsGiven` the low interval bound is `interval` - 1 and
  // the offsets are 0.5 and 0.25.
  bool rangesAsGiven = false;
  float intervalLow = 0.0f;
  RangeF32 offset{0.5f, 0.25f};
  // When set, the translation block's floats (its size follows them).
  std::vector<float> translationBlock;
  // The point location's range.
  std::vector<float> location{1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f};
};

std::string Write(const Record& r);

// A record that emits `count` instances every `interval` frames from time 0,
// each living `life` frames, with its ranges as given.
Record Emitting(int32_t count, float interval, int32_t life);

// A name table of the given names (each stored with its terminator).
void WriteNameTable(bmd::ByteWriter& w, const std::vector<std::u16string>& names);

// A tree node of the writer: its kind and children (kinds 0 and -1).
struct TreeNode {
  int32_t kind = kNodeEmitter;
  Record record;
  std::vector<TreeNode> children;
  // The kind record's bytes; empty: the unused i32 of kind 0.
  std::string kindRecord;
};

void WriteNode(bmd::ByteWriter& w, std::string* out, const TreeNode& n, int32_t version);

struct EffectFile {
  int32_t version = 13;
  std::vector<std::u16string> colourImages;
  std::vector<std::u16string> normalImages;
  std::vector<std::u16string> models;
  float magnification = 1.0f;
  int32_t seed = 7;
  int32_t layers = 2;
  int32_t backLayers = 1;
  TreeNode root{kNodeRoot, Record(), {}, {}};
};

std::string WriteEffect(const EffectFile& f);

// Writes the file and loads it into the manager, with no base path and
// magnification 1.
EffectRef LoadInto(EffectManager* manager, const EffectFile& f);
// A root with one emitter child of the given record, loaded into the manager.
EffectRef LoadWithChild(EffectManager* manager, const Record& child);

// Kind records of a ribbon (view dependent, fixed white, edge colours left
// red and right blue, the given edge kind, edge positions -2 and 3 when
// `edges` is set, spline division 4) and of a track (front size of
// `frontKind`, 1.5 when fixed; middle 2.5, back 3.5; spline division 2;
// fixed colours 1..6 in the red channel, in file order) of `version`.
std::string RibbonKindRecord(int32_t version, int32_t edgeKind, bool edges);
std::string TrackKindRecord(int32_t version, int32_t frontKind);

}  // namespace test
}  // namespace particle
