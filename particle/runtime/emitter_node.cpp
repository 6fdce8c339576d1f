#include "particle/runtime/emitter_node.h"

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/nodes/model_node.h"
#include "particle/runtime/nodes/ring_node.h"
#include "particle/runtime/nodes/sprite_node.h"
#include "particle/runtime/nodes/strip_nodes.h"

namespace particle {

namespace {

float Ease(const EasingCoefficients& k, float u) { return k.c1 * u * u * u + k.c2 * u * u + k.c3 * u; }

// A node of the kind at the cursor, or null for a kind outside the table.
std::unique_ptr<EmitterNode> MakeNode(Effect* effect, int32_t kind) {
  switch (kind) {
    case kNodeRoot:
      return std::make_unique<RootEmitterNode>(effect);
    case kNodeEmitter:
      return std::make_unique<EmitterNode>(effect);
    case kNodeSprite:
      return std::make_unique<SpriteEmitterNode>(effect);
    case kNodeRibbon:
      return std::make_unique<RibbonEmitterNode>(effect);
    case kNodeRing:
      return std::make_unique<RingEmitterNode>(effect);
    case kNodeModel:
      return std::make_unique<ModelEmitterNode>(effect);
    case kNodeTrack:
      return std::make_unique<TrackEmitterNode>(effect);
    default:
      return nullptr;
  }
}

}  // namespace

EmitterNode::EmitterNode(Effect* effect) : effect_(effect) {}

EmitterNode::~EmitterNode() = default;

EmitterNode* EmitterNode::GetChild(int32_t index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

RenderCommonValues EmitterNode::GetRenderCommon() const {
  const RenderCommon& r = params.renderCommon;
  RenderCommonValues v;
  v.textureIndex = r.textureIndex;
  v.alphaBlend = r.alphaBlend;
  v.filterMode = r.filterMode;
  v.wrapMode = r.wrapMode;
  v.depthTest = r.depthTest;
  v.depthWrite = r.depthWrite;
  v.distortion = r.distortion;
  v.distortionIntensity = r.distortionIntensity;
  return v;
}

void EmitterNode::SetRenderCommon(const RenderCommonValues& values) {
  RenderCommon& r = params.renderCommon;
  r.textureIndex = values.textureIndex;
  r.alphaBlend = values.alphaBlend;
  r.filterMode = values.filterMode;
  r.wrapMode = values.wrapMode;
  r.depthTest = values.depthTest;
  r.depthWrite = values.depthWrite;
  if (nodeOption == kNodeOptionPlain) {
    r.distortion = false;
    r.distortionIntensity = 0.0f;
  }
}

bool EmitterNode::LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options) {
  (void)options;
  cursor.I32();
  return cursor.ok();
}

void EmitterNode::BeginDraw(void*, int32_t, EffectManager*) {}
void EmitterNode::BeginGroupDraw(void*, SiblingGroup*, EffectManager*) {}
void EmitterNode::EndGroupDraw(SiblingGroup*, EffectManager*) {}
void EmitterNode::DrawInstance(ParticleInstance*, ParticleInstance*, EffectManager*) {}
void EmitterNode::EndDraw(void*, EffectManager*) {}
void EmitterNode::OnGroupCreated(SiblingGroup*, EffectManager*, NodeContainer*, PlayState*) {}
void EmitterNode::InitInstance(ParticleInstance*, EffectManager*) {}
void EmitterNode::UpdateInstance(ParticleInstance*, EffectManager*) {}

float EmitterNode::GetFadeAlpha(const FadeTimes& times) const {
  const RenderCommon& r = params.renderCommon;
  float alpha = 1.0f;
  const float t = times.livingTime;
  if (r.fadeInKind == kFadeOn && t < r.fadeIn.length) alpha = Ease(r.fadeIn.easing, t / r.fadeIn.length);
  const float g = r.fadeOut.length;
  // A fade-out without length would divide by zero: it does nothing.
  if (r.fadeOutKind == kFadeOn && g > 0.0f && times.life < t + g) {
    const float v = (t + g - times.life) / g;
    alpha *= 1.0f - Ease(r.fadeOut.easing, v);
  }
  return alpha;
}

std::unique_ptr<EmitterNode> CreateNode(Effect* effect, bmd::ByteCursor& cursor, const EffectSettings* settings,
                                        const NodeReadOptions& options) {
  int32_t nodesLeft = kMaxNodes;
  if (!cursor.Has(4)) {
    cursor.Fail();
    return nullptr;
  }
  bmd::ByteCursor peek = cursor;
  std::unique_ptr<EmitterNode> node = MakeNode(effect, peek.I32());
  if (!node) {
    cursor.Fail();
    return nullptr;
  }
  if (!LoadNode(node.get(), cursor, settings, options, 0, &nodesLeft)) return nullptr;
  return node;
}

bool LoadNode(EmitterNode* node, bmd::ByteCursor& cursor, const EffectSettings* settings,
              const NodeReadOptions& options, int32_t depth, int32_t* nodesLeft) {
  if (depth > kMaxNodeDepth || --*nodesLeft < 0) {
    cursor.Fail();
    return false;
  }
  node->nodeOption = options.nodeOption;
  const int32_t kind = cursor.I32();
  if (!cursor.ok()) return false;
  if (kind != kNodeRoot) {
    if (!ReadNodeParameters(cursor, options, &node->params)) return false;
    const Vector3& r = node->params.rotation.fixed;
    node->fixedRotation = Affine43::RotationZXY(r.z, r.x, r.y);
    if (!node->LoadKindRecord(cursor, options)) return false;
    if (!ReadCueBlock(cursor, options, &node->params.cue)) return false;
  }
  const int32_t count = cursor.I32();
  if (!cursor.ok()) return false;
  // Every child record takes at least its kind code and child count.
  if (count < 0 || static_cast<size_t>(count) > cursor.left() / kMinNodeRecordBytes || count > *nodesLeft) {
    cursor.Fail();
    return false;
  }
  node->children_.clear();
  node->children_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    if (!cursor.Has(4)) {
      cursor.Fail();
      return false;
    }
    bmd::ByteCursor peek = cursor;
    std::unique_ptr<EmitterNode> child = MakeNode(node->GetEffect(), peek.I32());
    // A kind outside the table stores no length to skip by: the file is
    // refused.
    if (!child || !LoadNode(child.get(), cursor, settings, options, depth + 1, nodesLeft)) {
      cursor.Fail();
      return false;
    }
    node->children_.push_back(std::move(child));
  }
  return true;
}

}  // namespace particle
