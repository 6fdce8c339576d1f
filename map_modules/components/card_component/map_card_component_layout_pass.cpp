// The frame pass of CMapCardComponent (card_layout_pass.h): resource gate,
// node frames, auto scale and drawing, read off the card they run on; the
// functions are declared below the component, their bodies built on it.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_modules/components/card/map_card_wrapper.h"
#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_component/card_layout_scale.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/map_card_ext_fbo.h"
#include "map_modules/components/card_content/map_card_resource_mgr.h"
#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "map_modules/components/card_content/map_text_marker.h"
#include "map_modules/components/map_card_component.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// Shapes of a fill alpha above this hide the images under them.
constexpr float kCardOverlapAlpha = 1e-8f;
// Frame-strip offsets this close count as equal.
constexpr float kCardStripEpsilon = 1e-8f;
// Frame colours are given in 0..255.
constexpr float kCardColourByteMax = 255.0f;
constexpr int32_t kCardFullTurn = 360;

// Whether every image node under `node` has its texture.
bool ImagesReady(const MapMarkerBase& node) {
  if (node.getType() == kCardElementImage && !node.isTextureReady()) return false;
  for (const auto& child : node.children()) {
    if (!ImagesReady(*child)) return false;
  }
  return true;
}

void UpdateControl(CMapCardComponent& card, vitrel::Framework* framework, const MapMarkerRenderCtx& ctx) {
  MapCardControl& control = card.control();
  const vitrel::Vector3d& world = card.pose().position();
  control.worldPosition[0] = world.x;
  control.worldPosition[1] = world.y;
  control.worldPosition[2] = world.z;
  control.pixelOffset[0] = ctx.screenOffsetX;
  control.pixelOffset[1] = ctx.screenOffsetY;
  const vitrel::Vector3f screen = card.pose().getScreenPosition();
  control.screenPosition[0] = screen.x;
  control.screenPosition[1] = screen.y;
  control.screenPosition[2] = screen.z;
  for (int i = 0; i < 3; ++i) control.cardRotation[i] = card.pose().cardRotation()[i];
  vitrel::Vector3f eyeOffset{0.0f, 0.0f, 0.0f};
  vitrel::Vector3d eyeWorld{0.0, 0.0, 0.0};
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (camera != nullptr) {
    eyeOffset = camera->GetEyePosition();
    const vitrel::Vector3d origin = camera->GetOrigin();
    eyeWorld = vitrel::Vector3d{origin.x + eyeOffset.x, origin.y + eyeOffset.y, origin.z + eyeOffset.z};
  }
  // A card drawn into its frame buffer keeps the screen point its owner
  // gave: what it draws does not depend on where it lies, and owners of
  // such cards (exit boards) need not give a world position.
  UpdateCardControl(control, card.renderBase().hasFbo() ? nullptr : &ctx, eyeOffset, eyeWorld);
}

bool HasPlaceholder(const MapMarkerBase& node) {
  if (node.getType() == kCardElementPlaceholder) return true;
  for (const auto& child : node.children()) {
    if (HasPlaceholder(*child)) return true;
  }
  return false;
}

bool Overlap(const float a[4], const float b[4]) { return a[0] < b[2] && a[2] > b[0] && a[1] < b[3] && a[3] > b[1]; }

}  // namespace

void MarkCardOverlaps(const MapMarkerBase& tree, std::vector<MapMarkerBase*>& visited) {
  for (const auto& child : tree.children()) {
    if (!child->children().empty()) {
      MarkCardOverlaps(*child, visited);
      continue;
    }
    MapMarkerBase* leaf = child.get();
    float box[4];
    if (!leaf->getBounds(nullptr, nullptr, box, false)) continue;
    const int32_t type = leaf->getType();
    if (type == kCardElementImage) leaf->markCovered(true);
    for (MapMarkerBase* earlier : visited) {
      if (earlier->getType() != kCardElementImage || !static_cast<MapImageMarker*>(earlier)->tracksOverlaps()) continue;
      float under[4];
      if (!earlier->getBounds(nullptr, nullptr, under, false) || !Overlap(box, under)) continue;
      if (type == kCardElementImage) {
        earlier->markCovered(true);
      } else if (type == kCardElementShape) {
        if (fabsf(static_cast<MapShapeMarker*>(leaf)->colorA()[3]) > kCardOverlapAlpha) earlier->markCovered(false);
      } else if (type != kCardElementText) {
        earlier->markCovered(false);
      }
    }
    visited.push_back(leaf);
  }
}

bool CardFrameStripOffset(int32_t frameIndex, int32_t frameCount, int32_t shown, float width, float& progress,
                          float& offset) {
  const float s = width + 1.0f;
  if (fabsf(1.0f - progress) <= kCardStripEpsilon) progress = 0.0f;
  const int32_t n = frameCount > 0 ? frameCount : 1;
  int32_t at = shown % n;
  if (at < 0) at += n;
  offset = s * static_cast<float>(frameIndex - at) - s * progress;
  const float wrap = -s * static_cast<float>(n - 1);
  if (offset < wrap || fabsf(offset - wrap) <= kCardStripEpsilon) offset += s * static_cast<float>(n);
  return offset > -s && offset < s && fabsf(offset + s) > kCardStripEpsilon && fabsf(offset - s) > kCardStripEpsilon;
}

void ResetCardNodeFrameValues(MapMarkerBase& node) {
  const int32_t type = node.getType();
  if (type == kCardElementImage) {
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static_cast<MapImageMarker&>(node).setAnimatedTint(none);
    static_cast<MapImageMarker&>(node).setImageFactor(1.0f);
  }
  if (type == kCardElementImage || type == kCardElementShape) {
    static_cast<MapShapeMarker&>(node).setWidthFactor(1.0f);
  } else if (type == kCardElementText) {
    const int32_t none[4] = {0, 0, 0, 0};
    auto& text = static_cast<MapTextMarker&>(node);
    text.setAnimatedTextColor(none);
    text.setAnimatedOutlineColor(none);
    text.setTextFactor(1.0f);
  }
}

float CardTextScrollOffset(float content, float width, float progress) {
  const float run = (content + width) * progress;
  return (content < run ? content + width : 0.0f) - run;
}

namespace {

// `local` then a scale by `k` about (px, py).
void ScaleAbout(vitrel::Matrix4x4f& local, float k, float px, float py) {
  vitrel::Matrix4x4f scale = vitrel::Matrix4x4f::Identity();
  scale.m[0] = k;
  scale.m[5] = k;
  vitrel::Matrix4x4f::Multiply(local, local, vitrel::Matrix4x4f::Translation(-px, -py, 0.0));
  vitrel::Matrix4x4f::Multiply(local, local, scale);
  vitrel::Matrix4x4f::Multiply(local, local, vitrel::Matrix4x4f::Translation(px, py, 0.0));
}

// The way (card pixels, y down) a node of a world-anchored card drawn onto
// the screen moves when it rises `z` pixels: z times the camera scale up
// in the world, projected as the card's anchor is. None without a
// projection, for screen-space cards and into a frame buffer.
void CardNodeLift(const CardNodeFramePlace& place, const MapCardControl& control, float z, float out[2]) {
  out[0] = 0.0f;
  out[1] = 0.0f;
  const MapMarkerRenderCtx* ctx = place.ctx;
  if (z == 0.0f || !(place.pixelScale > 0.0f) || ctx == nullptr || ctx->project == nullptr ||
      (control.cardMode != kCardPlaceWorld && control.cardMode != kCardPlaceWorldSecond)) {
    return;
  }
  const bool billboard = control.cardMode == kCardPlaceWorld;
  const double* world = control.worldPosition;
  const double lifted[3] = {world[0], world[1], world[2] + static_cast<double>(z) * ctx->cameraScale};
  float from[3] = {0.0f, 0.0f, 0.0f};
  float to[3] = {0.0f, 0.0f, 0.0f};
  if (!ctx->project(ctx->projectArg, world, ctx->perspective, billboard, from) ||
      !ctx->project(ctx->projectArg, lifted, ctx->perspective, billboard, to)) {
    return;
  }
  const float dx = (to[0] - from[0]) / place.pixelScale;
  const float dy = (to[1] - from[1]) / place.pixelScale;
  if (!isfinite(dx) || !isfinite(dy)) return;
  out[0] = dx;
  out[1] = dy;
}

}  // namespace

bool ApplyCardNodeFrame(CardAnimFrame& frame, MapMarkerBase& node, MapCardControl& control,
                        const CardNodeFramePlace& place) {
  const bool sub = node.isSubElement();
  const auto has = [&frame, sub](int32_t property) {
    return frame.hasProperty(property) && !frame.isPropertyExcluded(property, sub);
  };
  const int32_t type = node.getType();
  // The card's alpha times the frame's, clamped as a whole (0.6 of a frame
  // alpha of 2 is fully opaque).
  if (has(kCardAnimAlpha)) control.alpha = std::max(0.0f, std::min(1.0f, control.alpha * frame.opacity));
  const float cx = node.getX() + node.getWidth() * 0.5f;
  const float cy = node.getY() + node.getHeight() * 0.5f;
  vitrel::Matrix4x4f local = vitrel::Matrix4x4f::Identity();
  float stripOffset = 0.0f;
  float scrollOffset = 0.0f;
  // Images and shapes: the size factor; an image's own factor follows it
  // unless the frame gives one.
  const float sizeFactor = has(kCardAnimSizeFactor) ? frame.progress : 1.0f;
  if (type == kCardElementImage || type == kCardElementShape) {
    static_cast<MapShapeMarker&>(node).setWidthFactor(sizeFactor);
  }
  if (type == kCardElementImage) {
    auto& image = static_cast<MapImageMarker&>(node);
    image.setImageFactor(has(kCardAnimImageFactor) ? frame.progress : sizeFactor);
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (has(kCardAnimColorA)) {
      for (int i = 0; i < 4; ++i) tint[i] = frame.colorA[i] / kCardColourByteMax;
    }
    image.setAnimatedTint(has(kCardAnimColorA) ? tint : none);
    if (has(kCardAnimFrameStrip) && image.frameCount() >= 2) {
      if (!CardFrameStripOffset(image.frameIndex(), image.frameCount(), frame.frameIndex, node.getWidth(),
                                frame.progress, stripOffset)) {
        return false;
      }
    }
  } else if (type == kCardElementText) {
    auto& text = static_cast<MapTextMarker&>(node);
    int32_t a[4] = {0, 0, 0, 0};
    int32_t b[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      if (has(kCardAnimColorA)) a[i] = static_cast<int32_t>(frame.colorA[i]);
      if (has(kCardAnimColorB)) b[i] = static_cast<int32_t>(frame.colorB[i]);
    }
    text.setAnimatedTextColor(a);
    text.setAnimatedOutlineColor(b);
    text.setTextFactor(has(kCardAnimTextFactor) ? frame.progress : 1.0f);
    if (has(kCardAnimTextScroll)) {
      scrollOffset = CardTextScrollOffset(text.layoutSpans().w, node.getWidth(), frame.progress);
    }
  }
  if (has(kCardAnimInteger) && frame.rotation != 0) {
    // Clockwise by the degrees, about the node's centre: card pixels count
    // y down, so the angle is the degrees themselves (a turn of 360 less the
    // degrees where y counts up).
    const float angle = static_cast<float>((frame.rotation % kCardFullTurn) * kCardDegreesToRadians);
    vitrel::Matrix4x4f::Multiply(local, local, vitrel::Matrix4x4f::Translation(-cx, -cy, 0.0));
    vitrel::Matrix4x4f::Multiply(local, local, vitrel::Matrix4x4f::RotationZ(angle));
    vitrel::Matrix4x4f::Multiply(local, local, vitrel::Matrix4x4f::Translation(cx, cy, 0.0));
  }
  if (has(kCardAnimTranslation) || has(kCardAnimTranslationAlt)) {
    vitrel::Matrix4x4f scale = vitrel::Matrix4x4f::Identity();
    scale.m[0] = frame.scalePair[0];
    scale.m[5] = frame.scalePair[1];
    vitrel::Matrix4x4f::Multiply(local, local, vitrel::Matrix4x4f::Translation(-cx, -cy, 0.0));
    vitrel::Matrix4x4f::Multiply(local, local, scale);
    vitrel::Matrix4x4f::Multiply(local, local, vitrel::Matrix4x4f::Translation(cx, cy, 0.0));
  }
  // The strip moves its frames along the view, after they turned; a
  // scrolling text runs along its box.
  if (stripOffset != 0.0f || scrollOffset != 0.0f) {
    vitrel::Matrix4x4f::Multiply(local, local, vitrel::Matrix4x4f::Translation(stripOffset + scrollOffset, 0.0, 0.0));
  }
  if (has(kCardAnimOffset)) {
    float lift[2] = {0.0f, 0.0f};
    CardNodeLift(place, control, frame.translation[2], lift);
    vitrel::Matrix4x4f::Multiply(
        local, local,
        vitrel::Matrix4x4f::Translation(frame.translation[0] + lift[0], frame.translation[1] + lift[1], 0.0));
  }
  // The uniform scale takes the card's scale times the frame's: the node
  // grows about the card's anchor.
  if (has(kCardAnimScale)) ScaleAbout(local, frame.scale, place.anchor[0], place.anchor[1]);
  if (has(kCardAnimScreenZoom) && (type == kCardElementImage || type == kCardElementPlaceholder)) {
    // Drawn at the frame's scale in place of the card's, and moved by the
    // progress of the anchor's way to the screen centre (in card pixels
    // when the card is on the screen; a frame buffer keeps its node in
    // place).
    const float k = place.effectiveScale > 0.0f ? frame.scale / place.effectiveScale : frame.scale;
    ScaleAbout(local, k, place.anchor[0], place.anchor[1]);
    if (place.pixelScale > 0.0f) {
      const float dx = (place.screenSize[0] * 0.5f - place.screenPoint[0]) * frame.progress / place.pixelScale;
      const float dy = (place.screenSize[1] * 0.5f - place.screenPoint[1]) * frame.progress / place.pixelScale;
      vitrel::Matrix4x4f::Multiply(local, local, vitrel::Matrix4x4f::Translation(dx, dy, 0.0));
    }
    if (type == kCardElementImage) {
      control.alpha = std::max(0.0f, std::min(1.0f, place.cardAlpha * 2.0f * frame.progress));
    }
  }
  vitrel::Matrix4x4f model;
  memcpy(model.m, control.model, sizeof model.m);
  vitrel::Matrix4x4f::Multiply(model, local, model);
  memcpy(control.model, model.m, sizeof control.model);
  return true;
}

bool CardPickLabelItem(const CMapCardComponent& card, const CardLabelItem*& item, int32_t& flip, int32_t& id,
                       uint8_t& hidden) {
  const CardLayoutSet& layouts = card.layouts();
  item = nullptr;
  flip = kCardFlipDirectionNone;
  if (!layouts.isMultiCard()) return false;
  id = layouts.selected();
  return layouts.sides().pickLabelItem(id, layouts.collision(), item, flip, hidden);
}

bool CardHitTestItem(const CMapCardComponent& card, bool, std::string* outName, float x0, float y0, float x1, float y1,
                     float tolerance) {
  const CardLabelItem* item = nullptr;
  int32_t flip = kCardFlipDirectionNone;
  int32_t id = 0;
  uint8_t hidden = 0;
  if (!CardPickLabelItem(card, item, flip, id, hidden) || !item->items) return false;
  // Screen pixels per card pixel, as the card is drawn (getWidth): the
  // effective scale over the frame-buffer factor.
  const CardLayoutSet& layouts = card.layouts();
  const float f = layouts.scale().fbo > 0.0f ? layouts.scale().fbo : 1.0f;
  float s = card.effectiveScale() / f;
  if (!isfinite(s) || !(s > 0.0f)) s = 1.0f;
  const float dx = (x0 - x1) / s;
  const float dy = (y0 - y1) / s;
  float anchor[2];
  CardItemAnchorPosition(*item, anchor);
  // The other side of a pair draws the item mirrored about its anchor.
  const float x = flip == kCardFlipDirectionHorizontal ? anchor[0] - dx : anchor[0] + dx;
  const float y = flip == kCardFlipDirectionVertical ? anchor[1] - dy : anchor[1] + dy;
  const MapCardCollisionInfo& collision = layouts.collision();
  const auto hides = [&collision](const std::string& name) { return collision.hidesElement(name); };
  const MapCardDrawItem* hit = HitTestCardDrawItems(*item->items, x, y, tolerance / s, hides);
  if (hit == nullptr) return false;
  if (outName != nullptr) *outName = hit->name;
  return true;
}

void CardPlacementAnchor(const CMapCardComponent& card, float out[2]) {
  card.layouts().sides().placementAnchor(card.pose().getAnchorX(), card.pose().getAnchorY(), out);
}

bool PassCardResourceGate(CMapCardComponent& card) {
  CardLayoutSet& layouts = card.layouts();
  if (layouts.buildStage() != kCardStageWaiting) return true;
  card::MapCardWrapper* wrapper = layouts.firstWrapper();
  card::ViewGroup* root = wrapper != nullptr ? wrapper->getRootView() : nullptr;
  if (root == nullptr) return false;
  // The backgrounds and images the card waits for; once both are there the
  // card is built with them (and drawn from the next pass on).
  MapCardMetrics metrics;
  metrics.cardDensity = card.pose().density();
  metrics.screenDensity = CardScreenDensity();
  metrics.cardScale = wrapper->getScale();
  MapCardResourceMgr& resources = layouts.resources();
  const bool backgrounds = resources.prepareBackgrounds(*root, true, metrics, MapCardPrepareDone());
  const bool images = resources.prepareImages(*root, metrics, MapCardPrepareDone());
  if (backgrounds && images) card.resourcesArrived();
  return false;
}

bool CardAnimationAllowed(const CMapCardComponent& card, const MapMarkerRenderCtx& ctx) {
  if (ctx.animationsOff || card.control().staticCard) return false;
  return card.links().cardKind() != kCardKindCascade || ctx.mapFlag == kCardMapFlagAnimated;
}

bool RunCardLayoutPass(CMapCardComponent& card, vitrel::LayoutParameter* layout, MapMarkerRenderCtx& ctx) {
  CardLayoutSet& layouts = card.layouts();
  if (!PassCardResourceGate(card)) return false;
  layouts.setBuildStage(kCardStageLayout);
  if (layouts.batchDraw()) ctx.keepAnchor = false;
  if (!ctx.drawEnabled) return false;
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : nullptr;
  UpdateControl(card, framework, ctx);
  MapCardControl& control = card.control();
  if (!control.staticCard && ctx.stateBool55 && !(control.screenPosition[2] < ctx.mapScaleFactor)) return false;
  MapMarkerRenderBase& base = card.renderBase();
  // A finished frame buffer is drawn again while the card's views show
  // with running animations, and once more when they end.
  const bool viewAnimations = card.transitions().viewAnimationsNeedDraw();
  if (!base.needsDraw() && !viewAnimations) return false;
  if (layouts.currentLayer() >= layouts.layerCount()) return false;

  CardPose& pose = card.pose();
  if (!base.hasFbo()) {
    if (ctx.stateBool55) {
      pose.setAutoScaleFactor(1.0f);
    } else if (pose.getAutoScale() && ctx.perspectiveScale != nullptr) {
      pose.setAutoScaleFactor(
          ctx.perspectiveScale(ctx.perspectiveScaleArg, framework, control.screenPosition, ctx.scaleFlag));
    }
    if (pose.getAutoScale() && !(static_cast<double>(pose.autoScaleFactor()) >= kCardMinAutoScale)) return false;
  }
  if (ctx.animationsOff || (card.links().cardKind() == kCardKindCascade && ctx.mapFlag != kCardMapFlagAnimated)) {
    card.transitions().drop();
  } else {
    card.transitions().checkHighlight(layouts, ctx.highlighted, ctx.floatParam47, [&layouts] { layouts.buildNodes(); });
  }
  // The view's object of the card's key, once.
  if (!card.links().objectResolved() && ctx.resolveObject != nullptr) {
    card.links().setResolvedObject(ctx.resolveObject(ctx.resolveObjectArg, layouts.key()));
  }
  // A transition asked for builds between its old tree and the new nodes;
  // it plays on the view's label animation unless the card has players of
  // its own.
  CardStateAnimator* transition = card.transitions().animator();
  if (transition != nullptr && transition->rebuild()) {
    CardSetPlayerFactory players = card.transitions().players();
    if (!card.transitions().ownPlayers() && ctx.createLabelAnimation != nullptr) {
      const MapCardLabelAnimationFn make = ctx.createLabelAnimation;
      players = [make, framework] { return make(framework); };
    }
    transition->createSets(players);
    transition->buildTransition(layouts.root(), layouts.width(), layouts.height());
    transition->setRebuild(false);
  }
  // A switch between two anchor ids of one item keeps the nodes shown and
  // only re-anchors them; nodes of another item are built anew.
  if (layouts.settleNodes() && transition != nullptr) transition->clearOldTree();
  if (layouts.contentChanged()) {
    // Batch-drawn cards and cards whose owner keeps their anchor count
    // their images' overlaps once per build.
    if ((ctx.keepAnchor || layouts.batchDraw()) && !HasPlaceholder(layouts.root())) {
      std::vector<MapMarkerBase*> visited;
      MarkCardOverlaps(layouts.root(), visited);
    }
    layouts.clearContentChanged();
  }
  // A highlight the transition fades in keeps the card's alpha.
  const bool highlightFading = transition != nullptr && transition->state() == kCardAnimStateHighlight;
  if (ctx.highlighted && !highlightFading) ctx.alpha *= ctx.floatParam47;

  // A frame buffer holds the card's bounds and its edge around them.
  const float* b = layouts.bounds();
  const float edge = base.fbo() != nullptr ? kCardFboEdge : 0.0f;
  const float target[4] = {b[0] - edge, b[1] - edge, b[2] + edge, b[3] + edge};
  base.beginRender(framework, layout, &control, &ctx, target);
  bool drawn = false;
  const bool ready = !pose.cullCheckEnabled() || ImagesReady(layouts.root());
  if (ready) {
    const vitrel::Vector3f anchor{control.screenPosition[0], control.screenPosition[1], control.screenPosition[2]};
    const bool throughTransition = transition != nullptr && transition->isActive();
    drawn = card.drawNodeTree(layout, anchor, 1.0f, ctx);
    if (drawn) {
      layouts.setBuildStage(kCardStageDrawn);
      base.countFboDraw();
      // A frame drawn through the card's transition clears state 334.
      if (throughTransition && ctx.setBoolState334 != nullptr) {
        ctx.setBoolState334(framework, false);
      }
    }
  }
  base.endRender(framework, layout, &control, &ctx);
  return drawn;
}

bool DrawCardFboTexture(CMapCardComponent& card, vitrel::LayoutParameter* layout, const vitrel::Vector3f& anchor,
                        float scale) {
  MapCardExtFbo* fbo = card.renderBase().fbo();
  const MapCardFboExternal* external = fbo != nullptr ? fbo->external() : nullptr;
  if (layout == nullptr || external == nullptr || !external->context || !fbo->isDrawComplete()) return false;
  vitrel::Camera* camera = layout->GetCamera();
  if (camera == nullptr && layout->GetFramework() != nullptr) camera = layout->GetFramework()->GetCamera();
  if (camera == nullptr) return false;
  const float screenWidth = static_cast<float>(camera->GetViewport().width);
  const float screenHeight = static_cast<float>(camera->GetViewport().height);
  const CardLayoutSet& layouts = card.layouts();
  const float* b = layouts.bounds();
  const float f = layouts.scale().fbo > 0.0f ? layouts.scale().fbo : 1.0f;
  const float s = card.effectiveScale() * (isnan(scale) || !(scale > 0.0f) ? 1.0f : scale);
  if (!(s > 0.0f) || !isfinite(s)) return false;
  // The texture holds the card at its bounds; on screen it takes the size
  // the card drawn directly would.
  const float w = (b[2] - b[0]) / f * s;
  const float h = (b[3] - b[1]) / f * s;
  float placed[2];
  CardPlacementAnchor(card, placed);
  const float left = anchor.x - placed[0] * w;
  const float top = anchor.y - placed[1] * h;
  // The texture's edge around the bounds, at the same scale.
  const float e = kCardFboEdge / f * s;
  const float rect[4] = {left - e, top - e, left + w + e, top + h + e};
  return QueueCardFboQuad(layout, external->context, rect, anchor.z, screenWidth, screenHeight,
                          card.display().getAlpha());
}

}  // namespace veld
