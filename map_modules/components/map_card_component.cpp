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
    : links_(creationFlags, std::move(extension)) {
  textStyle_.s1 = kFixedCardNameSize;
  textStyle_.fillColor = kNameFillColor;
  textStyle_.borderColor = kNameBorderColor;
  textStyle_.borderWidth = kNameBorderWidth;
  textStyle_.s6 = kNameFillEdgeWeight;
}

CMapCardComponent::~CMapCardComponent() = default;

void CMapCardComponent::setAngle(float angle, float value) {
  angle_ = angle;
  angleValue_ = value;
}

void CMapCardComponent::setLayoutXML(const std::string& xml, float scale, float anchorX, float anchorY) {
  record_.noteXml(xml);
  if (scale != -1.0f) pose_.setScale(scale);
  pose_.setAnchor(anchorX, anchorY);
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
  if (iconUri != iconUri_) views_.dropImageTexture(kCardIconSlot);
  iconUri_ = iconUri;
  hasLayout_ = true;
  if (layoutIndex_ < 0) layoutIndex_ = 0;
  contentDirty_ = true;
}

void CMapCardComponent::setLayoutTemplate(vitrel::SmartPtr<vitrel::RefCounted> layoutTemplate, bool noTransition) {
  layoutTemplate_ = layoutTemplate;
  display_.setNoTransitionFlag(noTransition);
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
  display_.beginTransition();
}

bool CMapCardComponent::updateDisplayState(int32_t a, int32_t b, bool, bool, bool) {
  return display_.updateDisplay(a, b);
}

bool CMapCardComponent::updateContentKey(const std::string& key, bool) {
  if (key == contentKey_) return false;
  contentKey_ = key;
  contentDirty_ = true;
  return true;
}

float CMapCardComponent::getWidth() const { return hasLayout_ ? cardWidth() * pose_.density() * pose_.scale() : 0.0f; }

float CMapCardComponent::cardWidth() const { return kFixedCardIconSize + kFixedCardGap + nameWidth_; }

float CMapCardComponent::getHeight() const { return hasLayout_ ? cardHeight_ * pose_.density() * pose_.scale() : 0.0f; }

bool CMapCardComponent::getCollisionRects(vitrel::Framework*, std::vector<CardCollisionRect>& list, int32_t index, bool,
                                          int32_t, int32_t, int32_t) const {
  if (!hasLayout_) return false;
  const float w = getWidth();
  const float h = getHeight();
  CardCollisionRect rect;
  const vitrel::Vector3f screen = pose_.getScreenPosition();
  rect.left = screen.x - pose_.getAnchorX() * w;
  rect.top = screen.y - pose_.getAnchorY() * h;
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
  rect.scale = pose_.scale();
  rect.viewId = 0;
  rect.layoutId = index;
  list.push_back(rect);
  return true;
}

bool CMapCardComponent::getCollisionRectsAt(std::vector<CardCollisionRect>& list, int32_t group, float x, float y,
                                            float scale) const {
  if (!hasLayout_ || isnan(scale) || scale <= 0.0f) return false;
  const float w = cardWidth() * pose_.density() * scale;
  const float h = cardHeight_ * pose_.density() * scale;
  CardCollisionRect rect;
  rect.left = x - pose_.getAnchorX() * w;
  rect.top = y - pose_.getAnchorY() * h;
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
  rect.scale = scale;
  rect.viewId = 0;
  rect.layoutId = group;
  list.push_back(rect);
  return true;
}

bool CMapCardComponent::hitTest(bool, int32_t* outView, float x, float y, float anchorX, float anchorY,
                                float radius) const {
  if (!hasLayout_) return false;
  const float w = getWidth();
  const float h = getHeight();
  const float left = anchorX - pose_.getAnchorX() * w;
  const float top = anchorY - pose_.getAnchorY() * h;
  const float r = radius > 0.0f ? radius : 0.0f;
  const bool hit = x >= left - r && x <= left + w + r && y >= top - r && y <= top + h + r;
  if (hit && outView != nullptr) *outView = 0;
  return hit;
}

bool CMapCardComponent::layout(vitrel::LayoutParameter* param, MarkerRenderContext& context) {
  if (!hasLayout_) return false;
  record_.noteContext(context);
  if (CMapCardOwner* owner = links_.owner()) {
    vitrel::Framework* framework = context.framework;
    if (framework == nullptr && param != nullptr) framework = param->GetFramework();
    CardAnimationRecord fade;
    const std::vector<std::string> names;
    const bool taken = owner->StartFade(framework, std::string(), &names, &names, nullptr, fade);
    record_.noteFade(fade, taken);
  }
  if (context.hasAnchorOffset) pose_.setAnchor(context.anchor.x, context.anchor.y);
  // The fixed card's animations finish at once: a fade-out leaves it
  // hidden, anything else shows it.
  display_.setShownAfterLayout(context.fadeRequest != 2);
  const bool shown = display_.isShown();
  layoutDirty_ = false;
  contentDirty_ = false;
  contentDrawn_ = shown;
  display_.clearDirty();
  iconDrawn_ = shown && drawIcon(param, context);
  return true;
}

bool CMapCardComponent::drawIcon(vitrel::LayoutParameter* param, const MarkerRenderContext& context) {
  if (param == nullptr || !context.hasScreenAnchor || !(context.screenWidth > 0.0f) || !(context.screenHeight > 0.0f) ||
      views_.slotTextures().empty()) {
    return false;
  }
  vitrel::Texture* texture = views_.slotTextures().begin()->second.Get();
  vitrel::RenderSystem* rs = param->GetRenderSystem();
  if (texture == nullptr || rs == nullptr) return false;
  const float side = kFixedCardIconSize * pose_.density() * pose_.scale();
  const float left = context.screenAnchor.x - pose_.getAnchorX() * getWidth();
  const float top = context.screenAnchor.y - pose_.getAnchorY() * getHeight();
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
  record_.noteXmlBuild(params);
}

void CMapCardComponent::setLayoutXMLs(const CardMarkerLayout& layout, ICardTemplateCache* cache) {
  (void)cache;
  record_.noteXmlsBuild(layout);
  hasLayout_ = !layout.xmls.empty();
  layoutIndex_ = hasLayout_ ? 0 : -1;
  layoutDirty_ = true;
}

void CMapCardComponent::updateLayoutParams(const std::vector<MapCardUpdateParam>& params) {
  for (const MapCardUpdateParam& param : params)
    LABEL_LOGI("overlay.deep", "updateLayoutParams:type:%d key:%s value:%s\n", param.type, param.key.c_str(),
               param.value.c_str());
  record_.noteParamUpdate(params);
  layoutDirty_ = true;
}

void CMapCardComponent::updateContent(const std::string& viewId, const std::string& key, const std::string& value) {
  views_.updateExternalParam(viewId + "." + key, value);
  contentDirty_ = true;
}

void CMapCardComponent::startContentTransition(int32_t, int32_t, int32_t, int32_t) {
  display_.startContentTransition();
}

bool CMapCardComponent::click(std::string& eventText, float x, float y, int32_t, float scale) {
  if (!hasLayout_) return false;
  const float s = scale > 0.0f ? scale : 1.0f;
  const float w = getWidth() / s;
  const float h = getHeight() / s;
  const bool hit = x >= 0.0f && y >= 0.0f && x <= w && y <= h;
  if (hit) eventText = views_.clickEventText();
  return hit;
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
  if (!hasLayout_ || occluded || param == nullptr || !display_.isShown()) return false;
  if (!textRender_ || glyphRenderer_ == nullptr || nameSpan_.glyphs.empty()) return false;
  // The card's place is in screen pixels (y down); its text renderers draw
  // in clip space, so the name's transform ends in the viewport's.
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
  if (!PassViewport(param, screenWidth, screenHeight)) return false;
  // `scale` enlarges the whole card, its box with its name.
  const float extra = isnan(scale) || !(scale > 0.0f) ? 1.0f : scale;
  const float s = pose_.density() * pose_.scale() * extra;
  const float left = anchor.x - pose_.getAnchorX() * getWidth() * extra;
  const float top = anchor.y - pose_.getAnchorY() * getHeight() * extra;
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
  textRender_->build(nameSpan_, lineOffsets, &textStyle_, transform, noOffsets, noOffsets, display_.getAlpha(), 0.0f);
  if (textRender_->batches().empty() && textRender_->colorBatches().empty()) return false;
  textRender_->produceRenderers(param);
  return true;
}

void CMapCardComponent::collectTextRuns(std::vector<CardTextRun>& out) const {
  if (!hasLayout_ || name_.empty()) return;
  CardTextRun run;
  run.text = name_;
  const float s = pose_.density() * pose_.scale();
  run.left = -pose_.getAnchorX() * getWidth() + (kFixedCardIconSize + kFixedCardGap) * s;
  run.top = -pose_.getAnchorY() * getHeight();
  run.right = run.left + nameWidth_ * s;
  run.bottom = run.top + getHeight();
  out.push_back(run);
}

void CMapCardComponent::collectAnimationNames(int32_t, std::vector<std::string>&) const {}

}  // namespace veld
