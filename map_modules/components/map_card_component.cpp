#include "map_modules/components/map_card_component.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "glyph/label_base/label_log.h"
#include "glyph/render/text_render_batch.h"
#include "glyph/render/text_renderers.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/style_keywords.h"
#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_component/map_card_component_helper.h"
#include "map_modules/components/card_content/card_log.h"
#include "map_modules/components/card_content/map_card_vertex_batch.h"
#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/map_text_batch_collector.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// The opening animation-group node of `element` in `tree` that has click
// animations; null without one.
const MapMarkerAnimGroup* ClickAnimationsOf(const MapMarkerBase& tree, const std::string& element) {
  for (const auto& child : tree.children()) {
    if (child->getType() == kCardElementAnimGroup) {
      const auto& group = static_cast<const MapMarkerAnimGroup&>(*child);
      if (group.isGroupBegin() && group.getId() == element && group.animations() != nullptr &&
          !group.animations()->clickRecords.empty()) {
        return &group;
      }
    }
    if (const MapMarkerAnimGroup* found = ClickAnimationsOf(*child, element)) return found;
  }
  return nullptr;
}

// The click lists of the animation-group nodes of `tree`, depth first.
void CollectClickAnimations(const MapMarkerBase& tree, std::vector<std::string>& out) {
  for (const auto& child : tree.children()) {
    if (child->getType() == kCardElementAnimGroup) {
      const auto& group = static_cast<const MapMarkerAnimGroup&>(*child);
      if (group.isGroupBegin() && group.animations() != nullptr) {
        out.insert(out.end(), group.animations()->click.begin(), group.animations()->click.end());
      }
    }
    CollectClickAnimations(*child, out);
  }
}

// Whether a node of `tree` shows and hides with the owner's scale fade.
bool TakesScaleFade(const MapMarkerBase& tree) {
  if (tree.takesScaleFade()) return true;
  for (const auto& child : tree.children()) {
    if (TakesScaleFade(*child)) return true;
  }
  return false;
}

// The built-in name-and-icon card: a row of the icon square (32 px) with
// the icon filling it and the name 4 px beside it in 14 px dark text with a
// 1 px white halo (room of 2 px round the text for it), at most 184 px wide and on at most two lines. The card
// is as large as what it draws (a name alone is its text and its halo), so
// that its collision rectangle is the card as drawn. Its images are sized by their
// square, so the card never waits for its icon.
constexpr char kNameIconRowOpen[] = "<div id='card' style='flex-direction:row;align-items:center'>";
constexpr char kNameIconIcon[] =
    "<div id='icon_box' style='width:32px;height:32px'>"
    "<img id='icon' src='${icon}' style='width:100%;height:100%'/></div>";
constexpr char kNameIconNameAfterIcon[] =
    "<label id='name' style='margin-left:2px;padding:2px;font-size:14px;color:#333333;text-stroke:1px #ffffff;"
    "max-width:184px;line-clamp:2'>${name}</label>";
constexpr char kNameIconNameAlone[] =
    "<label id='name' style='padding:2px;font-size:14px;color:#333333;text-stroke:1px #ffffff;"
    "max-width:184px;line-clamp:2'>${name}</label>";
constexpr char kNameIconRowClose[] = "</div>";

}  // namespace

std::string CardNameIconLayout(bool withName, bool withIcon) {
  std::string layout = kNameIconRowOpen;
  if (withIcon) layout += kNameIconIcon;
  if (withName) layout += withIcon ? kNameIconNameAfterIcon : kNameIconNameAlone;
  layout += kNameIconRowClose;
  return layout;
}

CMapCardComponent::CMapCardComponent(uint32_t creationFlags, vitrel::SmartPtr<vitrel::RefCounted> extension)
    : links_(creationFlags, std::move(extension)),
      renderBase_(creationFlags & (kMarkerFeatureFbo | kMarkerFeatureParams)) {
  transitions_.setAnimationSource(&ownerFades_);
}

bool CardOwnerFadeSource::evaluate(vitrel::Framework* framework, const std::string& name,
                                   const std::vector<std::string>& show, const std::vector<std::string>& click,
                                   CardAnimFrame& out) {
  CMapCardOwner* owner = links_.owner();
  if (owner == nullptr) return false;
  CardAnimationRecord record;
  record.frame = &out;
  return owner->StartFade(framework, name, &show, &click, nullptr, record);
}

CMapCardComponent::~CMapCardComponent() = default;

void CMapCardComponent::setAngle(float angle, float value) {
  angle_ = angle;
  angleValue_ = value;
}

void CMapCardComponent::setLayoutXML(const std::string& xml, float scale, float anchorX, float anchorY) {
  setLayoutXML(xml, std::map<std::string, std::string>(), nullptr, scale, anchorX, anchorY, nullptr);
}

CardLayoutEnv CMapCardComponent::layoutEnv() const {
  CardLayoutEnv env;
  env.density = pose_.density();
  env.screenDensity = CardScreenDensity();
  env.densityAdapt = pose_.densityAdapt();
  env.cardKind = links_.cardKind();
  env.glyphEngineId = engineId_;
  env.placeFactory = links_.placeFactory();
  return env;
}

float CMapCardComponent::effectiveScale() const {
  return EffectiveCardScale(pose_.densityAdapt(), layouts_.scale().fbo, CardScreenDensity(), pose_.scale(),
                            pose_.autoScaleFactor());
}

void CMapCardComponent::setRenderMode(int32_t mode, int32_t drawCount) {
  pose_.setRenderMode(mode, drawCount);
  if (mode == control_.cardMode) return;
  CARD_LOGI("setFboMode mode:%d drawCnt:%d", mode, drawCount);
  control_.cardMode = mode;
  renderBase_.setFboDrawCount(mode, drawCount);
}

void CMapCardComponent::resourcesArrived() {
  layouts_.resourcesArrived(layoutEnv());
  layoutDirty_ = true;
}

void CMapCardComponent::setContent(const std::string& name, const std::string& iconUri) {
  if (contentCard_ && name == name_ && iconUri == iconUri_ && (layouts_.hasCard() || (name.empty() && iconUri.empty())))
    return;
  if (iconUri != iconUri_) views_.dropImageTexture(kCardIconSlot);
  name_ = name;
  iconUri_ = iconUri;
  contentDirty_ = true;
  // A point's data shows only what it has: nothing to show, no views.
  if (name.empty() && iconUri.empty()) {
    setLayoutXML(std::string(), std::map<std::string, std::string>(), nullptr, -1.0f, pose_.getAnchorX(),
                 pose_.getAnchorY(), nullptr);
    contentCard_ = true;
    // A stored template keeps its layout slot, without views.
    hasLayout_ = static_cast<bool>(layoutTemplate_);
    layoutIndex_ = hasLayout_ ? 0 : -1;
    return;
  }
  std::map<std::string, std::string> params;
  if (!name.empty()) params[kCardNameParam] = name;
  if (!iconUri.empty()) params[kCardIconParam] = iconUri;
  // Scale -1: laid out at the card's density.
  setLayoutXML(CardNameIconLayout(!name.empty(), !iconUri.empty()), params, nullptr, -1.0f, pose_.getAnchorX(),
               pose_.getAnchorY(), nullptr);
  contentCard_ = true;
}

void CMapCardComponent::setLayoutTemplate(vitrel::SmartPtr<vitrel::RefCounted> layoutTemplate, bool noTransition) {
  display_.setNoTransitionFlag(noTransition);
  if (layoutTemplate.Get() == layoutTemplate_.Get()) return;
  layoutTemplate_ = layoutTemplate;
  if (!layoutTemplate_) return;
  hasLayout_ = true;
  if (layoutIndex_ < 0) layoutIndex_ = 0;
  layoutDirty_ = true;
  ++layoutGeneration_;
}

bool CMapCardComponent::selectLayout(int32_t index) {
  if (!hasLayout_) return false;
  // Cards placed by side take anchor ids: another id is a switch of the
  // item shown, which the layout pass may do in place.
  if (layouts_.isMultiCard() && !layouts_.sides().anchorMap().empty()) {
    if (index != layouts_.selected() && !selectItem(index)) return false;
    layoutIndex_ = layouts_.selected();
    return true;
  }
  // A card with views shows one of its cards; one without has one layout,
  // index 0.
  if (layouts_.hasCard() ? !layouts_.select(index) : index != 0) return false;
  layoutIndex_ = index;
  return true;
}

bool CMapCardComponent::getCurrentLayout(CardLayoutRecord& out, int32_t, bool, int32_t) const {
  if (!hasLayout_) return false;
  out.index = layoutIndex_;
  out.width = getWidth();
  out.height = getHeight();
  return true;
}

void CMapCardComponent::beginStateTransition(const CardLayoutRecord&, int32_t, bool, int32_t, bool, bool, int32_t) {
  display_.beginTransition();
}

bool CMapCardComponent::updateDisplayState(int32_t groupHash, int32_t itemId, bool select, bool noCurrentItem, bool) {
  const bool recorded = display_.updateDisplay(groupHash, itemId);
  // A card without views keeps only the values.
  if (!layouts_.hasCard()) return recorded;
  // A plain card's result names the card of its layouts to show.
  bool switched = false;
  if (layouts_.isPlainCard() && select && !noCurrentItem && itemId != layouts_.selected()) {
    switched = layouts_.select(itemId) && layouts_.selected() == itemId;
  }
  int32_t code = 0;
  if (!layouts_.updateDisplayState(static_cast<uint32_t>(groupHash), itemId, select, code)) return switched;
  // A reselection or a shown alternative fades the sub elements of what
  // the card shows over the same nodes built anew.
  const int32_t state = code == kCardDisplayReselected    ? kCardAnimStateReselect
                        : code == kCardDisplayAlternative ? kCardAnimStateAlternative
                                                          : 0;
  if (state != 0 && transitions_.setupNodeAnimation(layouts_, kCardTransitionDefaultType, false, false)) {
    transitions_.animator()->setState(state);
    layouts_.buildNodes();
  }
  return true;
}

bool CMapCardComponent::updateContentKey(const std::string& key, bool) {
  if (key == contentKey_) return false;
  contentKey_ = key;
  contentDirty_ = true;
  return true;
}

namespace {

// The laid-out card's width (axis 0) or height on screen at the card scale
// `scale`: its bounds / F at the effective scale.
float LaidOutSize(const CardLayoutSet& layouts, const CardPose& pose, int32_t axis, float scale) {
  const float f = layouts.scale().fbo > 0.0f ? layouts.scale().fbo : 1.0f;
  const float size = axis == 0 ? layouts.width() : layouts.height();
  // A card still waiting for its images keeps its one-pixel bounds.
  if (layouts.buildStage() == kCardStageWaiting) return size;
  const float s = EffectiveCardScale(pose.densityAdapt(), f, CardScreenDensity(), scale, pose.autoScaleFactor());
  return isfinite(s) && s > 0.0f ? size / f * s : 0.0f;
}

}  // namespace

float CMapCardComponent::getWidth() const {
  if (layouts_.hasCard() || layouts_.buildStage() == kCardStageWaiting)
    return LaidOutSize(layouts_, pose_, 0, pose_.scale());
  return 0.0f;
}

float CMapCardComponent::getHeight() const {
  if (layouts_.hasCard() || layouts_.buildStage() == kCardStageWaiting)
    return LaidOutSize(layouts_, pose_, 1, pose_.scale());
  return 0.0f;
}

bool CMapCardComponent::getCollisionRects(vitrel::Framework*, std::vector<CardCollisionRect>& list, int32_t index, bool,
                                          int32_t, int32_t, int32_t) const {
  if (!layouts_.hasCard()) return false;
  // A card laid out to no size takes no part (its build logged the empty
  // bounds).
  const float* bounds = layouts_.bounds();
  if (!(bounds[2] - bounds[0] > 0.0f) || !(bounds[3] - bounds[1] > 0.0f)) return false;
  const float w = getWidth();
  const float h = getHeight();
  CardCollisionRect rect;
  const vitrel::Vector3f screen = pose_.getScreenPosition();
  float placed[2];
  CardPlacementAnchor(*this, placed);
  rect.left = screen.x - placed[0] * w;
  rect.top = screen.y - placed[1] * h;
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
  rect.scale = pose_.scale();
  rect.viewId = 0;
  rect.layoutId = index;
  rect.anchored = true;
  rect.anchorX = screen.x;
  rect.anchorY = screen.y;
  const MapCardCollisionInfo& collision = layouts_.collision();
  const float* b = layouts_.bounds();
  if (layouts_.isPlainCard() || collision.selection().empty() || !(b[2] - b[0] > 0.0f) || !(b[3] - b[1] > 0.0f)) {
    // A card without marker items takes part as a whole.
    list.push_back(rect);
    return true;
  }
  // One rectangle per group, the item it shows, placed as the card is.
  const float kx = w / (b[2] - b[0]);
  const float ky = h / (b[3] - b[1]);
  int32_t view = 0;
  for (const auto& entry : collision.selection()) {
    const float* box = collision.items()[entry.second].box;
    CardCollisionRect item = rect;
    item.left = rect.left + (box[0] - b[0]) * kx;
    item.top = rect.top + (box[1] - b[1]) * ky;
    item.right = rect.left + (box[2] - b[0]) * kx;
    item.bottom = rect.top + (box[3] - b[1]) * ky;
    item.viewId = view++;
    list.push_back(item);
  }
  return true;
}

bool CMapCardComponent::getCollisionRectsAt(std::vector<CardCollisionRect>& list, int32_t group, float x, float y,
                                            float scale) const {
  if (!layouts_.hasCard() || isnan(scale) || scale <= 0.0f) return false;
  const float* bounds = layouts_.bounds();
  if (!(bounds[2] - bounds[0] > 0.0f) || !(bounds[3] - bounds[1] > 0.0f)) return false;
  const float w = LaidOutSize(layouts_, pose_, 0, scale);
  const float h = LaidOutSize(layouts_, pose_, 1, scale);
  CardCollisionRect rect;
  float placed[2];
  CardPlacementAnchor(*this, placed);
  rect.left = x - placed[0] * w;
  rect.top = y - placed[1] * h;
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
  rect.scale = scale;
  rect.viewId = 0;
  rect.layoutId = group;
  rect.anchored = true;
  rect.anchorX = x;
  rect.anchorY = y;
  list.push_back(rect);
  return true;
}

bool CMapCardComponent::hitTest(bool, int32_t* outView, float x, float y, float anchorX, float anchorY,
                                float radius) const {
  if (!layouts_.hasCard()) return false;
  const float w = getWidth();
  const float h = getHeight();
  float placed[2];
  CardPlacementAnchor(*this, placed);
  const float left = anchorX - placed[0] * w;
  const float top = anchorY - placed[1] * h;
  const float r = radius > 0.0f ? radius : 0.0f;
  const bool hit = x >= left - r && x <= left + w + r && y >= top - r && y <= top + h + r;
  if (hit && outView != nullptr) *outView = 0;
  return hit;
}

bool CMapCardComponent::layout(vitrel::LayoutParameter* param, MarkerRenderContext& context) {
  if (!hasLayout_) return false;
  record_.noteContext(context);
  // A layout left to a card build that has not come back, or one made
  // stale, is laid out now: the card draws what it holds.
  if (layouts_.measurePending()) {
    layouts_.rebuild(layoutEnv(), true);
  } else if (layoutInvalid_ && layouts_.hasCard() && layouts_.buildStage() != kCardStageWaiting) {
    layouts_.rebuild(layoutEnv(), true);
  }
  layoutInvalid_ = false;
  if (CMapCardOwner* owner = links_.owner()) {
    vitrel::Framework* framework = context.framework;
    if (framework == nullptr && param != nullptr) framework = param->GetFramework();
    CardAnimationRecord fade;
    const std::vector<std::string> names;
    const bool taken = owner->StartFade(framework, std::string(), &names, &names, nullptr, fade);
    record_.noteFade(fade, taken);
    // Views on the scale fade have the owner's scale channel started too.
    if (layouts_.hasCard() && TakesScaleFade(layouts_.root())) {
      CardAnimationRecord scale;
      owner->StartFade(framework, kCardFadeScaleChannel, &names, &names, nullptr, scale);
    }
  }
  fadeMode_ = context.fadeRequest;
  if (context.hasAnchorOffset) pose_.setAnchor(context.anchor.x, context.anchor.y);
  // The icon slot's texture is the image the card's icon view waited for.
  if (layouts_.buildStage() == kCardStageWaiting && !iconUri_.empty() && views_.hasImageTexture(kCardIconSlot)) {
    layouts_.resources().imageReady().markReady(iconUri_);
    if (layouts_.resources().isAllReady()) resourcesArrived();
  }
  // The card's own fade finishes at once: a fade-out leaves it hidden,
  // anything else shows it (the owner's fades play on its nodes).
  display_.setShownAfterLayout(context.fadeRequest != 2);
  const bool shown = display_.isShown();
  layoutDirty_ = false;
  contentDirty_ = false;
  contentDrawn_ = shown;
  display_.clearDirty();
  // The icon comes with the card's nodes (the icon view of the layout).
  iconDrawn_ = shown && layouts_.hasCard() && layouts_.buildStage() != kCardStageWaiting &&
               views_.hasImageTexture(kCardIconSlot);
  return true;
}

void CMapCardComponent::setLayoutXML(const std::string& xml, const std::map<std::string, std::string>& params,
                                     ICardTemplateCache* cache, float scale, float anchorX, float anchorY,
                                     std::map<std::string, uint8_t>* parameterKinds) {
  record_.noteXml(xml);
  // The scale is the layout scale the card is inflated at (the card scale
  // of setScale stays).
  pose_.setAnchor(anchorX, anchorY);
  hasLayout_ = true;
  layoutIndex_ = 0;
  layoutDirty_ = true;
  contentCard_ = false;
  layoutInvalid_ = false;
  ++layoutGeneration_;
  layouts_.setLayoutXML(layoutEnv(), xml, params, cache, scale, anchorX, anchorY, parameterKinds);
  record_.noteXmlBuild(params);
}

void CMapCardComponent::setLayoutXMLs(const CardMarkerLayout& layout, ICardTemplateCache* cache, const CardEdit& edit) {
  record_.noteXmlsBuild(layout);
  contentCard_ = false;
  layoutInvalid_ = false;
  ++layoutGeneration_;
  layouts_.setLayoutXMLs(layoutEnv(), layout, cache, edit);
  if (edit) contentDirty_ = true;
  hasLayout_ = !layout.xmls.empty();
  layoutIndex_ = hasLayout_ ? 0 : -1;
  layoutDirty_ = true;
}

void CMapCardComponent::endCards(bool remeasure, bool withAnchors) {
  if (!layouts_.builds().endCards(layoutEnv(), remeasure, withAnchors)) return;
  contentCard_ = false;
  layoutInvalid_ = false;
  ++layoutGeneration_;
  hasLayout_ = !layouts_.wrappers().empty();
  layoutIndex_ = hasLayout_ ? 0 : -1;
  layoutDirty_ = true;
}

bool CMapCardComponent::selectItem(int32_t anchorId) {
  if (!layouts_.selectItem(anchorId, true)) return false;
  // A default item holds the selection whatever id is asked for.
  layoutIndex_ = layouts_.selected();
  return true;
}

void CMapCardComponent::updateLayoutParams(const std::vector<MapCardUpdateParam>& params) {
  layouts_.updateLayoutParams(layoutEnv(), params);
  record_.noteParamUpdate(params);
  layoutDirty_ = true;
  ++layoutGeneration_;
}

void CMapCardComponent::invalidateLayout() {
  layoutInvalid_ = true;
  ++layoutGeneration_;
  // markDirty: the nodes are drawn anew, a frame buffer draws again.
  layouts_.markContentChanged();
  renderBase_.resetExtensions();
}

bool CMapCardComponent::adoptLayoutResult(const std::shared_ptr<const MapCardLayoutResult>& result,
                                          uint64_t generation) {
  if (!result || generation != layoutGeneration_ || !result->fits(layoutEnv())) return false;
  result->adoptInto(layouts_);
  hasLayout_ = true;
  layoutIndex_ = layouts_.selected();
  layoutDirty_ = true;
  layoutInvalid_ = false;
  return true;
}

void CMapCardComponent::updateContent(const std::string& viewId, const std::string& key, const std::string& value) {
  views_.updateExternalParam(viewId + "." + key, value);
  contentDirty_ = true;
  int32_t kind = -1;
  if (key == "style") {
    kind = card::kDispatchStyle;
  } else if (key == "text") {
    kind = card::kDispatchText;
  } else if (key == "src") {
    kind = card::kDispatchSource;
  }
  if (kind < 0) {
    CARD_LOGI("[this=%p][update xml attr] Warn! todo attr=%zu bytes", static_cast<void*>(this), key.size());
    return;
  }
  if (layouts_.dispatchContent(layoutEnv(), viewId, value, kind)) {
    layoutDirty_ = true;
    ++layoutGeneration_;
  }
}

void CMapCardComponent::startContentTransition(int32_t, int32_t, int32_t, int32_t) {
  display_.startContentTransition();
}

bool CMapCardComponent::click(std::string& eventText, float x, float y, int32_t, float scale) {
  if (!hasLayout_) return false;
  // A side drawn with its partner's card is tapped on that card, mirrored.
  const CardLabelItem* item =
      layouts_.sides().anchorMap().empty() ? nullptr : layouts_.sides().find(layouts_.selected());
  card::MapCardWrapper* wrapper =
      layouts_.wrapperAt(item != nullptr ? item->baseIndex : (layoutIndex_ < 0 ? 0 : layoutIndex_));
  if (wrapper != nullptr && wrapper->getRootView() != nullptr) {
    // The point is in drawn pixels over the card scale: the laid-out card
    // is drawn F × auto-scale factor larger. A zero or non-finite divisor
    // is no tap (it would give infinite card coordinates).
    const double divisor = static_cast<double>(layouts_.scale().fbo) * pose_.autoScaleFactor();
    if (!(divisor > 0.0) || !isfinite(divisor) || !isfinite(x) || !isfinite(y)) return false;
    std::string hit;
    // The card's laid-out size (its bounds are F times larger).
    const float w = layouts_.width() / layouts_.scale().fbo;
    const float h = layouts_.height() / layouts_.scale().fbo;
    if (layouts_.sides().flipDirection() == kCardFlipDirectionHorizontal) x = static_cast<float>(w * divisor) - x;
    if (layouts_.sides().flipDirection() == kCardFlipDirectionVertical) y = static_cast<float>(h * divisor) - y;
    if (!wrapper->tap(hit, false, true, false, static_cast<float>(x / divisor), static_cast<float>(y / divisor),
                      0.0f)) {
      return false;
    }
    eventText = hit.empty() ? views_.clickEventText() : hit;
    // The view tapped plays its click animations.
    if (!hit.empty() && ClickAnimationsOf(layouts_.root(), hit) != nullptr) transitions_.startClick(hit);
    // Tap texts are outside input: their size is logged, not their text.
    CARD_LOGI("[this=%p][tap] %zu bytes", static_cast<void*>(this), eventText.size());
    return true;
  }
  (void)scale;
  return false;
}

void CMapCardComponent::setGlyphRenderer(int32_t engineId, glyph::RenderRS* renderer) {
  const bool engineChanged = engineId != engineId_;
  engineId_ = engineId;
  glyphRenderer_ = renderer;
  if (!engineChanged) return;
  // The views lay their text out with the new engine.
  ++layoutGeneration_;
  if (layouts_.hasCard()) layouts_.glyphEngineChanged(layoutEnv());
}

namespace {

// The viewport of the pass's camera (the view's camera when the pass has
// none); false without one.
bool PassViewport(vitrel::LayoutParameter* param, float& width, float& height) {
  vitrel::Camera* camera = param->GetCamera();
  if (camera == nullptr && param->GetFramework() != nullptr) camera = param->GetFramework()->GetCamera();
  if (camera == nullptr) return false;
  width = static_cast<float>(camera->GetViewport().width);
  height = static_cast<float>(camera->GetViewport().height);
  return width > 0.0f && height > 0.0f;
}

// A node drawn for its partner side: a shape reflects about its flip axis,
// any other node (images, text) keeps its face and moves to the mirrored
// place. Text places itself (getFlippedX, getFlippedY).
void ApplyNodeFlip(const MapMarkerBase& node, MapCardControl& control) {
  const int32_t mode = node.getFlipMode();
  if (mode == kCardFlipNone || node.getType() == kCardElementText) return;
  vitrel::Matrix4x4f local;
  CardFlipMatrix(mode, node.getFlipAxis(), node.getWidth(), node.getHeight(), node.getX(), node.getY(), local);
  vitrel::Matrix4x4f model;
  memcpy(model.m, control.model, sizeof model.m);
  vitrel::Matrix4x4f::Multiply(model, local, model);
  memcpy(control.model, model.m, sizeof control.model);
}

// Draws the nodes of `tree` of the card shown; with a running transition
// each node takes what the transition gives it in its phase.
void DrawCardNodes(CMapCardComponent& card, const MapMarkerBase& tree, vitrel::LayoutParameter* param,
                   MapMarkerRenderCtx& ctx, CardStateAnimator* transition, vitrel::CachedObject* holder,
                   const CardNodeFramePlace& place) {
  MapCardControl& control = card.control();
  const CardLayoutSet& layouts = card.layouts();
  MapMarkerRenderBase& renderBase = card.renderBase();
  const CardViews& views = card.views();
  const CardPose& pose = card.pose();
  const float cardAlpha = control.alpha;
  float cardModel[16];
  memcpy(cardModel, control.model, sizeof cardModel);
  // The frame an opening animation group gives the nodes up to the next
  // group node, while no transition runs and animations are on.
  const bool animated = CardAnimationAllowed(card, ctx);
  const bool viewAnimations = transition == nullptr && ctx.animationMode == 0 && animated;
  CardSetPlayer* viewPlayer = viewAnimations ? card.transitions().viewPlayer() : nullptr;
  CardAnimationSource* source = viewAnimations ? card.transitions().animationSource() : nullptr;
  vitrel::Framework* framework = param->GetFramework();
  CardAnimFrame groupFrame;
  bool grouped = false;
  for (const auto& node : tree.children()) {
    control.alpha = cardAlpha;
    memcpy(control.model, cardModel, sizeof cardModel);
    if (node->getType() == kCardElementAnimGroup) {
      if (node->getStateIndex() != layouts.selected()) continue;
      // Every group node ends the frame before it; an opening one plays
      // its view's animations into a fresh one: the owner's source first,
      // with the view's name and lists, then the card's own player for a
      // view the source plays nothing for.
      grouped = false;
      const auto& group = static_cast<const MapMarkerAnimGroup&>(*node);
      if (!viewAnimations || !group.isGroupBegin()) continue;
      groupFrame = CardAnimFrame();
      const CardViewAnimations* lists = group.animations();
      if (source != nullptr && lists != nullptr) {
        grouped = source->evaluate(framework, group.getId(), lists->show, lists->click, groupFrame);
      }
      if (!grouped && viewPlayer != nullptr) {
        groupFrame = CardAnimFrame();
        grouped = group.evaluate(*viewPlayer, groupFrame);
        // A tapped view plays its click animations over its show values.
        if (card.transitions().clicked(group.getId())) {
          grouped = group.evaluateClick(*viewPlayer, groupFrame) || grouped;
        }
      }
      continue;
    }
    // Only the nodes of the card shown, drawable and of some size (lines
    // may be empty boxes).
    if (node->getStateIndex() != layouts.selected() || !node->isVisible()) continue;
    // A highlighted card leaves out its sub elements, but while its
    // highlight transition fades them out.
    if (ctx.highlighted && node->isSubElement() &&
        (card.transitions().animator() == nullptr ||
         card.transitions().animator()->state() != kCardAnimStateHighlight)) {
      continue;
    }
    // Nodes of collision items their group does not show stay hidden.
    if (!layouts.collision().items().empty() && layouts.collision().hidesElement(node->getId())) continue;
    if (node->getType() != kCardElementLine &&
        (fabs(node->getWidth()) <= kCardScaleEpsilon || fabs(node->getHeight()) <= kCardScaleEpsilon)) {
      continue;
    }
    control.rotation = 0.0f;
    renderBase.applyNodeExtensions(node->getId(), &control, &ctx, pose.density());
    if (node->getType() == kCardElementImage && !node->isTextureReady()) {
      // An image takes its texture from the card's image source; without
      // one it shows the icon slot's (the texture another overlay item
      // hands the card), else it waits.
      const bool loaded = card.layouts().resources().buildUrlImage(
          param->GetFramework(), pose.density(), card.links().cardKind() == kCardKindCascade, node.get(), &ctx);
      if (!loaded && !views.hasImageTexture(kCardIconSlot)) continue;
      if (!loaded) {
        static_cast<MapImageMarker*>(node.get())
            ->setTexture(views.slotTextures().at(kCardIconSlot).Get(), static_cast<int32_t>(node->getWidth()),
                         static_cast<int32_t>(node->getHeight()), false, 0.0f, nullptr);
      }
    }
    // In a vertex batch an image draws through the card's texture holder.
    if (node->getType() == kCardElementImage && ctx.vertexBatch != nullptr) node->setTextureHolder(holder);
    ApplyNodeFlip(*node, control);
    ResetCardNodeFrameValues(*node);
    if (transition != nullptr) {
      // Nodes the transition draws itself stay out of the plain draw; the
      // others take their frame of the transition.
      if (node->isAnimationOwned()) continue;
      CardAnimFrame frame;
      bool skip = false;
      if (transition->resolveState(node->getId(), frame, node->isBound(), node->isSubElement(), skip)) {
        if (skip || !ApplyCardNodeFrame(frame, *node, control, place)) continue;
      }
    } else if (grouped) {
      if (!ApplyCardNodeFrame(groupFrame, *node, control, place)) continue;
    } else if (CardAnimFrame* owner = animated ? card.transitions().ownerFrame(node->takesScaleFade()) : nullptr) {
      // The owner's fade of this frame, outside the view's own animations.
      if (!ApplyCardNodeFrame(*owner, *node, control, place)) continue;
    }
    if (node->getType() == kCardElementText) {
      // Text nodes draw their glyphs from their own origin.
      const float saved[16] = {control.model[0],  control.model[1],  control.model[2],  control.model[3],
                               control.model[4],  control.model[5],  control.model[6],  control.model[7],
                               control.model[8],  control.model[9],  control.model[10], control.model[11],
                               control.model[12], control.model[13], control.model[14], control.model[15]};
      vitrel::Matrix4x4f placed;
      memcpy(placed.m, saved, sizeof placed.m);
      const vitrel::Matrix4x4f offset = vitrel::Matrix4x4f::Translation(node->getFlippedX(), node->getFlippedY(), 0.0);
      vitrel::Matrix4x4f::Multiply(placed, offset, placed);
      memcpy(control.model, placed.m, sizeof control.model);
      node->draw(param, &control, &ctx);
      memcpy(control.model, saved, sizeof control.model);
      continue;
    }
    node->draw(param, &control, &ctx);
  }
  control.alpha = cardAlpha;
  memcpy(control.model, cardModel, sizeof cardModel);
}

}  // namespace

bool CMapCardComponent::drawNodeTree(vitrel::LayoutParameter* param, const vitrel::Vector3f& anchor, float scale,
                                     MapMarkerRenderCtx& ctx) {
  if (param == nullptr) return false;
  layouts_.settleNodes();
  MapMarkerBase& root = layouts_.root();
  if (root.children().empty()) return false;
  const float* b = layouts_.bounds();
  const float f = layouts_.scale().fbo > 0.0f ? layouts_.scale().fbo : 1.0f;
  vitrel::Matrix4x4f toClip;
  vitrel::Matrix4x4f place = vitrel::Matrix4x4f::Identity();
  // Where the card lies for the frames of its nodes: its anchor point in
  // card pixels (mirrored cards are moved back by their shift).
  CardNodeFramePlace framePlace;
  float placedAnchor[2];
  CardPlacementAnchor(*this, placedAnchor);
  float flipShiftPx[2] = {0.0f, 0.0f};
  layouts_.sides().flipShift((b[2] - b[0]) / f, (b[3] - b[1]) / f, flipShiftPx);
  framePlace.anchor[0] = placedAnchor[0] * (b[2] - b[0]) / f - flipShiftPx[0];
  framePlace.anchor[1] = placedAnchor[1] * (b[3] - b[1]) / f - flipShiftPx[1];
  framePlace.effectiveScale = effectiveScale();
  framePlace.ctx = &ctx;
  if (renderBase_.hasFbo()) {
    // Into the frame buffer of the card's bounds with its edge around them
    // (for the antialiased rims of the outer shapes): layout pixels at F,
    // the target's rows counting from the bottom.
    const float w = b[2] - b[0] + 2.0f * kCardFboEdge;
    const float h = b[3] - b[1] + 2.0f * kCardFboEdge;
    if (!(w > 2.0f * kCardFboEdge) || !(h > 2.0f * kCardFboEdge)) return false;
    CardPixelToClip(w, h, toClip);
    place.m[0] = f;
    place.m[5] = -f;
    // A mirrored card is moved back into the bounds it is drawn at.
    float shift[2] = {0.0f, 0.0f};
    layouts_.sides().flipShift((b[2] - b[0]) / f, (b[3] - b[1]) / f, shift);
    place.m[12] = kCardFboEdge + shift[0] * f;
    place.m[13] = h - kCardFboEdge - shift[1] * f;
    control_.renderMode = kCardRenderModeFbo;
    control_.fboSize[0] = static_cast<int32_t>(w);
    control_.fboSize[1] = static_cast<int32_t>(h);
  } else {
    float screenWidth = 0.0f;
    float screenHeight = 0.0f;
    // Without a camera of the pass, the screen the owner placed the card on
    // in its layout.
    if (!PassViewport(param, screenWidth, screenHeight)) {
      screenWidth = record_.lastContext().screenWidth;
      screenHeight = record_.lastContext().screenHeight;
      if (!(screenWidth > 0.0f) || !(screenHeight > 0.0f)) return false;
    }
    const float s = effectiveScale() * (isnan(scale) || !(scale > 0.0f) ? 1.0f : scale);
    if (!(s > 0.0f) || !isfinite(s)) return false;
    // The card's size on screen: its laid-out size (bounds / F) drawn at s.
    const float w = (b[2] - b[0]) / f * s;
    const float h = (b[3] - b[1]) / f * s;
    float placed[2];
    CardPlacementAnchor(*this, placed);
    const float left = anchor.x - placed[0] * w;
    const float top = anchor.y - placed[1] * h;
    // Card pixels (y down) to screen pixels (y up) to clip space.
    CardPixelToClip(screenWidth, screenHeight, toClip);
    // A mirrored card is moved back into its box.
    float shift[2] = {0.0f, 0.0f};
    layouts_.sides().flipShift((b[2] - b[0]) / f, (b[3] - b[1]) / f, shift);
    place.m[0] = s;
    place.m[5] = -s;
    place.m[12] = left + shift[0] * s;
    place.m[13] = screenHeight - top - shift[1] * s;
    place.m[14] = anchor.z;
    control_.renderMode = kCardRenderModeDirect;
    framePlace.pixelScale = s;
    framePlace.screenPoint[0] = anchor.x;
    framePlace.screenPoint[1] = anchor.y;
    framePlace.screenSize[0] = screenWidth;
    framePlace.screenSize[1] = screenHeight;
    control_.screenSize[0] = static_cast<int32_t>(screenWidth);
    control_.screenSize[1] = static_cast<int32_t>(screenHeight);
  }
  vitrel::Matrix4x4f model;
  vitrel::Matrix4x4f::Multiply(model, place, toClip);
  memcpy(control_.model, model.m, sizeof control_.model);
  control_.alpha = display_.getAlpha() * ctx.alpha;
  framePlace.cardAlpha = control_.alpha;
  ctx.pixelDensity = pose_.density();
  std::vector<vitrel::SmartPtr<MapCardParamBuffers>>* updates = ctx.updateList;
  if (updates == nullptr) ctx.updateList = &nodeUpdates_;
  // Text that neither a batch nor a collector takes draws its own glyphs
  // from the card's atlas unless the owner gave another.
  const bool ownAtlas = ctx.glyphRenderer == nullptr;
  if (ownAtlas) ctx.glyphRenderer = glyphRenderer_;
  // Text goes through the card's own collector when the owner gave none.
  const bool ownText = ctx.textCollector == nullptr && glyphRenderer_ != nullptr;
  if (ownText) {
    if (!textCollector_) textCollector_ = std::make_unique<MapTextBatchCollector>(param->GetFramework());
    textCollector_->setEngineId(engineId_);
    textCollector_->setRasterRenderer(glyphRenderer_);
    textCollector_->beginCollector(param, false);
    ctx.textCollector = textCollector_.get();
    // Into a frame buffer the text goes with the card's other elements.
    if (!renderBase_.hasFbo()) control_.renderMode = kCardRenderModeExternalBatches;
  }
  // The shapes and images of the card go into its own vertex batch when the
  // owner batches neither (images of an owner's image batch stay there, with
  // those of the other cards).
  const bool ownBatch = ctx.vertexBatch == nullptr && ctx.imageBatch == nullptr;
  if (ownBatch) {
    if (!vertexBatch_) vertexBatch_ = std::make_unique<MapCardVertexBatch>();
    vertexBatch_->clear();
    // The card's text goes into the batch with its other elements.
    vertexBatch_->setGlyphSource(engineId_, glyphRenderer_);
    ctx.vertexBatch = vertexBatch_.get();
  }
  if (ctx.vertexBatch != nullptr && !textureHolder_) textureHolder_ = vitrel::MakeSmart<vitrel::CachedObject>();
  CardStateAnimator* transition = transitions_.animator();
  // A static card draws its nodes as built, without the old tree.
  const bool animated = CardAnimationAllowed(*this, ctx);
  if (transition != nullptr && transition->isActive() && ctx.animationMode == 0 && animated) {
    // Both trees while the transition runs: the new one without the card
    // offset the old one keeps, in the order the transition asks for.
    MapMarkerBase& old = *transition->oldTree(false);
    const float kept[3] = {control_.offsets[0], control_.offsets[1], 0.0f};
    const auto drawNew = [&] {
      control_.offsets[0] = 0.0f;
      control_.offsets[1] = 0.0f;
      transition->setPhase(kCardAnimPhaseNew);
      DrawCardNodes(*this, root, param, ctx, transition, textureHolder_.Get(), framePlace);
      control_.offsets[0] = kept[0];
      control_.offsets[1] = kept[1];
    };
    const auto drawOld = [&] {
      transition->setPhase(kCardAnimPhaseOld);
      DrawCardNodes(*this, old, param, ctx, transition, textureHolder_.Get(), framePlace);
    };
    transition->setOffset(kept);
    if (transition->orderFlag()) {
      drawNew();
      drawOld();
    } else {
      drawOld();
      drawNew();
    }
    if (!transition->isRunning()) transitions_.drop();
  } else {
    if (transition != nullptr && !transition->rebuild()) transitions_.drop();
    // While the owner shows or hides the card its fades play: the main
    // channel on every node, the scale channel on the nodes that take it.
    if (ctx.animationMode != 0) {
      transitions_.makeOwnerFrames(param->GetFramework(), TakesScaleFade(root),
                                   !ctx.animationsOff && ctx.mapFlag == kCardMapFlagAnimated);
    }
    DrawCardNodes(*this, root, param, ctx, nullptr, textureHolder_.Get(), framePlace);
    transitions_.dropOwnerFrames();
  }
  // The debug border over the card.
  if (!layouts_.outlines().children().empty())
    DrawCardNodes(*this, layouts_.outlines(), param, ctx, nullptr, textureHolder_.Get(), framePlace);
  // What the batch holds goes before the text that other cards' collectors
  // keep (the card's own text is in the batch).
  if (ownBatch) {
    vertexBatch_->flush(param, control_.renderMode == kCardRenderModeFbo);
    ctx.vertexBatch = nullptr;
  }
  if (ownText) {
    textCollector_->endCollector(param);
    ctx.textCollector = nullptr;
  }
  if (ownAtlas) ctx.glyphRenderer = nullptr;
  // Without a frame update list of the owner's the parameters go out now.
  if (updates == nullptr) {
    for (auto& buffers : nodeUpdates_) buffers->publish();
    nodeUpdates_.clear();
    ctx.updateList = nullptr;
  }
  layouts_.setBuildStage(kCardStageDrawn);
  return true;
}

bool CMapCardComponent::draw(vitrel::LayoutParameter* param, const vitrel::Vector3f& anchor, bool occluded, float scale,
                             MapImageBatchSet* imageBatch) {
  if (!hasLayout_ || occluded || param == nullptr || !display_.isShown() || !layouts_.hasCard()) return false;
  // The card's nodes show with the fade its layout asked the owner for.
  MapMarkerRenderCtx ctx;
  CMapCardComponentHelper::build(param->GetFramework(), ctx);
  ctx.animationMode = fadeMode_;
  ctx.imageBatch = imageBatch;
  // A node's lift in the world starts from where the card stands.
  const vitrel::Vector3d& world = pose_.position();
  control_.worldPosition[0] = world.x;
  control_.worldPosition[1] = world.y;
  control_.worldPosition[2] = world.z;
  return drawNodeTree(param, anchor, scale, ctx);
}

namespace {

// Appends the text runs of the labels under `view` (shown ones only):
// their frames from `origin` (layout pixels) at `scale`, moved by `shift`.
void CollectViewTextRuns(const card::View& view, const float origin[2], float scale, const float shift[2],
                         int32_t depth, std::vector<CardTextRun>& out) {
  if (depth > card::kMaxViewDepth || view.getDisplay() == card::kDisplayNone) return;
  const int32_t type = view.getType();
  if (type == card::kViewLabel || type == card::kViewRichText) {
    const auto& label = static_cast<const card::Label&>(view);
    if (!label.getText().empty()) {
      CardTextRun run;
      run.text = label.getText();
      run.left = (view.getAbsoluteLeft() - origin[0]) * scale + shift[0];
      run.top = (view.getAbsoluteTop() - origin[1]) * scale + shift[1];
      run.right = run.left + view.getLayoutWidth() * scale;
      run.bottom = run.top + view.getLayoutHeight() * scale;
      out.push_back(std::move(run));
    }
  }
  if (type != card::kViewGroup) return;
  for (const auto& child : static_cast<const card::ViewGroup&>(view).getChildren()) {
    CollectViewTextRuns(*child.second, origin, scale, shift, depth + 1, out);
  }
}

}  // namespace

void CMapCardComponent::collectTextRuns(std::vector<CardTextRun>& out) const {
  if (!layouts_.hasCard() || layouts_.buildStage() == kCardStageWaiting) return;
  // The card shown: a side drawn with its partner's card is that card.
  const CardLabelItem* item =
      layouts_.sides().anchorMap().empty() ? nullptr : layouts_.sides().find(layouts_.selected());
  const card::MapCardWrapper* wrapper = layouts_.wrapperAt(item != nullptr ? item->baseIndex : layouts_.selected());
  if (wrapper == nullptr) wrapper = layouts_.firstWrapper();
  const card::ViewGroup* root = wrapper != nullptr ? wrapper->getRootView() : nullptr;
  if (root == nullptr) return;
  // Layout pixels to the screen at the effective scale; the card's box
  // (its bounds, F times its layout size) placed by its anchor.
  const float s = effectiveScale();
  if (!(s > 0.0f) || !isfinite(s)) return;
  const float f = layouts_.scale().fbo > 0.0f ? layouts_.scale().fbo : 1.0f;
  const float* b = layouts_.bounds();
  float origin[2] = {b[0] / f, b[1] / f};
  if (layouts_.isPlainCard()) {
    wrapper->getContentWidth(&origin[0]);
    wrapper->getContentHeight(&origin[1]);
  }
  float placed[2];
  CardPlacementAnchor(*this, placed);
  const float shift[2] = {-placed[0] * getWidth(), -placed[1] * getHeight()};
  CollectViewTextRuns(*root, origin, s, shift, 0, out);
}

void CMapCardComponent::collectAnimationNames(int32_t kind, std::vector<std::string>& out) const {
  if (kind != kCardClickAnimationNames) return;
  CollectClickAnimations(layouts_.root(), out);
}

}  // namespace veld
