// The parameter records of a node, as read from its node record: common
// values, translation, force field, rotation, scale, generation location,
// depth parameters, the render-common block and the cue block.
#pragma once

#include <stdint.h>

#include "particle/runtime/affine43.h"
#include "particle/runtime/key_curve.h"
#include "particle/runtime/node_record_constants.h"
#include "particle/runtime/particle_values.h"

namespace bmd {
class ByteCursor;
}

namespace particle {

struct CommonValues {
  int32_t maxGeneration = 1;
  int32_t translationBinding = kBindingAlways;
  int32_t rotationBinding = kBindingAlways;
  int32_t scaleBinding = kBindingAlways;
  int32_t removeWhenLifeEnds = 1;
  int32_t removeWhenParentRemoved = 0;
  int32_t removeWhenChildrenRemoved = 0;
  RangeI32 life{1, 1};
  RangeF32 generationInterval{1.0f, 1.0f};
  RangeF32 generationOffset{0.0f, 0.0f};
};

struct PvaVector {
  RangeVec3 position;
  RangeVec3 velocity;
  RangeVec3 acceleration;
};
struct EasingVector {
  RangeVec3 start;
  RangeVec3 end;
  EasingCoefficients easing;
};
struct PvaFloat {
  RangeF32 value;
  RangeF32 velocity;
  RangeF32 acceleration;
};
struct EasingFloat {
  RangeF32 start;
  RangeF32 end;
  EasingCoefficients easing;
};

struct TranslationParam {
  int32_t kind = ParamKindIdentity;
  Vector3 fixed;
  PvaVector pva;
  EasingVector easing;
  KeyCurveVec3 curves;
};

struct ForceFieldParam {
  int32_t kind = kForceNone;
  // Gravity: acceleration x, y, z. Attraction: force, control, minimum and
  // maximum range.
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct RotationParam {
  int32_t kind = ParamKindIdentity;
  Vector3 fixed;
  PvaVector pva;
  EasingVector easing;
  RangeVec3 axis;
  PvaFloat axisPva;
  EasingFloat axisEasing;
  KeyCurveVec3 curves;
};

struct ScaleParam {
  int32_t kind = ParamKindIdentity;
  Vector3 fixed{1.0f, 1.0f, 1.0f};
  PvaVector pva;
  EasingVector easing;
  PvaFloat uniformPva;
  EasingFloat uniformEasing;
  KeyCurveVec3 curves;
};

struct GenerationLocation {
  int32_t orientToGenerationPoint = 0;
  int32_t kind = kLocationPoint;
  RangeVec3 point;
  RangeF32 sphereRadius, sphereRotationX, sphereRotationY;
  int32_t modelIndex = -1;
  int32_t modelMethod = 0;
  int32_t divisions = 0;
  RangeF32 circleRadius, circleStart, circleEnd;
  int32_t order = 0;
  int32_t circleAxis = 2;
  RangeF32 circleNoise;
  RangeVec3 lineStart, lineEnd;
  RangeF32 lineNoise;
};

struct DepthParameters {
  float depthOffset = 0.0f;
  bool depthOffsetScaledByCamera = false;
  bool depthOffsetScaledByParticle = false;
  int32_t sortMode = 0;
  int32_t depthExtraB = 0;
  float depthExtraC = 0.0f;
};

struct FadeParam {
  float length = 0.0f;
  EasingCoefficients easing;
};

struct UvParam {
  int32_t kind = kUvWhole;
  UvRect fixed;
  // Animation.
  UvRect animationStart;
  int32_t frameLength = 0;
  int32_t framesAcross = 0;
  int32_t framesDown = 0;
  int32_t loopMode = kUvLoopOnce;
  RangeI32 startFrame;
  // Scroll.
  RangeVec2 scrollPosition, scrollSize, scrollSpeed;
  // Curves.
  KeyCurveVec2 curvePosition, curveSize;
};

struct RenderCommon {
  int32_t textureIndex = 0;
  int32_t alphaBlend = 0;
  int32_t filterMode = 0;
  int32_t wrapMode = 0;
  bool depthTest = false;
  bool depthWrite = false;
  int32_t fadeInKind = kFadeNone;
  FadeParam fadeIn;
  int32_t fadeOutKind = kFadeNone;
  FadeParam fadeOut;
  UvParam uv;
  int32_t colourInheritance = kInheritNone;
  bool distortion = false;
  float distortionIntensity = 0.0f;
};

struct CueParams {
  int32_t kind = 0;
  // Kept as read, not used.
  int32_t index = 0;
  float pairs[6] = {0, 0, 0, 0, 0, 0};
  int32_t mode = 0;
  int32_t value = 0;
  RangeI32 cueDelay;
};

struct NodeParameters {
  bool isDrawn = true;
  int32_t lookupIndex = -1;
  CommonValues commonValues;
  TranslationParam translation;
  ForceFieldParam forceField;
  RotationParam rotation;
  ScaleParam scale;
  GenerationLocation generationLocation;
  DepthParameters depth;
  RenderCommon renderCommon;
  CueParams cue;

  NodeParameters();
};

// How a node record is read: the file's version, the effect's
// magnification, the settings' coordinate system, the manager's node option.
struct NodeReadOptions {
  int32_t version = 0;
  float magnification = 1.0f;
  int32_t coordinateSystem = 1;
  int32_t nodeOption = 0;
};

// Reads fields 2 to 11 of a non-root node record (drawn flag through the
// render-common block). False (cursor failed) when a field runs past the
// bytes, a sized block is longer than its record, a curve is refused or a
// UV animation could not be evaluated.
bool ReadNodeParameters(bmd::ByteCursor& cursor, const NodeReadOptions& options, NodeParameters* out);
// Reads the cue block (version 1 on) that follows the kind record.
bool ReadCueBlock(bmd::ByteCursor& cursor, const NodeReadOptions& options, CueParams* out);

}  // namespace particle
