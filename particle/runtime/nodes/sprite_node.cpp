/*
 * Hands the live particles of a sprite node to the manager's sprite builder as quads. Loading
 * fills the billboard, colour and corner fields once; a draw then starts in BeginDraw, which
 * stores the node's record in `builders.drawing.sprite`, and the later build calls read that
 * record, so BeginDraw has to come first. DrawGroup works either from the group's rows or from its
 * particle list, and both paths must give the same sprites as DrawInstance. Colours multiply in
 * one order throughout: current, inherited, corner, then the play state's override.
 */
#include "particle/runtime/nodes/sprite_node.h"

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/effect_manager.h"
#include "particle/runtime/node_container.h"
#include "particle/runtime/nodes/instance_colour.h"
#include "particle/runtime/nodes/render_fields.h"
#include "particle/runtime/particle_instance.h"
#include "particle/runtime/particle_runtime_constants.h"

namespace particle {

namespace {

// A unit square around the origin, x changing first: corners 0 and 1 share y -0.5, corners 2 and 3
// share y 0.5. The order is row by row, not a walk around the outline.
constexpr Vector2 kDefaultCorners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};

}  // namespace

SpriteEmitterNode::SpriteEmitterNode(Effect* effect) : EmitterNode(effect) {
  for (int i = 0; i < 4; ++i) cornerPositions[i] = kDefaultCorners[i];
}

// Reads in stored order; a field that is skipped or read twice shifts everything behind it. On
// failure the fields read so far keep their new values.
bool SpriteEmitterNode::LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) {
  const int32_t version = options.version;
  // The value is dropped, but the read is needed to move the cursor past it.
  cursor.I32();
  drawOrder = cursor.I32();
  // A version 2 record has the alpha blend here and the texture index after the corners; a version
  // 3 record has neither.
  if (version < kVersionSpriteRenderCommon) params.renderCommon.alphaBlend = cursor.I32();
  billboard = cursor.I32();
  if (!cursor.ok() || !ReadColourParam(cursor, version, true, &colour)) return false;
  cornerColourKind = cursor.I32();
  if (cornerColourKind == kCornerColoursGiven) {
    for (uint32_t& c : cornerColours) c = cursor.U32();
  }
  cornerPositionKind = cursor.I32();
  // From kVersionMagnifiedFrom on, the default kind also stores its four corners, so they must be
  // read. Older default records store none.
  const bool given = cornerPositionKind == kCornersGiven ||
                     (cornerPositionKind == kCornersDefault && version >= kVersionMagnifiedFrom);
  if (given) {
    // Checked for all four corners at once, so a record that is cut short leaves cornerPositions
    // untouched.
    if (!cursor.Has(kCornerPositionBytes)) {
      cursor.Fail();
      return false;
    }
    for (Vector2& p : cornerPositions) {
      p.x = cursor.F32();
      p.y = cursor.F32();
    }
    cornerPositionKind = kCornersGiven;
  } else if (cornerPositionKind == kCornersDefault) {
    // Writing the square out and marking it as given lets the draw code test a single kind. Any
    // kind other than default and given stays as it is and draws with zero corners.
    for (int i = 0; i < 4; ++i) cornerPositions[i] = kDefaultCorners[i];
    cornerPositionKind = kCornersGiven;
  }
  if (version < kVersionSpriteRenderCommon) params.renderCommon.textureIndex = cursor.I32();
  // Scaled once at load, so drawing needs no magnification: with a magnification of 2, corner
  // (-0.5, 0.5) becomes (-1, 1).
  if (cornerPositionKind == kCornersGiven && IsMagnifiedVersion(version)) {
    for (Vector2& p : cornerPositions) {
      p.x *= options.magnification;
      p.y *= options.magnification;
    }
  }
  return cursor.ok();
}

SpriteNodeParams SpriteEmitterNode::NodeParams(EffectManager* manager) const {
  SpriteNodeParams p;
  SetPlacedRenderFields(*this, *manager, &p);
  p.billboard = billboard;
  p.sortMode = params.depth.sortMode;
  return p;
}

void SpriteEmitterNode::BeginDraw(void* drawContext, int32_t liveCount, EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  if (SpriteBuilder* b = builders.sprite.get()) {
    SpriteNodeParams& p = builders.drawing.sprite;
    p = NodeParams(manager);
    b->BeginBuild(drawContext, p, liveCount, rendererUserData);
    // NodeParams leaves `up` at zero. `p` refers to the manager's record, so the axis set here
    // reaches the BuildInstance calls that follow.
    p.up = manager->GetReferenceAxis();
  }
}

void SpriteEmitterNode::DrawInstance(ParticleInstance* instance, ParticleInstance*, EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  SpriteBuilder* b = builders.sprite.get();
  if (!b) return;
  const auto& areas = manager->visibleAreas().areas();
  // An empty list of areas means no culling, not that nothing is visible.
  if (!areas.empty() && !IsVisibleInAny(areas, instance->globalMatrix())) return;
  const uint32_t c = InheritedCurrentColour(*this, *instance);
  SpriteInstanceParams ip;
  ip.world = instance->globalMatrix();
  ip.colour = InstanceColourState(instance)->colour;
  if (cornerColourKind == kCornerColoursGiven) {
    for (int k = 0; k < 4; ++k) ip.cornerColours[k] = WithOverride(MultiplyColours(c, cornerColours[k]), *instance);
  } else {
    const uint32_t corner = WithOverride(c, *instance);
    for (uint32_t& k : ip.cornerColours) k = corner;
  }
  for (int k = 0; k < 4; ++k) {
    ip.cornerPositions[k] = cornerPositionKind == kCornersGiven ? cornerPositions[k] : Vector2{};
  }
  ip.uv = instance->GetUvRect();
  b->BuildInstance(builders.drawing.sprite, ip, rendererUserData);
}

// Returns how many particles were walked, not how many were built: both paths also count those
// that culling drops.
int32_t SpriteEmitterNode::DrawGroup(SiblingGroup* group, bool isDrawn, EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  SpriteBuilder* b = builders.sprite.get();
  if (!isDrawn || !b) return EmitterNode::DrawGroup(group, isDrawn, manager);
  // What DrawInstance decides per particle from the node alone is decided
  // here once: the inheritance, the corner kinds and positions, and a UV
  // rectangle that does not move. The record is filled once and each
  // particle writes only what is its own.
  const auto& areas = manager->visibleAreas().areas();
  const int32_t inherit = params.renderCommon.colourInheritance;
  const bool inherits = inherit == kInheritAtCreation || inherit == kInheritAlways;
  const bool givenCorners = cornerColourKind == kCornerColoursGiven;
  const int32_t uvKind = params.renderCommon.uv.kind;
  // A whole or fixed rectangle is the same for each particle; the other kinds depend on the
  // particle's time.
  const bool uvMoves = uvKind != kUvWhole && uvKind != kUvFixed;
  const PlayState* state = group->state;
  const SpriteNodeParams& nodeParams = builders.drawing.sprite;
  SpriteInstanceParams ip;
  for (int k = 0; k < 4; ++k) {
    ip.cornerPositions[k] = cornerPositionKind == kCornersGiven ? cornerPositions[k] : Vector2{};
  }
  bool uvSet = false;
  int32_t drawn = 0;
  const int32_t now = manager->updateCount();
  // Null when the node is not drawn plainly or the group has no rows for this update; the list
  // path below then serves.
  const PlainRows* rows = plainDraw ? group->CurrentRows(now) : nullptr;
  if (rows) {
    // The update left each particle's transform and colours side by side
    // in the group's rows; the UV rectangle does not move (plainDraw), the
    // list's first particle gives it.
    const int32_t n = rows->count;
    if (n > 0) ip.uv = group->live.head->GetUvRect();
    const bool overrides = state->colourOverride != 0;
    const uint8_t* o = state->overrideColour;
    // The override belongs to the group's play state, so it is packed once, ahead of the loop.
    const uint32_t overrideColour = PackColour(o[0], o[1], o[2], o[3]);
    // The builder is called for each sprite: what the loop reads is held
    // in locals, which the call cannot change.
    const Affine43* const world = rows->world;
    const ColourState* const colours = rows->colour;
    const ColourBytes* const inherited = inherits ? rows->inherited : nullptr;
    const bool culls = !areas.empty();
    uint32_t corners[4];
    for (int j = 0; j < 4; ++j) corners[j] = cornerColours[j];
    const bool newestFirst = drawOrder != 0;
    SpriteBuilder* const builder = b;
    void* const userData = rendererUserData;
    for (int32_t k = 0; k < n; ++k) {
      // With n 3 and newestFirst set, k 0, 1, 2 visits rows 2, 1, 0.
      const int32_t i = newestFirst ? n - 1 - k : k;
      if (culls && !IsVisibleInAny(areas, world[i])) continue;
      uint32_t c = colours[i].currentColour;
      if (inherited) {
        const uint8_t* h = inherited[i].c;
        c = MultiplyColours(c, PackColour(h[0], h[1], h[2], h[3]));
      }
      ip.world = world[i];
      ip.colour = colours[i].colour;
      if (givenCorners) {
        for (int j = 0; j < 4; ++j) {
          const uint32_t v = MultiplyColours(c, corners[j]);
          ip.cornerColours[j] = overrides ? MultiplyColours(v, overrideColour) : v;
        }
      } else {
        const uint32_t corner = overrides ? MultiplyColours(c, overrideColour) : c;
        for (uint32_t& j : ip.cornerColours) j = corner;
      }
      builder->BuildInstance(nodeParams, ip, userData);
    }
    return n;
  }
  ForEachDrawnParticle(group, drawOrder, manager->pool(), [&](ParticleInstance* p, ParticleInstance*) {
    ++drawn;
    // An update may skip the transform of a hidden particle, so the matrix must be brought up
    // before the culling test and the copy read it.
    BringTransformUp(p, now);
    if (!areas.empty() && !IsVisibleInAny(areas, p->globalMatrix())) return;
    const ColourState* colour = InstanceColourState(p);
    uint32_t c = colour->currentColour;
    if (inherits) {
      const uint8_t* i = p->inheritedColour();
      c = MultiplyColours(c, PackColour(i[0], i[1], i[2], i[3]));
    }
    const bool overrides = state->colourOverride != 0;
    const uint8_t* o = state->overrideColour;
    const uint32_t overrideColour = PackColour(o[0], o[1], o[2], o[3]);
    ip.world = p->globalMatrix();
    ip.colour = colour->colour;
    if (givenCorners) {
      for (int k = 0; k < 4; ++k) {
        const uint32_t v = MultiplyColours(c, cornerColours[k]);
        ip.cornerColours[k] = overrides ? MultiplyColours(v, overrideColour) : v;
      }
    } else {
      const uint32_t corner = overrides ? MultiplyColours(c, overrideColour) : c;
      for (uint32_t& k : ip.cornerColours) k = corner;
    }
    // uvSet changes only past the culling test, so the first visible particle supplies a rectangle
    // that does not move.
    if (uvMoves || !uvSet) {
      ip.uv = p->GetUvRect();
      uvSet = true;
    }
    b->BuildInstance(nodeParams, ip, rendererUserData);
  });
  return drawn;
}

void SpriteEmitterNode::EndDraw(void* drawContext, EffectManager* manager) {
  if (SpriteBuilder* b = manager->builders().sprite.get()) {
    b->EndBuild(drawContext, NodeParams(manager), rendererUserData);
  }
}

void SpriteEmitterNode::InitInstance(ParticleInstance* instance, EffectManager*) {
  InitInstanceColour(colour, *this, instance);
}

void SpriteEmitterNode::UpdateInstance(ParticleInstance* instance, EffectManager*) {
  UpdateInstanceColour(colour, *this, instance);
}

}  // namespace particle
