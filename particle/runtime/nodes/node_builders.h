// What the drawable node kinds hand to the drawing side: the per-node and
// per-instance records of sprites, models, rings, ribbons and tracks, and the builder interfaces
// the drawing side implements and installs in a manager.
#pragma once

#include <stdint.h>

#include <memory>

#include "particle/runtime/affine43.h"
#include "particle/runtime/particle_values.h"

namespace particle {

class Effect;

// What every drawable kind's node record carries: its effect and the
// node's render settings.
struct NodeRenderParams {
  const Effect* effect = nullptr;
  int32_t textureIndex = 0;
  int32_t alphaBlend = 0;
  int32_t filterMode = 0;
  int32_t wrapMode = 0;
  uint8_t depthTest = 0;
  uint8_t depthWrite = 0;
  uint8_t distortion = 0;
  float distortionIntensity = 0.0f;
};

// The record of the kinds placed by their own matrix (sprites, models,
// rings): the render settings, the manager's handedness and the depth
// offsets.
struct PlacedNodeParams : NodeRenderParams {
  int32_t billboard = 0;
  uint8_t rightHanded = 0;
  float depthOffset = 0.0f;
  uint8_t depthOffsetScaledByCamera = 0;
  uint8_t depthOffsetScaledByParticle = 0;
};

struct SpriteNodeParams : PlacedNodeParams {
  int32_t sortMode = 0;
  // The manager's reference axis in BuildInstance; zero at begin and end.
  Vector3 up;
};

struct SpriteInstanceParams {
  Affine43 world;
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t cornerColours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  Vector2 cornerPositions[4];
  UvRect uv;
};

struct ModelNodeParams : PlacedNodeParams {
  uint8_t lighting = 0;
  int32_t culling = 0;
  int32_t modelIndex = 0;
  int32_t normalTextureIndex = 0;
  float magnification = 1.0f;
};

struct ModelInstanceParams {
  Affine43 world;
  UvRect uv;
  uint32_t colour = 0xFFFFFFFFu;
  // Living time in whole frames.
  int32_t time = 0;
};

struct RingNodeParams : PlacedNodeParams {
  int32_t divisionCount = 0;
};

struct RingInstanceRecord {
  Affine43 world;
  float viewingAngle = 0.0f;
  Vector2 outerLocation;
  Vector2 innerLocation;
  float centreRatio = 0.0f;
  uint32_t outerColour = 0xFFFFFFFFu;
  uint32_t centreColour = 0xFFFFFFFFu;
  uint32_t innerColour = 0xFFFFFFFFu;
  UvRect uv;
};

// The builders of the single-quad and single-mesh kinds take a node's
// instances in one run: BeginBuild once per node and frame, BuildInstance
// per instance, then EndBuild.
template <typename NodeParams, typename Record>
class InstanceBuilder {
 public:
  virtual ~InstanceBuilder() = default;
  virtual void BeginBuild(void* drawContext, const NodeParams& params, int32_t count, void* userData) = 0;
  virtual void BuildInstance(const NodeParams& params, const Record& instance, void* userData) = 0;
  virtual void EndBuild(void* drawContext, const NodeParams& params, void* userData) = 0;
};

using SpriteBuilder = InstanceBuilder<SpriteNodeParams, SpriteInstanceParams>;
using ModelBuilder = InstanceBuilder<ModelNodeParams, ModelInstanceParams>;
using RingBuilder = InstanceBuilder<RingNodeParams, RingInstanceRecord>;

struct RibbonNodeParams : NodeRenderParams {
  uint8_t viewDependent = 0;
  int32_t splineDivision = 1;
};

struct RibbonInstanceRecord {
  int32_t instanceCount = 0;
  int32_t index = 0;
  Affine43 world;
  uint32_t colour = 0xFFFFFFFFu;
  // Left and right at this instance, left and right at the next.
  uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  float left = 0.0f;
  float right = 0.0f;
  float unused[2] = {0.0f, 0.0f};
  UvRect uv;
};

// A track record starts without a texture index until its node fills it.
inline constexpr int32_t kTrackNoTexture = -1;

struct TrackNodeParams : NodeRenderParams {
  TrackNodeParams() { textureIndex = kTrackNoTexture; }
  int32_t splineDivision = 1;
};

struct TrackInstanceRecord {
  int32_t instanceCount = 0;
  int32_t index = 0;
  Affine43 world;
  // Left, centre, right.
  uint32_t edgeColours[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t middleColours[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  float frontWidth = 0.0f;
  float middleWidth = 0.0f;
  float backWidth = 0.0f;
  UvRect uv;
};

// Strip builders take their instances group by group: BeginRendering once
// per node and frame, then per group BeginBuild, BuildInstance per
// instance and EndGroup, then EndBuild.
template <typename NodeParams, typename Record>
class StripBuilder {
 public:
  virtual ~StripBuilder() = default;
  virtual void BeginRendering(void* drawContext, const NodeParams& params, int32_t liveCount, void* userData) = 0;
  virtual void BeginBuild(void* drawContext, const NodeParams& params, int32_t count, void* userData) = 0;
  virtual void BuildInstance(const NodeParams& params, const Record& record, void* userData) = 0;
  virtual void EndGroup(const NodeParams& params, int32_t count, void* userData) = 0;
  virtual void EndBuild(void* drawContext, const NodeParams& params, void* userData) = 0;
};

using RibbonBuilder = StripBuilder<RibbonNodeParams, RibbonInstanceRecord>;
using TrackBuilder = StripBuilder<TrackNodeParams, TrackInstanceRecord>;

// The builders of a manager, owned by it; empty ones draw nothing.
// The records of the node a manager is drawing: the node's BeginDraw sets
// the one of its kind and each of its instances hands it on, so that it is
// made once per node and frame, not per instance. A manager draws one node
// at a time, under its lock.
// The strip kinds keep their group's running record there too: an effect's
// nodes are shared by every playing instance of it, and are never written
// while they are drawn.
struct DrawingNodeRecords {
  SpriteNodeParams sprite;
  ModelNodeParams model;
  RingNodeParams ring;
  RibbonNodeParams ribbon;
  RibbonInstanceRecord ribbonInstance;
  TrackNodeParams track;
  TrackInstanceRecord trackInstance;
};

struct NodeBuilders {
  std::unique_ptr<SpriteBuilder> sprite;
  std::unique_ptr<ModelBuilder> model;
  std::unique_ptr<RingBuilder> ring;
  std::unique_ptr<RibbonBuilder> ribbon;
  std::unique_ptr<TrackBuilder> track;
  DrawingNodeRecords drawing;
};

}  // namespace particle
