/*
 * Builds one strip per sibling group for ribbon and track nodes. The shared template finds a
 * kind's builder and records through `Node::kSlots`; a draw runs BeginDraw, then for each group
 * BeginGroupDraw, DrawInstance per particle and EndGroupDraw, and last EndDraw. The running record
 * lives in the manager's `builders.drawing` and carries the index from one particle to the next,
 * so calls of two groups must not interleave. Ribbons keep their colour per particle, while tracks
 * draw start colours and widths once per group and work out each particle's colours from them.
 */
#include "particle/runtime/nodes/strip_nodes.h"

#include <math.h>

#include <new>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/effect_manager.h"
#include "particle/runtime/node_container.h"
#include "particle/runtime/nodes/instance_colour.h"
#include "particle/runtime/nodes/render_fields.h"
#include "particle/runtime/particle_instance.h"
#include "particle/runtime/play_state.h"

namespace particle {

// OnGroupCreated constructs this type in the group's raw storage; a larger type would write past
// its end.
static_assert(sizeof(TrackGroupData) <= kGroupNodeDataBytes, "the track's group data fits the group");

namespace {

// The file stores the track colours as edge left, middle left, edge centre,
// middle centre, edge right, middle right.
constexpr int32_t kTrackFileToBuilder[kTrackColours] = {0, 3, 1, 4, 2, 5};

}  // namespace

// The cast to Node picks the kind's own NodeParams at compile time, as that method is not virtual.
// Without a builder nothing is set up, and the other draw calls make the same test.
template <typename Node, typename Params, typename Record>
void StripEmitterNode<Node, Params, Record>::BeginDraw(void* drawContext, int32_t liveCount, EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  StripBuilder<Params, Record>* b = (builders.*Node::kSlots.builder).get();
  if (!b) return;
  Params& params = builders.drawing.*Node::kSlots.params;
  params = static_cast<const Node*>(this)->NodeParams();
  b->BeginRendering(drawContext, params, liveCount, rendererUserData);
}

template <typename Node, typename Params, typename Record>
void StripEmitterNode<Node, Params, Record>::BeginGroupDraw(void* drawContext, SiblingGroup* group,
                                                            EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  StripBuilder<Params, Record>* b = (builders.*Node::kSlots.builder).get();
  if (!b) return;
  Record& record = builders.drawing.*Node::kSlots.record;
  // A fresh record restarts the index and drops what the previous group left behind.
  record = Record();
  record.instanceCount = group->live.count;
  // The first particle's rectangle serves the whole strip: neither DrawInstance writes `uv`. An
  // empty group keeps the record's default.
  if (group->live.head) record.uv = group->live.head->GetUvRect();
  b->BeginBuild(drawContext, builders.drawing.*Node::kSlots.params, record.instanceCount, rendererUserData);
}

template <typename Node, typename Params, typename Record>
void StripEmitterNode<Node, Params, Record>::EndGroupDraw(SiblingGroup*, EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  if (StripBuilder<Params, Record>* b = (builders.*Node::kSlots.builder).get()) {
    // Passes the count taken in BeginGroupDraw, so begin and end agree for the builder.
    b->EndGroup(builders.drawing.*Node::kSlots.params, (builders.drawing.*Node::kSlots.record).instanceCount,
                rendererUserData);
  }
}

template <typename Node, typename Params, typename Record>
void StripEmitterNode<Node, Params, Record>::EndDraw(void* drawContext, EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  if (StripBuilder<Params, Record>* b = (builders.*Node::kSlots.builder).get()) {
    b->EndBuild(drawContext, builders.drawing.*Node::kSlots.params, rendererUserData);
  }
}

// The template's bodies are in this file, so each strip kind needs its instantiation here, where
// its node class and kSlots are complete; a new kind without one would not link.
template class StripEmitterNode<RibbonEmitterNode, RibbonNodeParams, RibbonInstanceRecord>;
template class StripEmitterNode<TrackEmitterNode, TrackNodeParams, TrackInstanceRecord>;

bool RibbonEmitterNode::LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) {
  const int32_t version = options.version;
  cursor.I32();
  if (version < kVersionRibbonRenderCommon) alphaBlend = cursor.I32();
  viewDependent = cursor.I32() != 0;
  if (!cursor.ok() || !ReadColourParam(cursor, version, false, &colour)) return false;
  edgeColourKind = cursor.I32();
  if (edgeColourKind == kEdgeColoursGiven) {
    edgeColours[0] = cursor.U32();
    edgeColours[1] = cursor.U32();
  }
  edgePositionKind = cursor.I32();
  // From kVersionMagnifiedFrom on, default edges are stored too and become given ones. An older
  // default record stores none, keeps its kind, and draws with plus and minus kDefaultEdge.
  if (edgePositionKind == kEdgesGiven || (edgePositionKind == kEdgesDefault && version >= kVersionMagnifiedFrom)) {
    edgePositions[0] = cursor.F32();
    edgePositions[1] = cursor.F32();
    edgePositionKind = kEdgesGiven;
    // Older given edges stay unscaled. In newer records, edges -0.5 and 0.5 with a magnification
    // of 2 become -1 and 1.
    if (version >= kVersionMagnifiedFrom) {
      edgePositions[0] *= options.magnification;
      edgePositions[1] *= options.magnification;
    }
  }
  // Records before version 13 keep the division of 1 set in the header.
  if (version >= kVersionSplineDivision) splineDivision = cursor.I32();
  if (version < kVersionRibbonRenderCommon) textureIndex = cursor.I32();
  return cursor.ok();
}

RibbonNodeParams RibbonEmitterNode::NodeParams() const {
  RibbonNodeParams p;
  SetRenderFields(*this, &p);
  p.viewDependent = viewDependent;
  p.splineDivision = splineDivision;
  return p;
}

// Describes the piece of strip from this particle to the next: colours 0 and 1 come from this one,
// 2 and 3 from the next.
void RibbonEmitterNode::DrawInstance(ParticleInstance* instance, ParticleInstance* next, EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  RibbonBuilder* b = builders.ribbon.get();
  if (!b) return;
  RibbonInstanceRecord& record = builders.drawing.ribbonInstance;
  const uint32_t t = InheritedCurrentColour(*this, *instance);
  // The last particle has no next one and uses its own colour at both ends.
  const uint32_t m = next ? InheritedCurrentColour(*this, *next) : t;
  record.colour = t;
  const bool given = edgeColourKind == kEdgeColoursGiven;
  record.colours[0] = WithOverride(given ? MultiplyColours(t, edgeColours[0]) : t, *instance);
  record.colours[1] = WithOverride(given ? MultiplyColours(t, edgeColours[1]) : t, *instance);
  record.colours[2] = given ? MultiplyColours(m, edgeColours[0]) : m;
  record.colours[3] = given ? MultiplyColours(m, edgeColours[1]) : m;
  if (edgePositionKind == kEdgesGiven) {
    record.left = edgePositions[0];
    record.right = edgePositions[1];
  } else if (edgePositionKind == kEdgesDefault) {
    record.left = -kDefaultEdge;
    record.right = kDefaultEdge;
  }
  record.world = instance->globalMatrix();
  b->BuildInstance(builders.drawing.ribbon, record, rendererUserData);
  // Raised after the build, so the first particle goes out with the index of the fresh record.
  ++record.index;
}

void RibbonEmitterNode::InitInstance(ParticleInstance* instance, EffectManager*) {
  InitInstanceColour(colour, *this, instance);
}

void RibbonEmitterNode::UpdateInstance(ParticleInstance* instance, EffectManager*) {
  UpdateInstanceColour(colour, *this, instance);
}

bool TrackEmitterNode::LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) {
  const int32_t version = options.version;
  cursor.I32();
  for (TrackSize& s : sizes) {
    s.kind = cursor.I32();
    // Only the fixed kind is followed by a float; reading one for another kind would misplace all
    // later fields. A size of 1.5 with a magnification of 2 is kept as 3.
    if (s.kind == kTrackSizeFixed) {
      s.value = cursor.F32();
      if (version >= kVersionMagnifiedFrom) s.value *= options.magnification;
    }
  }
  if (version >= kVersionSplineDivision) splineDivision = cursor.I32();
  if (!cursor.ok()) return false;
  for (int32_t i = 0; i < kTrackColours; ++i) {
    // File entry 1, middle left, lands in slot 3, and entry 3, middle centre, in slot 4, which is
    // kTrackMiddleCentre.
    if (!ReadColourParam(cursor, version, true, &colours[kTrackFileToBuilder[i]])) return false;
  }
  return true;
}

TrackNodeParams TrackEmitterNode::NodeParams() const {
  TrackNodeParams p;
  SetRenderFields(*this, &p);
  p.splineDivision = splineDivision;
  return p;
}

// Valid only after OnGroupCreated has constructed the data in the group's storage.
const TrackGroupData* TrackEmitterNode::DataOf(const SiblingGroup* group) {
  return std::launder(reinterpret_cast<const TrackGroupData*>(group->nodeData));
}

void TrackEmitterNode::OnGroupCreated(SiblingGroup* group, EffectManager*, NodeContainer*, PlayState* global) {
  TrackGroupData* data = ::new (group->nodeData) TrackGroupData();
  // No particle stands behind a group's colours, so they start from an empty context.
  ColourContext none;
  for (int32_t n = 0; n < kTrackColours; ++n) InitColour(colours[n], *global, none, &data->colours[n]);
  // Sizes of another kind store no value: their widths stay 0.
  for (int i = 0; i < 3; ++i) {
    if (sizes[i].kind == kTrackSizeFixed) data->widths[i] = sizes[i].value;
  }
}

// Starts from the group's start colour, then applies easing or curves, inheritance, fade and
// override in that order. Times are cut to whole frames: a living time of 3.7 gives the colour of
// frame 3.
uint32_t TrackEmitterNode::ColourOf(int32_t n, const TrackGroupData& data, const ParticleInstance& instance) const {
  const ColourParam& p = colours[n];
  const ColourState& s = data.colours[n];
  const float t = floorf(instance.livingTime());
  uint32_t c = s.startColour;
  if (p.kind == kColourEasing) {
    c = EaseColour(p.easing, s.startColour, s.endColour, p.start.mode == kColourModeHsv, t, floorf(instance.life()));
  } else if (p.kind == kColourCurves && p.curves) {
    c = CurveColour(*p.curves, s.base, t);
  }
  c = InheritColour(*this, instance, c);
  const ColourContext faded = InstanceColourContext(*this, instance, true);
  // Only the top byte, alpha, fades: alpha 255 with a fade of 0.5 gives 127.5, cut to 127. A
  // negative product becomes 0, as its bits would otherwise wrap to a large alpha.
  if (fabsf(1.0f - faded.fade) > kFadeTolerance) {
    const float a = static_cast<float>(ColourChannel(c, 3)) * faded.fade;
    c = (c & 0x00FFFFFFu) | (static_cast<uint32_t>(a > 0.0f ? static_cast<int32_t>(a) : 0) << 24);
  }
  return WithOverride(c, instance);
}

void TrackEmitterNode::DrawInstance(ParticleInstance* instance, ParticleInstance*, EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  TrackBuilder* b = builders.track.get();
  if (!b) return;
  // The group's data belongs to the playing instance being drawn.
  const TrackGroupData& data = *DataOf(instance->group);
  TrackInstanceRecord& record = builders.drawing.trackInstance;
  for (int32_t n = 0; n < 3; ++n) {
    record.edgeColours[n] = ColourOf(n, data, *instance);
    // The middle colours follow the three edge colours: n 1 takes slot 1 for the edge centre and
    // slot 4 for the middle centre.
    record.middleColours[n] = ColourOf(n + 3, data, *instance);
  }
  record.frontWidth = data.widths[0];
  record.middleWidth = data.widths[1];
  record.backWidth = data.widths[2];
  record.world = instance->globalMatrix();
  b->BuildInstance(builders.drawing.track, record, rendererUserData);
  ++record.index;
}

// Children of a track inherit its middle centre colour. The group's data must exist by now, since
// the colour is worked out from it.
void TrackEmitterNode::InitInstance(ParticleInstance* instance, EffectManager*) {
  const uint32_t c = ColourOf(kTrackMiddleCentre, *DataOf(instance->group), *instance);
  for (int i = 0; i < 4; ++i) instance->childColour()[i] = ColourChannel(c, i);
}

// The colour depends on the living time, so what children inherit is worked out afresh.
void TrackEmitterNode::UpdateInstance(ParticleInstance* instance, EffectManager* manager) {
  InitInstance(instance, manager);
}

}  // namespace particle
