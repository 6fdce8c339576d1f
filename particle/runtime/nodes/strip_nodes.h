// Ribbon and track nodes: one strip per sibling group, handed group by
// group to the manager's ribbon or track builder. A node is shared by every
// playing instance of its effect, and its effect may play in several
// managers at once: what a draw builds goes in the drawing manager's
// records (NodeBuilders::drawing), never in the node.
#pragma once

#include <stdint.h>

#include "particle/runtime/emitter_node.h"
#include "particle/runtime/nodes/colour_param.h"
#include "particle/runtime/nodes/node_builders.h"

namespace particle {

// Edge colour and position kinds of the ribbon record.
constexpr int32_t kEdgeColoursGiven = 1;
constexpr int32_t kEdgesDefault = 0;
constexpr int32_t kEdgesGiven = 1;
constexpr float kDefaultEdge = 0.5f;
// The spline division is stored from this version on.
constexpr int32_t kVersionSplineDivision = 13;
// Versions before this carry the alpha blend and texture index in the
// ribbon record.
constexpr int32_t kVersionRibbonRenderCommon = 3;
// Track size kind that carries a value.
constexpr int32_t kTrackSizeFixed = 0;
// The track's colour parameters, in the order the builder takes them.
constexpr int32_t kTrackColours = 6;
constexpr int32_t kTrackMiddleCentre = 4;

// Where a strip kind keeps its builder and its running records in the
// drawing manager's builders.
template <typename Params, typename Record>
struct StripSlots {
  std::unique_ptr<StripBuilder<Params, Record>> NodeBuilders::*builder;
  Params DrawingNodeRecords::*params;
  Record DrawingNodeRecords::*record;
};

// What ribbons and tracks draw alike: the node's parameters once per draw,
// then per sibling group a fresh record counting the group's live
// instances, handed to the manager's builder of the kind (`Node::kSlots`).
template <typename Node, typename Params, typename Record>
class StripEmitterNode : public EmitterNode {
 public:
  explicit StripEmitterNode(Effect* effect) : EmitterNode(effect) {}

  void BeginDraw(void* drawContext, int32_t liveCount, EffectManager* manager) override;
  void BeginGroupDraw(void* drawContext, SiblingGroup* group, EffectManager* manager) override;
  void EndGroupDraw(SiblingGroup* group, EffectManager* manager) override;
  void EndDraw(void* drawContext, EffectManager* manager) override;
};

class RibbonEmitterNode : public StripEmitterNode<RibbonEmitterNode, RibbonNodeParams, RibbonInstanceRecord> {
 public:
  static constexpr StripSlots<RibbonNodeParams, RibbonInstanceRecord> kSlots = {
      &NodeBuilders::ribbon, &DrawingNodeRecords::ribbon, &DrawingNodeRecords::ribbonInstance};

  explicit RibbonEmitterNode(Effect* effect) : StripEmitterNode(effect) {}

  bool LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) override;
  void DrawInstance(ParticleInstance* instance, ParticleInstance* next, EffectManager* manager) override;
  void InitInstance(ParticleInstance* instance, EffectManager* manager) override;
  void UpdateInstance(ParticleInstance* instance, EffectManager* manager) override;
  const ColourParam* SingleColour() const override { return &colour; }
  int32_t GetKind() const override { return kNodeRibbon; }

  RibbonNodeParams NodeParams() const;

  int32_t alphaBlend = 0;
  int32_t textureIndex = 0;
  bool viewDependent = false;
  ColourParam colour;
  int32_t edgeColourKind = 0;
  uint32_t edgeColours[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  int32_t edgePositionKind = kEdgesDefault;
  float edgePositions[2] = {-kDefaultEdge, kDefaultEdge};
  int32_t splineDivision = 1;
};

// A track size: its kind, and its value for the fixed kind.
struct TrackSize {
  int32_t kind = kTrackSizeFixed;
  float value = 0.0f;
};

// What a track group draws once for all its instances.
struct TrackGroupData {
  ColourState colours[kTrackColours];
  float widths[3] = {0.0f, 0.0f, 0.0f};
};

class TrackEmitterNode : public StripEmitterNode<TrackEmitterNode, TrackNodeParams, TrackInstanceRecord> {
 public:
  static constexpr StripSlots<TrackNodeParams, TrackInstanceRecord> kSlots = {
      &NodeBuilders::track, &DrawingNodeRecords::track, &DrawingNodeRecords::trackInstance};

  explicit TrackEmitterNode(Effect* effect) : StripEmitterNode(effect) {}

  bool LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) override;
  void DrawInstance(ParticleInstance* instance, ParticleInstance* next, EffectManager* manager) override;
  void OnGroupCreated(SiblingGroup* group, EffectManager* manager, NodeContainer* container,
                      PlayState* global) override;
  void InitInstance(ParticleInstance* instance, EffectManager* manager) override;
  void UpdateInstance(ParticleInstance* instance, EffectManager* manager) override;
  int32_t GetKind() const override { return kNodeTrack; }

  TrackNodeParams NodeParams() const;
  // The colour of parameter n (builder order) for an instance.
  uint32_t ColourOf(int32_t n, const TrackGroupData& data, const ParticleInstance& instance) const;
  static const TrackGroupData* DataOf(const SiblingGroup* group);

  TrackSize sizes[3];  // front, middle, back
  int32_t splineDivision = 1;
  // Edge left, centre, right, then middle left, centre, right.
  ColourParam colours[kTrackColours];
};

}  // namespace particle
