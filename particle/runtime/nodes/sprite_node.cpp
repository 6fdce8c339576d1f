#include "particle/runtime/nodes/sprite_node.h"

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/effect_manager.h"
#include "particle/runtime/nodes/instance_colour.h"
#include "particle/runtime/nodes/render_fields.h"
#include "particle/runtime/particle_instance.h"
#include "particle/runtime/particle_runtime_constants.h"

namespace particle {

namespace {

constexpr Vector2 kDefaultCorners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};

}  // namespace

SpriteEmitterNode::SpriteEmitterNode(Effect* effect) : EmitterNode(effect) {
  for (int i = 0; i < 4; ++i) cornerPositions[i] = kDefaultCorners[i];
}

bool SpriteEmitterNode::LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) {
  const int32_t version = options.version;
  cursor.I32();
  drawOrder = cursor.I32();
  if (version < kVersionSpriteRenderCommon) params.renderCommon.alphaBlend = cursor.I32();
  billboard = cursor.I32();
  if (!cursor.ok() || !ReadColourParam(cursor, version, true, &colour)) return false;
  cornerColourKind = cursor.I32();
  if (cornerColourKind == kCornerColoursGiven) {
    for (uint32_t& c : cornerColours) c = cursor.U32();
  }
  cornerPositionKind = cursor.I32();
  const bool given = cornerPositionKind == kCornersGiven ||
                     (cornerPositionKind == kCornersDefault && version >= kVersionMagnifiedFrom);
  if (given) {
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
    for (int i = 0; i < 4; ++i) cornerPositions[i] = kDefaultCorners[i];
    cornerPositionKind = kCornersGiven;
  }
  if (version < kVersionSpriteRenderCommon) params.renderCommon.textureIndex = cursor.I32();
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
    p.up = manager->GetReferenceAxis();
  }
}

void SpriteEmitterNode::DrawInstance(ParticleInstance* instance, ParticleInstance*, EffectManager* manager) {
  NodeBuilders& builders = manager->builders();
  SpriteBuilder* b = builders.sprite.get();
  if (!b) return;
  const auto& areas = manager->visibleAreas().areas();
  if (!areas.empty() && !IsVisibleInAny(areas, instance->globalMatrix)) return;
  const uint32_t c = InheritedCurrentColour(*this, *instance);
  SpriteInstanceParams ip;
  ip.world = instance->globalMatrix;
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
