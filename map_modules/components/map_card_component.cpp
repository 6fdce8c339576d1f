#include "map_modules/components/map_card_component.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "glyph/engine/glyph_font.h"
#include "glyph/label_base/label_log.h"
#include "glyph/layout/text_layout.h"
#include "glyph/render/text_render_batch.h"
#include "glyph/render/text_renderers.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace veld {

namespace {

constexpr uint32_t kNameFillColor = 0xFF333333u;
constexpr uint32_t kNameBorderColor = 0xFFFFFFFFu;
constexpr float kNameBorderWidth = 1.0f;
// Weight offset of the name's fill edge: 0.5 puts it on the glyph outline
// (the halo's edge is placed the same way); without it the fill only
// starts well inside the outline and thin strokes show the halo colour.
constexpr float kNameFillEdgeWeight = 0.5f;

}  // namespace

CMapCardComponent::CMapCardComponent(uint32_t creationFlags, vitrel::SmartPtr<vitrel::RefCounted> extension)
    : creationFlags_(creationFlags), extension_(std::move(extension)) {
  textStyle_.s1 = kFixedCardNameSize;
  textStyle_.fillColor = kNameFillColor;
  textStyle_.borderColor = kNameBorderColor;
  textStyle_.borderWidth = kNameBorderWidth;
  textStyle_.s6 = kNameFillEdgeWeight;
}

CMapCardComponent::~CMapCardComponent() = default;

void CMapCardComponent::setScale(float scale) {
  if (isnan(scale)) return;
  scale_ = scale;
}

void CMapCardComponent::setPosition(double x, double y, double z) { position_ = vitrel::Vector3d{x, y, z}; }

void CMapCardComponent::setScreenPosition(float x, float y, float z) { screenPosition_ = vitrel::Vector3f(x, y, z); }

void CMapCardComponent::setRotation(float a, float b, float c) {
  rotation_[0] = a;
  rotation_[1] = b;
  rotation_[2] = c;
}

void CMapCardComponent::setAngle(float angle, float value) {
  angle_ = angle;
  angleValue_ = value;
}

void CMapCardComponent::setLayoutXML(const std::string& xml, float scale, float anchorX, float anchorY) {
  xml_ = xml;
  if (scale != -1.0f) setScale(scale);
  anchor_ = vitrel::Vector2f{anchorX, anchorY};
  hasLayout_ = true;
  layoutIndex_ = 0;
  layoutDirty_ = true;
}

void CMapCardComponent::setContent(const std::string& name, const std::string& iconUri, const glyph::Context* context) {
  name_ = name;
  nameSpan_.clear();
  nameWidth_ = kFixedCardNameWidth;
  cardHeight_ = kFixedCardHeight;
  if (context != nullptr && context->engine != nullptr && !name.empty()) {
    glyph::TextLayoutParam param;
    param.lineClamp = kCardNameMaxLines;
    param.maxWidth = kCardNameMaxWidth;
    param.textTruncating = 0;
    glyph::TextLayout::layoutText(*context, name.c_str(), name.size(), glyph::Font(context, kFixedCardNameSize), param,
                                  nameSpan_);
    if (isfinite(nameSpan_.w) && isfinite(nameSpan_.h)) {
      nameWidth_ = std::min(std::max(nameSpan_.w, kFixedCardNameWidth), kCardNameMaxWidth);
      // The name is laid out again in its own box, so that a line aligned
      // to the box's far edge (right to left) ends at the card's edge.
      if (nameWidth_ < kCardNameMaxWidth) {
        param.maxWidth = nameWidth_ + kCardNameFitSlack;
        nameSpan_.clear();
        glyph::TextLayout::layoutText(*context, name.c_str(), name.size(), glyph::Font(context, kFixedCardNameSize),
                                      param, nameSpan_);
      }
      cardHeight_ = std::max(nameSpan_.h, kFixedCardHeight);
    }
  }
  if (iconUri != iconUri_) slotTextures_.erase(kCardIconSlot);
  iconUri_ = iconUri;
  hasLayout_ = true;
  if (layoutIndex_ < 0) layoutIndex_ = 0;
  contentDirty_ = true;
}

void CMapCardComponent::setLayoutTemplate(vitrel::SmartPtr<vitrel::RefCounted> layoutTemplate, bool noTransition) {
  layoutTemplate_ = layoutTemplate;
  noTransition_ = noTransition;
  if (!layoutTemplate_) return;
  hasLayout_ = true;
  if (layoutIndex_ < 0) layoutIndex_ = 0;
  layoutDirty_ = true;
}

bool CMapCardComponent::selectLayout(int32_t index) {
  if (!hasLayout_ || index != 0) return false;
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
  if (noTransition_) return;
  transition_ = true;
  transitionFlags_ = 0;
}

void CMapCardComponent::endTransition() {
  transition_ = false;
  transitionFlags_ = 0;
}

bool CMapCardComponent::updateDisplayState(int32_t a, int32_t b, bool, bool, bool) {
  const bool changed = a != displayA_ || b != displayB_;
  displayA_ = a;
  displayB_ = b;
  return changed;
}

bool CMapCardComponent::updateContentKey(const std::string& key, bool) {
  if (key == contentKey_) return false;
  contentKey_ = key;
  contentDirty_ = true;
  return true;
}

float CMapCardComponent::getWidth() const { return hasLayout_ ? cardWidth() * density_ * scale_ : 0.0f; }

float CMapCardComponent::cardWidth() const { return kFixedCardIconSize + kFixedCardGap + nameWidth_; }

float CMapCardComponent::getHeight() const { return hasLayout_ ? cardHeight_ * density_ * scale_ : 0.0f; }

bool CMapCardComponent::getCollisionRects(vitrel::Framework*, std::vector<CardCollisionRect>& list, int32_t index, bool,
                                          int32_t, int32_t, int32_t) const {
  if (!hasLayout_) return false;
  const float w = getWidth();
  const float h = getHeight();
  CardCollisionRect rect;
  rect.left = screenPosition_.x - anchor_.x * w;
  rect.top = screenPosition_.y - anchor_.y * h;
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
  rect.scale = scale_;
  rect.viewId = 0;
  rect.layoutId = index;
  list.push_back(rect);
  return true;
}

bool CMapCardComponent::getCollisionRectsAt(std::vector<CardCollisionRect>& list, int32_t group, float x, float y,
                                            float scale) const {
  if (!hasLayout_ || isnan(scale) || scale <= 0.0f) return false;
  const float w = cardWidth() * density_ * scale;
  const float h = cardHeight_ * density_ * scale;
  CardCollisionRect rect;
  rect.left = x - anchor_.x * w;
  rect.top = y - anchor_.y * h;
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
  rect.scale = scale;
  rect.viewId = 0;
  rect.layoutId = group;
  list.push_back(rect);
  return true;
}

bool CMapCardComponent::dispatchViewEvent(const std::string& name, const std::string& value, bool forced) {
  ViewEvent event;
  event.name = name;
  event.value = value;
  event.forced = forced;
  viewEvents_.push_back(std::move(event));
  return false;
}

bool CMapCardComponent::queryView(const std::string& name, std::string& result) const {
  (void)name;
  (void)result;
  return false;
}

bool CMapCardComponent::hitTest(bool, int32_t* outView, float x, float y, float anchorX, float anchorY,
                                float radius) const {
  if (!hasLayout_) return false;
  const float w = getWidth();
  const float h = getHeight();
  const float left = anchorX - anchor_.x * w;
  const float top = anchorY - anchor_.y * h;
  const float r = radius > 0.0f ? radius : 0.0f;
  const bool hit = x >= left - r && x <= left + w + r && y >= top - r && y <= top + h + r;
  if (hit && outView != nullptr) *outView = 0;
  return hit;
}

bool CMapCardComponent::layout(vitrel::LayoutParameter* param, MarkerRenderContext& context) {
  if (!hasLayout_) return false;
  lastContext_ = context;
  if (owner_ != nullptr) {
    vitrel::Framework* framework = context.framework;
    if (framework == nullptr && param != nullptr) framework = param->GetFramework();
    lastFade_ = CardAnimationRecord();
    const std::vector<std::string> names;
    lastFadeTaken_ = owner_->StartFade(framework, std::string(), &names, &names, nullptr, lastFade_);
  }
  if (context.hasAnchorOffset) anchor_ = context.anchor;
  // The fixed card's animations finish at once: a fade-out leaves it
  // hidden, anything else shows it.
  shown_ = context.fadeRequest != 2;
  alpha_ = shown_ ? 1.0f : 0.0f;
  displayDone_ = true;
  layoutDirty_ = false;
  contentDirty_ = false;
  contentDrawn_ = shown_;
  redraw_ = false;
  iconDrawn_ = shown_ && drawIcon(param, context);
  return true;
}

bool CMapCardComponent::drawIcon(vitrel::LayoutParameter* param, const MarkerRenderContext& context) {
  if (param == nullptr || !context.hasScreenAnchor || !(context.screenWidth > 0.0f) || !(context.screenHeight > 0.0f) ||
      slotTextures_.empty()) {
    return false;
  }
  vitrel::Texture* texture = slotTextures_.begin()->second.Get();
  vitrel::RenderSystem* rs = param->GetRenderSystem();
  if (texture == nullptr || rs == nullptr) return false;
  const float side = kFixedCardIconSize * density_ * scale_;
  const float left = context.screenAnchor.x - anchor_.x * getWidth();
  const float top = context.screenAnchor.y - anchor_.y * getHeight();
  zrc::TextRenderBatch batch(0);
  if (!batch.setVertexKind(3)) return false;
  // Top-left, bottom-left, bottom-right, top-right.
  const float corners[4][4] = {{left, top, 0.0f, 0.0f},
                               {left, top + side, 0.0f, 1.0f},
                               {left + side, top + side, 1.0f, 1.0f},
                               {left + side, top, 1.0f, 0.0f}};
  for (const auto& c : corners) {
    batch.beginVertex();
    batch.setPosition(c[0], c[1], context.screenAnchor.z);
    batch.setTexCoord(c[2], c[3]);
    batch.endVertex();
  }
  batch.setTexture(texture);
  auto renderer = vitrel::SmartPtr<zrc::TextRendererBase>::Adopt(zrc::CreateColorGlyphRenderer(rs));
  if (!renderer || !renderer->bindBatch(rs, batch)) return false;
  // Screen pixels (y down) to clip space.
  vitrel::Matrix4x4f screen = vitrel::Matrix4x4f::Identity();
  screen.m[0] = 2.0f / context.screenWidth;
  screen.m[5] = -2.0f / context.screenHeight;
  screen.m[12] = -1.0f;
  screen.m[13] = 1.0f;
  renderer->setMatrix(screen.m);
  renderer->setColorFactor(context.colorFactors[3]);
  param->AddRenderer(renderer.Get());
  return true;
}

void CMapCardComponent::setLayoutXML(const std::string& xml, const std::map<std::string, std::string>& params,
                                     ICardTemplateCache* cache, float scale, float anchorX, float anchorY,
                                     std::map<std::string, uint8_t>* parameterKinds) {
  (void)cache;
  (void)parameterKinds;
  setLayoutXML(xml, scale, anchorX, anchorY);
  lastParams_ = params;
  ++xmlBuildCount_;
}

void CMapCardComponent::setLayoutXMLs(const CardMarkerLayout& layout, ICardTemplateCache* cache) {
  (void)cache;
  lastLayouts_ = layout;
  if (!layout.xmls.empty()) xml_ = layout.xmls.front();
  hasLayout_ = !layout.xmls.empty();
  layoutIndex_ = hasLayout_ ? 0 : -1;
  layoutDirty_ = true;
  ++xmlsBuildCount_;
}

void CMapCardComponent::updateLayoutParams(const std::vector<MapCardUpdateParam>& params) {
  for (const MapCardUpdateParam& param : params)
    LABEL_LOGI("overlay.deep", "updateLayoutParams:type:%d key:%s value:%s\n", param.type, param.key.c_str(),
               param.value.c_str());
  paramUpdates_.push_back(params);
  layoutDirty_ = true;
}

void CMapCardComponent::updateContent(const std::string& viewId, const std::string& key, const std::string& value) {
  externalParams_[viewId + "." + key] = value;
  contentDirty_ = true;
}

void CMapCardComponent::setRotationDegrees(float degrees) {
  rotationValue_ = degrees != 0.0f ? (360.0f - degrees) * 0.017453292519943f : 0.0f;
}

void CMapCardComponent::startContentTransition(int32_t, int32_t, int32_t, int32_t) { contentTransition_ = true; }

bool CMapCardComponent::click(std::string& eventText, float x, float y, int32_t, float scale) {
  if (!hasLayout_) return false;
  const float s = scale > 0.0f ? scale : 1.0f;
  const float w = getWidth() / s;
  const float h = getHeight() / s;
  const bool hit = x >= 0.0f && y >= 0.0f && x <= w && y <= h;
  if (hit) eventText = clickEventText_;
  return hit;
}

void CMapCardComponent::setImageTexture(int32_t slot, vitrel::SmartPtr<vitrel::Texture> texture, int32_t, int32_t,
                                        int32_t) {
  slotTextures_[slot] = texture;
}

void CMapCardComponent::setGlyphRenderer(int32_t engineId, glyph::RenderRS* renderer) {
  // Handing the same renderer again keeps the text render's glyph cache.
  if (textRender_ && engineId == engineId_ && renderer == glyphRenderer_) return;
  if (!textRender_ && renderer == nullptr) return;
  engineId_ = engineId;
  glyphRenderer_ = renderer;
  if (!textRender_) textRender_ = std::make_unique<zrc::CardGlyphTextRender>();
  textRender_->setEngine(engineId, renderer);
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

}  // namespace

bool CMapCardComponent::draw(vitrel::LayoutParameter* param, const vitrel::Vector3f& anchor, bool occluded,
                             float scale) {
  if (!hasLayout_ || occluded || param == nullptr || !shown_) return false;
  if (!textRender_ || glyphRenderer_ == nullptr || nameSpan_.glyphs.empty()) return false;
  // The card's place is in screen pixels (y down); its text renderers draw
  // in clip space, so the name's transform ends in the viewport's.
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
  if (!PassViewport(param, screenWidth, screenHeight)) return false;
  // `scale` enlarges the whole card, its box with its name.
  const float extra = isnan(scale) || !(scale > 0.0f) ? 1.0f : scale;
  const float s = density_ * scale_ * extra;
  const float left = anchor.x - anchor_.x * getWidth() * extra;
  const float top = anchor.y - anchor_.y * getHeight() * extra;
  const float sx = 2.0f / screenWidth;
  const float sy = -2.0f / screenHeight;
  vitrel::Matrix4x4f transform = vitrel::Matrix4x4f::Identity();
  transform.m[0] = s * sx;
  transform.m[5] = s * sy;
  transform.m[12] = (left + (kFixedCardIconSize + kFixedCardGap) * s) * sx - 1.0f;
  transform.m[13] = (top + (cardHeight_ - nameSpan_.h) * 0.5f * s) * sy + 1.0f;
  transform.m[14] = anchor.z;
  const std::vector<float> lineOffsets = {0.0f, 0.0f};
  const int32_t noOffsets[4] = {0, 0, 0, 0};
  textRender_->reset();
  textRender_->build(nameSpan_, lineOffsets, &textStyle_, transform, noOffsets, noOffsets, alpha_, 0.0f);
  if (textRender_->batches().empty() && textRender_->colorBatches().empty()) return false;
  textRender_->produceRenderers(param);
  return true;
}

void CMapCardComponent::collectTextRuns(std::vector<CardTextRun>& out) const {
  if (!hasLayout_ || name_.empty()) return;
  CardTextRun run;
  run.text = name_;
  const float s = density_ * scale_;
  run.left = -anchor_.x * getWidth() + (kFixedCardIconSize + kFixedCardGap) * s;
  run.top = -anchor_.y * getHeight();
  run.right = run.left + nameWidth_ * s;
  run.bottom = run.top + getHeight();
  out.push_back(run);
}

void CMapCardComponent::collectAnimationNames(int32_t, std::vector<std::string>&) const {}

bool CMapCardComponent::floatProperty(const std::string& name, float& out) const {
  auto found = floatProperties_.find(name);
  if (found == floatProperties_.end()) return false;
  out = found->second;
  return true;
}

}  // namespace veld
