// Kind codes and record sizes of a node record's parameter blocks, shared
// by the reader, the evaluation and the tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace particle {

// Set by the reader for a fixed translation or rotation of zero or a fixed
// scale of one; never stored in a file.
constexpr int32_t ParamKindIdentity = 2147483646;
// Fixed values this close to zero (or one for scale) become the identity.
constexpr float kIdentityTolerance = 1e-8f;

// File versions at which fields appear.
constexpr int32_t kVersionCue = 1;
constexpr int32_t kVersionRenderCommon = 3;
constexpr int32_t kVersionDepthFlags = 5;
constexpr int32_t kVersionMagnifiedFrom = 8;  // and below kVersionMagnifiedBelow
constexpr int32_t kVersionMagnifiedBelow = 2;
// Whether node distances of a file version are magnified.
inline bool IsMagnifiedVersion(int32_t version) {
  return version >= kVersionMagnifiedFrom || version < kVersionMagnifiedBelow;
}
constexpr int32_t kVersionCommonRanges = 9;
constexpr int32_t kVersionDistortion = 9;
constexpr int32_t kVersionDrawnFlag = 10;
constexpr int32_t kVersionColourInheritance = 10;
constexpr int32_t kVersionCircleAxis = 10;
constexpr int32_t kVersionUvRanges = 10;
constexpr int32_t kVersionDepthParameters = 12;
constexpr int32_t kVersionLookupIndex = 13;
constexpr int32_t kVersionSortMode = 13;

// Common values: 52 bytes from version 9 on, 44 before.
constexpr size_t kCommonValuesBytes = 52;
constexpr size_t kCommonValuesBytesOld = 44;

// Translation kinds.
constexpr int32_t kTranslationFixed = 0;
constexpr int32_t kTranslationPva = 1;
constexpr int32_t kTranslationEasing = 2;
constexpr int32_t kTranslationCurves = 3;
// Rotation kinds.
constexpr int32_t kRotationFixed = 0;
constexpr int32_t kRotationPva = 1;
constexpr int32_t kRotationEasing = 2;
constexpr int32_t kRotationAxisPva = 3;
constexpr int32_t kRotationAxisEasing = 4;
constexpr int32_t kRotationCurves = 5;
// Scale kinds.
constexpr int32_t kScaleFixed = 0;
constexpr int32_t kScalePva = 1;
constexpr int32_t kScaleEasing = 2;
constexpr int32_t kScaleUniformPva = 3;
constexpr int32_t kScaleUniformEasing = 4;
constexpr int32_t kScaleCurves = 5;
// Sizes of the sized blocks of the kinds above.
constexpr size_t kFixedVectorBytes = 12;
constexpr size_t kPvaBytes = 72;
constexpr size_t kEasingBytes = 60;
constexpr size_t kAxisPvaBytes = 48;
constexpr size_t kAxisEasingBytes = 52;
constexpr size_t kUniformPvaBytes = 24;
constexpr size_t kUniformEasingBytes = 28;
// The longest sized block of a node record.
constexpr size_t kMaxSizedBlockBytes = 72;

// Force field kinds (each with a 16-byte block of four floats).
constexpr int32_t kForceNone = 0;
constexpr int32_t kForceGravity = 1;
constexpr int32_t kForceAttraction = 2;
constexpr size_t kForceFieldBytes = 16;

// Generation location kinds.
constexpr int32_t kLocationPoint = 0;
constexpr int32_t kLocationSphere = 1;
constexpr int32_t kLocationModel = 2;
constexpr int32_t kLocationCircle = 3;
constexpr int32_t kLocationLine = 4;

// Binding of an instance to its parent's translation, rotation or scale.
constexpr int32_t kBindingNone = 0;
constexpr int32_t kBindingAtCreation = 1;
constexpr int32_t kBindingAlways = 2;
constexpr int32_t kBindingRoot = 3;

// Fades.
constexpr int32_t kFadeNone = 0;
constexpr int32_t kFadeOn = 1;

// UV kinds.
constexpr int32_t kUvWhole = 0;
constexpr int32_t kUvFixed = 1;
constexpr int32_t kUvAnimation = 2;
constexpr int32_t kUvScroll = 3;
constexpr int32_t kUvCurves = 4;
// UV animation loop modes.
constexpr int32_t kUvLoopOnce = 0;
constexpr int32_t kUvLoopRepeat = 1;
constexpr int32_t kUvLoopBackAndForth = 2;

// Colour inheritance.
constexpr int32_t kInheritNone = 0;
constexpr int32_t kInheritAtCreation = 1;
constexpr int32_t kInheritAlways = 2;

// Cue kind that carries the cue record.
constexpr int32_t kCueWithRecord = 1;

// Node option 1 drops force fields and distortion.
constexpr int32_t kNodeOptionPlain = 1;

// Limits of an outside node tree: nesting depth and number of nodes.
constexpr int32_t kMaxNodeDepth = 64;
constexpr int32_t kMaxNodes = 65536;
// The smallest node record: its kind code and its child count.
constexpr size_t kMinNodeRecordBytes = 8;

}  // namespace particle
