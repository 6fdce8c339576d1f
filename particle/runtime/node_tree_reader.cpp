// The node tree of an effect file read into emitter nodes of every kind
// (CreateNode, LoadNode): the kinds of the node table, each record's
// parameters and kind record, and its children. Declared with the emitter
// node; the body is built on the node kinds above it.
#include <memory>
#include <utility>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/emitter_node.h"
#include "particle/runtime/nodes/model_node.h"
#include "particle/runtime/nodes/ring_node.h"
#include "particle/runtime/nodes/sprite_node.h"
#include "particle/runtime/nodes/strip_nodes.h"

namespace particle {

namespace {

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
    // A fixed value that changes nothing was read as the identity kind.
    const int32_t turn = node->params.rotation.kind, size = node->params.scale.kind;
    node->hasFixedFrame =
        (turn == kRotationFixed || turn == ParamKindIdentity) && (size == kScaleFixed || size == ParamKindIdentity);
    if (node->hasFixedFrame) {
      const Vector3 k = size == kScaleFixed ? node->params.scale.fixed : Vector3{1.0f, 1.0f, 1.0f};
      const float scale[3] = {k.x, k.y, k.z};
      node->fixedFrame = turn == kRotationFixed ? node->fixedRotation : Affine43::Identity();
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) node->fixedFrame.m[row][col] *= scale[row];
      }
    }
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
  const NodeParameters& p = node->params;
  const CommonValues& cv = p.commonValues;
  const int32_t move = p.translation.kind;
  node->plainUpdate = kind != kNodeRoot && node->SingleColour() && node->hasFixedFrame &&
                      (move == kTranslationFixed || move == kTranslationPva || move == ParamKindIdentity) &&
                      p.forceField.kind == kForceNone && !p.generationLocation.orientToGenerationPoint &&
                      node->GetChildCount() == 0 && cv.rotationBinding == kBindingAlways &&
                      cv.scaleBinding == kBindingAlways &&
                      (cv.translationBinding == kBindingNone || cv.translationBinding == kBindingAtCreation);
  const int32_t uv = p.renderCommon.uv.kind;
  node->plainDraw = node->plainUpdate && kind == kNodeSprite && (uv == kUvWhole || uv == kUvFixed);
  return true;
}

}  // namespace particle
