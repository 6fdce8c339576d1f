#include "labels/line/line_label_item.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_records.h"
#include "glyph/label_base/label_log.h"
#include "glyph/layout/text_layout.h"
#include "glyph/layout/text_layout_span.h"
#include "glyph/text/string_hash_key.h"
#include "labels/geometry/label_helper.h"
#include "labels/line/line_label_placement.h"
#include "map_base/core/camera/map_core_camera.h"
#include "qtk/strings.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/scenes/scene_api.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// Engine parameters read by the item.
constexpr int32_t kFloatParamDensity = 10;
constexpr int32_t kFloatParamTopScreenLine = 12;
constexpr int32_t kFloatParamFadeDuration = 90;
constexpr int32_t kBoolParamBoldByNumber = 311;
constexpr int32_t kBoolParamLabelsSettled = 334;
// Font style values that make a label bold, by the rule of bool 311.
constexpr int32_t kBoldStyleAbove = 5;
constexpr int32_t kBoldStyleEqual = 1;
// Buffers of the key text.
constexpr int kKeyTextBytes = 256;
constexpr int kKeyBufferBytes = 512;
// The lower text anchor of records that ask for it.
constexpr float kLowTextAnchor = 0.57f;
// The base size of the text parameters, and the halving of font size and
// border width in them.
constexpr float kTextBaseSize = 48.0f;
constexpr float kHalf = 0.5f;

int32_t Truncate(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

float FloatParam(vitrel::Framework* framework, int32_t id) {
  if (framework == nullptr || framework->GetStateMachine() == nullptr) return 0.0f;
  return vitrel::ParameterTable(framework->GetStateMachine()).GetFloat(id);
}

bool BoolParam(vitrel::Framework* framework, int32_t id) {
  if (framework == nullptr || framework->GetStateMachine() == nullptr) return false;
  return framework->GetStateMachine()->GetBool(id);
}

// The text converted to UTF-16, at most `limit` units; empty for null.
std::u16string ToUtf16(const char* utf8, size_t limit) {
  if (utf8 == nullptr) return std::u16string();
  std::vector<char16_t> buffer(limit + 1, 0);
  const int n = qtk::Utf8ToUtf16(utf8, buffer.data(), static_cast<int>(buffer.size()), u'\uFFFD');
  if (n <= 0) return std::u16string();
  return std::u16string(buffer.data(), static_cast<size_t>(n));
}

float ZoomOf(vitrel::Camera* camera, vitrel::Framework* framework, int32_t fallback) {
  if (auto* core = dynamic_cast<maco::MapCoreCamera*>(camera)) return core->GetZoomLevel();
  if (framework != nullptr) {
    if (auto* core = dynamic_cast<maco::MapCoreCamera*>(framework->GetCamera())) return core->GetZoomLevel();
  }
  return static_cast<float>(fallback);
}

vitrel::Vector3d CameraPosition(vitrel::Camera* camera) {
  if (auto* core = dynamic_cast<maco::MapCoreCamera*>(camera)) return core->GetEyeWorld();
  return camera != nullptr ? camera->GetOrigin() : vitrel::Vector3d(0.0, 0.0, 0.0);
}

}  // namespace

void LineGlyphPlacement::Allocate(int32_t n) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  worldOffsets.assign(count, vitrel::Vector3f());
  worldOffsetsReversed.assign(count, vitrel::Vector3f());
  screenPoints.assign(count, vitrel::Vector3f());
  screenPointsReversed.assign(count, vitrel::Vector3f());
  angles.assign(count, 0.0f);
  anglesReversed.assign(count, 0.0f);
  hasReversedScreenPoints = false;
}

void LineGlyphPlacement::Free() {
  worldOffsets.clear();
  worldOffsetsReversed.clear();
  screenPoints.clear();
  screenPointsReversed.clear();
  angles.clear();
  anglesReversed.clear();
  hasReversedScreenPoints = false;
}

void LineGlyphPlacement::CopyFrom(const LineGlyphPlacement& other) { *this = other; }

LineLabelGlyphSink* GetLineLabelGlyphSink(const vitrel::Framework* framework) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  return slots != nullptr ? static_cast<LineLabelGlyphSink*>(slots[kLineLabelGlyphSinkUserSlot]) : nullptr;
}

bool SetLineLabelGlyphSink(vitrel::Framework* framework, LineLabelGlyphSink* sink) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  if (slots == nullptr) return false;
  slots[kLineLabelGlyphSinkUserSlot] = sink;
  return true;
}

using veld::LineLayoutMode;

LineLabelItem::LineLabelItem(Clock clock) : clock_(std::move(clock)) { kind = veld::kLabelKindLine; }

LineLabelItem::~LineLabelItem() { FreeGlyphArrays(); }

int64_t LineLabelItem::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// --- creation ----------------------------------------------------------------------------

bool LineLabelItem::NeedsGlyphMetrics(const uint16_t* text) {
  if (text == nullptr) return false;
  for (const uint16_t* u = text; *u != 0; ++u) {
    if (!glyph::GlyphCharacter(u, 1).isCjk()) return true;
  }
  return false;
}

vitrel::SmartPtr<LineLabelItem> LineLabelItem::CreateFromText(const char* utf8, int32_t type) {
  const std::u16string text = veld::ToUtf16(utf8, veld::kLineLabelMaxTextUnits);
  if (text.empty()) return vitrel::SmartPtr<LineLabelItem>();
  vitrel::SmartPtr<LineLabelItem> item = vitrel::MakeSmart<LineLabelItem>();
  item->SetText(reinterpret_cast<const uint16_t*>(text.c_str()), nullptr);
  item->SetLabelType(static_cast<uint32_t>(type));
  return item;
}

vitrel::SmartPtr<LineLabelItem> LineLabelItem::CreateFromStyle(vitrel::Framework* framework,
                                                               const veld::LineLabelLevelStyle& style, bool flag,
                                                               int32_t level, int32_t type, float value) {
  if (!(style.fontSize > 0.0f)) return vitrel::SmartPtr<LineLabelItem>();
  vitrel::SmartPtr<LineLabelItem> item = vitrel::MakeSmart<LineLabelItem>();
  item->styleLevel_ = level;
  item->SetLabelType(static_cast<uint32_t>(type));
  item->ApplyLevelStyle(framework, style, style.fontSize, style.spacingPercent);
  item->ApplyTextScale(flag, value);
  return item;
}

vitrel::SmartPtr<LineLabelItem> LineLabelItem::CreateFromTextAndStyle(vitrel::Framework* framework, const char* utf8,
                                                                      const veld::LineLabelLevelStyle& style, bool flag,
                                                                      int32_t level, int32_t type, float value) {
  const std::u16string text = veld::ToUtf16(utf8, veld::kLineLabelMaxTextUnits);
  if (text.empty() || !(style.fontSize > 0.0f)) return vitrel::SmartPtr<LineLabelItem>();
  vitrel::SmartPtr<LineLabelItem> item = CreateFromStyle(framework, style, flag, level, type, value);
  if (!item) return item;
  item->SetText(reinterpret_cast<const uint16_t*>(text.c_str()), nullptr);
  // SetText cleared the identity text; it follows the text again.
  item->ApplyLevelStyle(framework, style, style.fontSize, style.spacingPercent);
  return item;
}

float LineLabelItem::PixelRatio(vitrel::Framework* framework) {
  if (framework == nullptr || framework->GetStateMachine() == nullptr) return 1.0f;
  const float ratio = framework->GetStateMachine()->GetFloat(vitrel::kFloatStateDensity);
  // A view that has not set its density yet draws at one pixel per unit.
  return ratio > 0.0f && ratio <= veld::kLineLabelMaxPixelRatio ? ratio : 1.0f;
}

void LineLabelItem::ApplyLevelStyle(vitrel::Framework* framework, const veld::LineLabelLevelStyle& style,
                                    float fontSize, float spacingPercent) {
  // The style's sizes are density-independent pixels: the glyphs, their
  // spacing along the line and their halo are laid out in the view's pixels.
  const float ratio = PixelRatio(framework);
  const float clamped = std::min(std::max(fontSize * ratio, 0.0f), 255.0f);
  const uint8_t size = static_cast<uint8_t>(clamped);
  SetFontSize(size);
  GetLabelText()->SetBaseFontSize(size);
  fillColor_ = style.fillColor;
  borderColor_ = style.borderColor;
  GetLabelText()->words[0] = style.fillColor;
  GetLabelText()->words[1] = style.borderColor;
  GetLabelText()->percentage = static_cast<uint8_t>(std::min(std::max(spacingPercent, 0.0f), 255.0f));
  borderWidth_ = veld::FloatParam(framework, veld::kFloatParamDensity) * style.borderWidth * ratio;
  const bool byNumber = veld::BoolParam(framework, veld::kBoolParamBoldByNumber);
  const bool bold = byNumber ? style.fontStyle > veld::kBoldStyleAbove : style.fontStyle == veld::kBoldStyleEqual;
  GetLabelText()->fontClass = bold ? veld::kLineFontWeightBold : veld::kLineFontWeightNormal;
  // The identity text: the text followed by ",<colour>,<size>".
  identityText_.clear();
  if (const uint16_t* units = GetText()) {
    for (const uint16_t* u = units; *u != 0 && identityText_.size() < veld::kLineLabelMaxIdentityUnits; ++u) {
      identityText_.push_back(static_cast<char16_t>(*u));
    }
    char suffix[32];
    snprintf(suffix, sizeof(suffix), ",%d,%d", static_cast<int32_t>(style.fillColor), static_cast<int32_t>(size));
    for (const char* c = suffix; *c != 0 && identityText_.size() < veld::kLineLabelMaxIdentityUnits; ++c) {
      identityText_.push_back(static_cast<char16_t>(*c));
    }
  }
}

void LineLabelItem::ApplyTextScale(bool flag, float scale) {
  (void)flag;
  LabelText* text = GetLabelText();
  text->scale = scale;
  const float product = static_cast<float>(text->fontSize) * scale * 0.5f;
  uint16_t scaled = 0;
  if (product >= 255.0f) {
    scaled = 255;
  } else if (product > 0.0f) {
    scaled = static_cast<uint16_t>(product);
  }
  if (scaled != text->scaledSize) text->dirty = 1;
  text->scaledSize = scaled;
}

void LineLabelItem::SetText(const uint16_t* textA, const uint16_t* textB) {
  TextLabelItem::SetText(textA, textB);
  cachedKey_ = 0;
  identityText_.clear();
  // Glyph information belongs to the text it came with.
  textGlyphInfo_.clear();
  glyphRuns.clear();
  glyphRunsBuilt_ = false;
  visualGlyphs_.clear();
  visualGlyphsBuilt_ = false;
}

void LineLabelItem::SetLanguage(const std::string& language) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (language == language_) return;
  language_ = language;
  glyphRuns.clear();
  glyphRunsBuilt_ = false;
  visualGlyphs_.clear();
  visualGlyphsBuilt_ = false;
}

size_t LineLabelItem::LayOutVisualGlyphs() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (visualGlyphsBuilt_) return visualGlyphs_.size();
  glyph::Context* context = glyph::GlyphEngine::getContext(veld::kLineLabelGlyphEngine);
  const uint16_t* text = GetText();
  // Without an engine the glyphs stay the units, until one is up.
  if (context == nullptr || context->engine == nullptr || text == nullptr) return 0;
  visualGlyphsBuilt_ = true;
  size_t n = 0;
  while (text[n] != 0) ++n;
  if (n == 0) return 0;
  const glyph::Font font(context, glyph::FontStyle(glyph::FontStyle::kDefault), kLabelPreloadFontSize);
  glyph::TextLayoutParam param;
  param.lineClamp = 1;
  param.language = language_;
  glyph::TextLayoutSpan span;
  glyph::TextLayout::layoutText(*context, text, n, font, param, span);
  std::vector<glyph::TextLayoutGlyph> glyphs = span.glyphs;
  // Visual order: by pen origin, from the left (the pens abut).
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const glyph::TextLayoutGlyph& a, const glyph::TextLayoutGlyph& b) {
    return a.x - a.metrics.l < b.x - b.metrics.l;
  });
  // Each glyph's x from its own pen origin, as a glyph laid out alone has.
  float pen = glyphs.empty() ? 0.0f : glyphs.front().x - glyphs.front().metrics.l;
  for (glyph::TextLayoutGlyph& g : glyphs) {
    const float origin = pen;
    pen += g.advance;
    g.x -= origin;
  }
  visualGlyphs_ = std::move(glyphs);
  return visualGlyphs_.size();
}

size_t LineLabelItem::VisualGlyphCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return visualGlyphs_.size();
}

glyph::GlyphCharacter LineLabelItem::VisualCharacter(size_t i) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return i < visualGlyphs_.size() ? visualGlyphs_[i].character : glyph::GlyphCharacter();
}

void LineLabelItem::SetOrigin(double x, double y) {
  world_x = x;
  world_y = y;
  cachedKey_ = 0;
  ForgetKeys();
}

// --- anchors -------------------------------------------------------------------------------

void LineLabelItem::SetAnchorSet(const veld::RoadLabelAnchorSetRef& set) {
  anchorSet_ = set;
  anchorGroupIndex_ = -1;
}

bool LineLabelItem::IsAnchorSetOutside(const vitrel::Rectd& rect) const {
  vitrel::Rectd bounds;
  if (!anchorSet_ || !anchorSet_->GetBounds(&bounds)) return true;
  return !(bounds.minX <= rect.maxX && bounds.maxX >= rect.minX && bounds.minY <= rect.maxY &&
           bounds.maxY >= rect.minY);
}

const veld::RoadLabelAnchor* LineLabelItem::AnchorOf(int32_t global, int32_t* group) const {
  if (!anchorSet_ || global < 0) return nullptr;
  return anchorSet_->AnchorByGlobal(global, group);
}

const veld::RoadLabelAnchorGroup* LineLabelItem::GetAnchorGroup() const {
  if (!anchorSet_ || currentAnchor_ < 0) return nullptr;
  int32_t group = anchorGroupIndex_;
  if (group < 0 && anchorSet_->AnchorByGlobal(currentAnchor_, &group) == nullptr) return nullptr;
  return anchorSet_->GroupByIndex(group);
}

// --- keys and frame operations ----------------------------------------------------------

uint64_t LineLabelItem::GetLabelKey() {
  if (mountain_) return TextLabelItem::GetLabelKey();
  if (cachedKey_ != 0) return cachedKey_;
  char text[veld::kKeyTextBytes] = {0};
  if (const uint16_t* units = GetText()) {
    qtk::Utf16ToUtf8(reinterpret_cast<const char16_t*>(units), text, veld::kKeyTextBytes);
  }
  char buffer[veld::kKeyBufferBytes];
  snprintf(buffer, sizeof(buffer), "%d%d%.8X%.8X%.8X%.16" PRIX64 "%.16" PRIX64 "%s", sourcePair_[0], sourcePair_[1],
           static_cast<uint32_t>(veld::Truncate(world_x)), static_cast<uint32_t>(veld::Truncate(world_y)),
           static_cast<uint32_t>(label_type), GetFeatureId(), static_cast<uint64_t>(0), text);
  cachedKey_ = veld::StringToHashKey(buffer);
  return cachedKey_;
}

void LineLabelItem::GetPosition(double* x, double* y) const {
  double px = world_x;
  double py = world_y;
  if (const veld::RoadLabelAnchor* anchor = AnchorOf(currentAnchor_)) {
    px += anchor->point.x;
    py += anchor->point.y;
  }
  *x = static_cast<double>(veld::Truncate(px));
  *y = static_cast<double>(veld::Truncate(py));
}

bool LineLabelItem::MatchesTypeClass(int32_t which) const {
  return which == veld::kLineLabelTypeClass &&
         (label_type == veld::kLineLabelTypeRoadA || label_type == veld::kLineLabelTypeRoadB);
}

void LineLabelItem::SetSourcePair(int32_t a, int32_t b, const veld::LineLabelStyleResolver& resolver) {
  sourcePair_[0] = a;
  sourcePair_[1] = b;
  cachedKey_ = 0;
  if (resolver) {
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(b)) << 32) | static_cast<uint32_t>(a);
    resolvedStyleId_ = resolver(key);
  }
}

bool LineLabelItem::GetSourcePair(int32_t out[4]) const {
  for (int32_t i = 0; i < 4; ++i) out[i] = sourcePair_[i];
  return true;
}

void LineLabelItem::SetStyleKeys(uint32_t keyA, uint32_t keyB, maco::LabelStyleProvider* provider) {
  (void)provider;
  SetSourcePair(static_cast<int32_t>(keyA), static_cast<int32_t>(keyB), nullptr);
}

bool LineLabelItem::GetStyleKeys(uint32_t* keyA, uint32_t* keyB, int32_t* styleIndex) const {
  if (keyA != nullptr) *keyA = static_cast<uint32_t>(sourcePair_[0]);
  if (keyB != nullptr) *keyB = static_cast<uint32_t>(sourcePair_[1]);
  if (styleIndex != nullptr) *styleIndex = resolvedStyleId_;
  return true;
}

uint16_t LineLabelItem::GetPriorityChecked(bool check, int32_t level, int32_t layerValue, float zoom) const {
  (void)layerValue;
  (void)zoom;
  return GetBoundValueIf(check, level);
}

uint16_t LineLabelItem::GetBoundValueIf(bool check, int32_t level) const {
  if (check) {
    if (!styleSet_) return 0;
    if (level > 0) {
      if (styleSet_->LevelStyle(level, focus_ ? 1 : 0) == nullptr && styleSet_->LevelStyle(level, 0) == nullptr) {
        return 0;
      }
    } else if (levelStyle_ == nullptr) {
      return 0;
    }
  }
  return priority_;
}

bool LineLabelItem::HasAnchorsFor(int32_t level) const {
  if (kind == veld::kLabelKindNaviLine || (mountain_ && focus_)) return true;
  if (!anchorSet_) return false;
  for (size_t g = 0; g < anchorSet_->GroupCount(); ++g) {
    const std::vector<int32_t>* list = anchorSet_->GroupByIndex(static_cast<int32_t>(g))->LevelList(level);
    if (list != nullptr && !list->empty()) return true;
  }
  return false;
}

void LineLabelItem::SetLayoutState(int32_t state) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (state == veld::kLabelLayoutStateNone && glyphCount_ > 1 &&
      currentSet.screenPoints.size() >= static_cast<size_t>(glyphCount_)) {
    centreGlyph_ = currentSet.screenPoints[static_cast<size_t>(glyphCount_ / 2 - 1)];
  }
  TextLabelItem::SetLayoutState(state);
}

vitrel::Rectd LineLabelItem::GetBounds() const {
  vitrel::Rectd box = TextLabelItem::GetBounds();
  if (const veld::RoadLabelAnchor* anchor = AnchorOf(currentAnchor_)) {
    const int32_t dx = static_cast<int32_t>(anchor->point.x);
    const int32_t dy = static_cast<int32_t>(anchor->point.y);
    box.minX += dx;
    box.maxX += dx;
    box.minY += dy;
    box.maxY += dy;
  }
  return box;
}

bool LineLabelItem::IsFadingOut() const {
  return fadeOut_ && !(fabsf(alpha) <= veld::kLineLabelEpsilon) && kind != veld::kLabelKindNaviLine;
}

void LineLabelItem::ResetFadeOut() {
  if (!IsFadingOut()) return;
  fadeOut_ = false;
  alpha = 0.0f;
}

void LineLabelItem::DropStyles() {
  styleSet_.Reset();
  levelStyle_ = nullptr;
  nextLevelStyle_ = nullptr;
}

void LineLabelItem::SetLayoutScale(float scale) {
  if (fabsf(scale - layoutScale_) > veld::kLineLabelEpsilon) layout_state = veld::kLineNeedsLayout;
  layoutScale_ = scale;
}

// --- fades and collision results -----------------------------------------------------------

void LineLabelItem::StartFade() {
  fadeAlphaBegin_ = alpha;
  fadeStartMs_ = Now();
}

bool LineLabelItem::AnimationChangeLabelAlpha(float durationMs, float alphaEnd) {
  const float end = alphaEnd < 0.0f ? 0.0f : alphaEnd;
  uint32_t duration = fadeDurationMs_;
  if (!fadeOut_ && fabsf(end) > veld::kLineLabelEpsilon) {
    duration = durationMs > 0.0f ? static_cast<uint32_t>(durationMs) : 0u;
  }
  uint32_t elapsed = static_cast<uint32_t>(Now() - fadeStartMs_);
  if (elapsed >= duration) {
    alpha = end;
    fadeAlphaBegin_ = end;
    return true;
  }
  if (elapsed == 0 && fabsf(fadeAlphaBegin_) <= veld::kLineLabelEpsilon) {
    elapsed = 1;
    veld::LabelLog(veld::kLabelLogInfo, veld::kLabelLogTagLabel, __func__, __LINE__,
                   "[this=%p]Prevent layout freeze: deltaTime = %d , alphaBegin = %f, alphaEnd = %f, FadeType = %s, "
                   "collisionState = %d \n",
                   static_cast<void*>(this), 1, static_cast<double>(fadeAlphaBegin_), static_cast<double>(end),
                   fadeOut_ ? "FadeOut" : "FadeIn", collisionState_);
  }
  const float a =
      fadeAlphaBegin_ + (end - fadeAlphaBegin_) * static_cast<float>(elapsed) / static_cast<float>(duration);
  alpha = std::min(std::max(a, 0.0f), 1.0f);
  return true;
}

bool LineLabelItem::ApplyCollisionResult(bool visible, int32_t resultKind, bool inLevelRange, int64_t value) {
  const bool changed = TextLabelItem::ApplyCollisionResult(visible, resultKind, inLevelRange, value);
  const int32_t anchor = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()
                             ? static_cast<int32_t>(value)
                             : veld::kLineNoAnchor;
  const bool stillVisible =
      SetCollisionResult(visible ? veld::kLineCollisionShown : veld::kLineCollisionHidden, anchor);
  return visible ? changed : stillVisible;
}

bool LineLabelItem::SetCollisionResult(int32_t state, int32_t anchor) {
  // The collision thread reads the current anchor for candidate boxes.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (state == veld::kLineCollisionHidden) {
    collisionState_ = veld::kLineCollisionHidden;
    fadeOut_ = true;
    switchingAnchors_ = false;
    previousAnchor_ = veld::kLineNoAnchor;
    StartFade();
    return alpha > 0.0f && layoutValid_;
  }
  if (kind == veld::kLabelKindNaviLine) {
    collisionState_ = state;
    fadeOut_ = false;
    StartFade();
    return false;
  }
  if (candidateSet_.count(anchor) == 0) return false;
  const int32_t oldState = collisionState_;
  collisionState_ = state;
  const bool fadingOut = fadeOut_ && !(fabsf(alpha) <= veld::kLineLabelEpsilon);
  if (fadingOut || (oldState == veld::kLineCollisionShown && anchor != currentAnchor_)) {
    StartFade();
    switchingAnchors_ = true;
    fadeOut_ = false;
    previousAnchor_ = currentAnchor_ == anchor ? veld::kLineNoAnchor : currentAnchor_;
    currentAnchor_ = anchor;
    anchorGroupIndex_ = -1;
    anchorSwitchOffset_ = (1.0f - alpha) * veld::kLineAnchorSwitchMs;
  } else {
    if (!switchingAnchors_) StartFade();
    fadeOut_ = false;
    if (firstCandidate_) {
      currentAnchor_ = candidates_.empty() ? veld::kLineNoAnchor : candidates_.front();
    } else {
      currentAnchor_ = anchor;
    }
    anchorGroupIndex_ = -1;
  }
  return false;
}

// --- candidate selection ----------------------------------------------------------------

bool LineLabelItem::AnchorIsOnScreen(vitrel::Camera* camera, const veld::RoadLabelAnchor& anchor, const int32_t rect[4],
                                     float horizon, double cameraX) const {
  const double x = WrapWorldX(static_cast<double>(veld::Truncate(world_x + anchor.point.x)), cameraX);
  const double y = static_cast<double>(veld::Truncate(world_y + anchor.point.y));
  vitrel::Vector3f screen;
  if (!camera->WorldToScreen(screen, vitrel::Vector3d(x, y, anchor.point.z), true)) return false;
  if (!(screen.y > horizon)) return false;
  return screen.x >= static_cast<float>(rect[0]) && screen.y >= static_cast<float>(rect[1]) &&
         screen.x <= static_cast<float>(rect[2]) && screen.y <= static_cast<float>(rect[3]);
}

bool LineLabelItem::SelectCandidateAnchors(vitrel::Framework* framework, vitrel::Camera* camera, const int32_t rect[4],
                                           uint32_t frame, float horizon) {
  if (kind == veld::kLabelKindNaviLine) return false;
  if (!anchorSet_) return true;
  if (candidatesSelected_ && lastCandidateFrame_ == frame) return candidates_.empty();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (framework != nullptr) framework_ = framework;
  lastCandidateFrame_ = frame;
  candidatesSelected_ = true;
  candidates_.clear();
  candidateSet_.clear();
  if (camera == nullptr || rect == nullptr) return true;
  const double cameraX = camera->GetOrigin().x;

  if (collisionState_ == veld::kLineCollisionShown && layoutValid_) {
    const veld::RoadLabelAnchor* current = AnchorOf(currentAnchor_);
    if (current != nullptr && AnchorIsOnScreen(camera, *current, rect, horizon, cameraX)) {
      candidates_.push_back(currentAnchor_);
      candidateSet_.insert(currentAnchor_);
      return false;
    }
  }

  const int32_t level = static_cast<int32_t>(veld::ZoomOf(camera, framework_, styleLevel_));
  for (size_t g = 0; g < anchorSet_->GroupCount(); ++g) {
    const int32_t groupIndex = static_cast<int32_t>(g);
    const veld::RoadLabelAnchorGroup* group = anchorSet_->GroupByIndex(groupIndex);
    const std::vector<int32_t>* list = group->LevelList(level);
    const int32_t base = anchorSet_->GroupBase(groupIndex);
    if (list == nullptr || base < 0) continue;
    for (int32_t local : *list) {
      const veld::RoadLabelAnchor* anchor = group->AnchorAt(local);
      if (anchor == nullptr || !AnchorIsOnScreen(camera, *anchor, rect, horizon, cameraX)) continue;
      candidates_.push_back(base + local);
    }
  }
  SortCandidates(camera, level);
  if (!candidates_.empty()) {
    candidateSet_.insert(candidates_.begin(), candidates_.end());
    layout_state = veld::kLineNeedsLayout;
  }
  return candidates_.empty();
}

void LineLabelItem::SortCandidates(vitrel::Camera* camera, int32_t level) {
  std::sort(candidates_.begin(), candidates_.end());
  candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
  const bool graded = sourcePair_[0] == veld::kLineGradedSourceA &&
                      (sourcePair_[1] == veld::kLineGradedSourceB1 || sourcePair_[1] == veld::kLineGradedSourceB2 ||
                       sourcePair_[1] == veld::kLineGradedSourceB3) &&
                      level >= veld::kLineGradedLevelMin && level <= veld::kLineGradedLevelMax;
  const vitrel::Vector3d eye = veld::CameraPosition(camera);
  // Distances are computed once per anchor; the list is reused.
  std::vector<RankedCandidate>& ranked = ranked_;
  ranked.clear();
  for (int32_t index : candidates_) {
    const veld::RoadLabelAnchor* anchor = AnchorOf(index);
    if (anchor == nullptr) continue;
    const double dx = world_x + anchor->point.x - eye.x;
    const double dy = world_y + anchor->point.y - eye.y;
    const double dz = static_cast<double>(anchor->point.z) - eye.z;
    ranked.push_back({index, index == currentAnchor_, anchor->level, anchor->score, sqrt(dx * dx + dy * dy + dz * dz)});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [graded](const RankedCandidate& a, const RankedCandidate& b) {
    if (a.current != b.current) return a.current;
    if (graded) {
      if (a.level != b.level) return a.level < b.level;
      if (a.score != b.score) return a.score > b.score;
    }
    return a.distance < b.distance;
  });
  candidates_.resize(ranked.size());
  for (size_t i = 0; i < ranked.size(); ++i) candidates_[i] = ranked[i].index;
}

// --- style and glyphs ---------------------------------------------------------------------

void LineLabelItem::UpdateStyle(const veld::LabelStyleContext& context) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (context.framework != nullptr) framework_ = context.framework;
  UpdateStyleHook(context);
}

bool LineLabelItem::AllocateGlyphArrays(int32_t n) {
  if (n < 1) return false;
  FreeGlyphArrays();
  const size_t count = static_cast<size_t>(n);
  glyphOffsets.assign(count, vitrel::Vector2f());
  glyphOffsetsReversed.assign(count, vitrel::Vector2f());
  glyphRecords.assign(count, veld::LineGlyphRecord());
  for (veld::LineGlyphRecord& record : glyphRecords) {
    record.borderWidth = borderWidth_;
    record.fontWeight = veld::kLineFontWeightNormal;
  }
  currentSet.Allocate(n);
  candidateSet.Allocate(n);
  if (label_type == veld::kLineLabelTypeStoredGlyphs) glyphAdvances.assign(count, 0);
  glyphBoxes.assign(count, veld::LineGlyphBox());
  glyphBoxSizes.clear();
  glyphBoxSizes.reserve(count);
  glyphBoxAcross.clear();
  glyphBoxAcross.reserve(count);
  glyphCount_ = n;
  glyphArraysAllocated_ = true;
  return true;
}

void LineLabelItem::FreeGlyphArrays() {
  glyphOffsets.clear();
  glyphOffsetsReversed.clear();
  glyphRecords.clear();
  currentSet.Free();
  candidateSet.Free();
  glyphAdvances.clear();
  glyphBoxes.clear();
  glyphBoxSizes.clear();
  glyphBoxAcross.clear();
  glyphCount_ = 0;
  glyphArraysAllocated_ = false;
}

void LineLabelItem::BuildGlyphRuns() {
  glyphRuns.clear();
  glyph::Context* context = glyph::GlyphEngine::getContext(veld::kLineLabelGlyphEngine);
  const glyph::Font font =
      context != nullptr ? glyph::Font(context, glyph::FontStyle(glyph::FontStyle::kDefault), kLabelPreloadFontSize)
                         : glyph::Font();
  glyph::TextLayoutParam param;
  param.lineClamp = 1;
  param.language = language_;
  glyph::TextLayoutSpan span;
  // The records are the text's glyphs laid out whole: each run is its
  // glyph as the whole text placed it.
  if (visualGlyphsBuilt_ && !visualGlyphs_.empty() && visualGlyphs_.size() == glyphRecords.size()) {
    for (size_t i = 0; i < glyphRecords.size(); ++i) {
      veld::LineGlyphRun run;
      run.character = glyphRecords[i].character;
      run.glyph = visualGlyphs_[i];
      run.laidOut = true;
      run.fontKey = run.glyph.fontCode;
      run.advance = run.glyph.advance;
      run.width = run.glyph.metrics.w;
      run.height = run.glyph.metrics.h;
      glyphRuns.push_back(run);
    }
    glyphRunsBuilt_ = true;
    return;
  }
  for (const veld::LineGlyphRecord& record : glyphRecords) {
    if (record.character.count() == 0) continue;
    veld::LineGlyphRun run;
    run.character = record.character;
    if (context != nullptr && context->engine != nullptr) {
      span.clear();
      glyph::TextLayout::layoutText(*context, record.character.units(), record.character.count(), font, param, span);
      if (!span.glyphs.empty()) {
        run.glyph = span.glyphs.front();
        run.laidOut = true;
        run.fontKey = run.glyph.fontCode;
        run.advance = run.glyph.advance;
        run.width = run.glyph.metrics.w;
        run.height = run.glyph.metrics.h;
      }
    }
    glyphRuns.push_back(run);
  }
  glyphRunsBuilt_ = true;
}

void LineLabelItem::CollectGlyphRuns(GlyphPreloadBatch* batch) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Without glyph records there is nothing to lay out yet; the runs are
  // built (and handed over) once there are.
  if (glyphRunsBuilt_ || batch == nullptr || !glyphArraysAllocated_) return;
  if (glyphRuns.empty()) BuildGlyphRuns();
  for (const veld::LineGlyphRun& run : glyphRuns) batch->Add(run.fontKey, run.character);
  glyph_runs_collected = 1;
}

void LineLabelItem::CopyFrom(const TextLabelItem* other) {
  TextLabelItem::CopyFrom(other);
  const auto* o = dynamic_cast<const LineLabelItem*>(other);
  if (o == nullptr || o == this) return;
  kind = o->kind;
  mountain_ = o->mountain_;
  mountainHitTest_ = o->mountainHitTest_;
  language_ = o->language_;
  visualGlyphs_ = o->visualGlyphs_;
  visualGlyphsBuilt_ = o->visualGlyphsBuilt_;
  if (o->glyphArraysAllocated_) {
    AllocateGlyphArrays(o->glyphCount_);
    glyphOffsets = o->glyphOffsets;
    glyphOffsetsReversed = o->glyphOffsetsReversed;
    glyphRecords = o->glyphRecords;
    currentSet = o->currentSet;
    candidateSet = o->candidateSet;
    glyphAdvances = o->glyphAdvances;
    glyphBoxes = o->glyphBoxes;
    glyphBoxSizes = o->glyphBoxSizes;
    glyphBoxAcross = o->glyphBoxAcross;
    glyphBoxesReversed = o->glyphBoxesReversed;
  } else {
    FreeGlyphArrays();
  }
  hasReading = o->hasReading;
  readFlipped = o->readFlipped;
  centreGlyph_ = o->centreGlyph_;
  styleLevel_ = o->styleLevel_;
  styleSet_ = o->styleSet_;
  levelStyle_ = o->levelStyle_;
  nextLevelStyle_ = o->nextLevelStyle_;
  for (int32_t i = 0; i < 4; ++i) sourcePair_[i] = o->sourcePair_[i];
  resolvedStyleId_ = o->resolvedStyleId_;
  auxList_ = o->auxList_;
  firstCandidate_ = o->firstCandidate_;
  priority_ = o->priority_;
  styleValue1_ = o->styleValue1_;
  styleValue2_ = o->styleValue2_;
  secondSuppression_ = o->secondSuppression_;
  anchorSet_ = o->anchorSet_;
  currentAnchor_ = o->currentAnchor_;
  anchorGroupIndex_ = -1;
  fadeStartMs_ = o->fadeStartMs_;
  fadeAlphaBegin_ = o->fadeAlphaBegin_;
  borderWidth_ = o->borderWidth_;
  fillColor_ = o->fillColor_;
  borderColor_ = o->borderColor_;
  identityText_ = o->identityText_;
  textGlyphInfo_ = o->textGlyphInfo_;
  textAlongLine_ = o->textAlongLine_;
  perGlyphMetrics_ = o->perGlyphMetrics_;
  framework_ = o->framework_;
  cachedKey_ = 0;
}

// --- layout ----------------------------------------------------------------------------------

bool LineLabelItem::Layout(vitrel::Framework* framework) {
  vitrel::LayoutParameter lp(framework);
  return LayoutWithAlpha(&lp, 1.0f);
}

bool LineLabelItem::LayoutWithAlpha(vitrel::LayoutParameter* lp, float alphaFactor) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (switchingAnchors_) {
    const bool previous = LayoutPass(lp, alphaFactor, LineLayoutMode::kSwitchPrevious);
    const bool current = LayoutPass(lp, alphaFactor, LineLayoutMode::kSwitchCurrent);
    if (!previous && !current) {
      switchingAnchors_ = false;
      previousAnchor_ = veld::kLineNoAnchor;
    }
    return previous || current;
  }
  return LayoutPass(lp, alphaFactor, LineLayoutMode::kNormal);
}

void LineLabelItem::DrawGlyphs(vitrel::LayoutParameter* lp, vitrel::Framework* framework, float drawAlpha) {
  veld::LineLabelGlyphSink* sink = veld::GetLineLabelGlyphSink(framework);
  if (sink == nullptr || glyphBoxes.empty()) return;
  // Reused from frame to frame (its run list keeps its capacity).
  veld::LineLabelGlyphDraw& draw = draw_;
  draw.runs.clear();
  draw.boxes = glyphBoxes.data();
  draw.sizes = glyphBoxSizes.empty() ? nullptr : glyphBoxSizes.data();
  draw.across = glyphBoxAcross.size() == glyphBoxes.size() ? glyphBoxAcross.data() : nullptr;
  if (glyphBoxesReversed) {
    for (auto it = glyphRuns.rbegin(); it != glyphRuns.rend(); ++it) draw.runs.push_back(&*it);
  } else {
    for (const veld::LineGlyphRun& run : glyphRuns) draw.runs.push_back(&run);
  }
  draw.params.baseSize = veld::kTextBaseSize;
  draw.params.fillColor = fillColor_;
  draw.params.borderColor = borderColor_;
  draw.params.fontSize =
      veld::kHalf * veld::FloatParam(framework, veld::kFloatParamDensity) * static_cast<float>(GetFontSize());
  draw.params.borderWidth = veld::kHalf * borderWidth_;
  const bool low = !glyphRecords.empty() && glyphRecords.front().lowAnchor;
  draw.params.anchorY = low ? veld::kLowTextAnchor : veld::kHalf;
  draw.alpha = drawAlpha;
  draw.withLayoutParameter = firstCandidate_;
  sink->DrawLineGlyphs(lp, draw);
}

bool LineLabelItem::IsExternallyFiltered(vitrel::Framework* framework) {
  vitrel::SmartPtr<SceneApi> api = vitrel::ServiceTable(framework).Find(veld::kLabelSceneOperationsKey);
  if (api == nullptr) return false;
  // The id is looked up in this view's own table (one hash look-up).
  static const std::string kName(veld::kExternalRectFilterOperation);
  const int32_t id = api->FindId(SceneApi::kInputOutput, kName);
  if (id == SceneApi::kInvalidId) return false;
  vitrel::Variants in;
  vitrel::Value value;
  value.SetPointer(static_cast<veld::BaseLabelItem*>(this));
  in.Add(value);
  const uint8_t skip = skipDrawing_ ? 1 : 0;
  value.SetBytes(&skip, 1, vitrel::kValueBytes);
  in.Add(value);
  vitrel::Variants out;
  if (api->Call(SceneApi::kInputOutput, id, &in, &out) != SceneApi::kCallOk) return false;
  const vitrel::Value* result = out.Get(0);
  if (result == nullptr || result->GetKind() != vitrel::kValueBool || result->GetSize() < 1) return false;
  const void* data = result->Data();
  return data != nullptr && *static_cast<const uint8_t*>(data) != 0;
}

bool LineLabelItem::LayoutPass(vitrel::LayoutParameter* lp, float alphaFactor, LineLayoutMode mode) {
  layoutValid_ = true;
  const bool navi = kind == veld::kLabelKindNaviLine;
  if (!(navi || (currentAnchor_ >= 0 && anchorSet_))) return false;
  if (!glyphArraysAllocated_ || glyphCount_ <= 0 || !HasStyles()) return false;
  vitrel::Framework* framework = lp != nullptr && lp->GetFramework() != nullptr ? lp->GetFramework() : framework_;
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  auto fail = [&](bool relayout) {
    layoutValid_ = false;
    if (relayout && !navi && mode != LineLayoutMode::kSwitchPrevious) layout_state = veld::kLineNeedsLayout;
    return false;
  };

  // 2. The anchor of this pass.
  const int32_t anchorIndex = mode == LineLayoutMode::kSwitchPrevious ? previousAnchor_ : currentAnchor_;
  int32_t group = -1;
  const veld::RoadLabelAnchor* anchor = AnchorOf(anchorIndex, &group);
  if (anchor == nullptr && !navi) return fail(false);
  if (mode != LineLayoutMode::kSwitchPrevious) anchorGroupIndex_ = group;
  if (!CanLayout(framework)) return false;
  if (camera == nullptr) return fail(false);

  // 3. Glyph runs, once per text.
  if (glyphRuns.empty()) BuildGlyphRuns();

  // 4. Layout check, placement and the checks of the placed glyphs.
  if (!CheckLayoutHook(framework, camera)) return fail(true);
  if (!PlaceAnchorHook(framework, camera, anchor, true)) return fail(true);
  const size_t n = static_cast<size_t>(glyphCount_);
  if (mode == LineLayoutMode::kSwitchPrevious) {
    const bool reversed = flipped && perGlyphMetrics_ && currentSet.hasReversedScreenPoints;
    const std::vector<vitrel::Vector3f>& points = reversed ? currentSet.screenPointsReversed : currentSet.screenPoints;
    // The window is the mean glyph cell on the screen.
    float path = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) {
      const float dx = points[i].x - points[i - 1].x;
      const float dy = points[i].y - points[i - 1].y;
      path += sqrtf(dx * dx + dy * dy);
    }
    const float window = points.size() > 1 ? path / static_cast<float>(points.size() - 1) : 0.0f;
    const int32_t count = static_cast<int32_t>(points.size());
    if (!LabelHelper::CheckSmoothness(points.data(), count, window, veld::kLabelMaxTurnRadians)) return fail(false);
  }
  if (navi && perGlyphMetrics_ && !RespaceHook(framework, camera)) return fail(false);
  if (mode != LineLayoutMode::kSwitchPrevious) {
    const float topLine = veld::FloatParam(framework, veld::kFloatParamTopScreenLine);
    if (topLine > 0.0f) {
      for (size_t i = 0; i < n && i < currentSet.screenPoints.size(); ++i) {
        if (currentSet.screenPoints[i].y <= topLine) return fail(false);
      }
    }
  }
  // 5. Angles of navigation labels.
  if (navi) ComputeGlyphAnglesHook(true);
  // 6. Placeholder: the user parameters offer no label-avoid areas yet, so
  // no glyph is tested against them and none fails for them.
  // 7. The host's reserved areas, through the label scene's operation.
  if (!navi && IsExternallyFiltered(framework)) {
    layoutValid_ = false;
    return false;
  }

  // 8. Boxes, fade and drawing.
  if (!skipDrawing_) {
    BuildGlyphBoxesHook(framework, camera);
    // Placeholder: the map core offers labels no distance fade yet; the
    // position alpha is 1 (no fade by distance).
    const float positionAlpha = 1.0f;
    if (mode == LineLayoutMode::kNormal) {
      DrawGlyphs(lp, framework, positionAlpha * alphaFactor * alpha * placementAlpha);
      if (IsFadingOut() && framework != nullptr && framework->GetStateMachine() != nullptr) {
        framework->GetStateMachine()->SetBool(veld::kBoolParamLabelsSettled, false);
      }
    } else {
      const float saved = alpha;
      const bool previousMode = mode == LineLayoutMode::kSwitchPrevious;
      const float target = previousMode ? 0.0f : 1.0f;
      fadeAlphaBegin_ = (previousAnchor_ == veld::kLineNoAnchor || previousMode) ? alpha : 0.0f;
      const float fadeMs = veld::FloatParam(framework, veld::kFloatParamFadeDuration);
      float duration = fadeMs;
      if (previousMode) {
        duration = fadeMs - anchorSwitchOffset_;
      } else if (previousAnchor_ == veld::kLineNoAnchor) {
        duration = anchorSwitchOffset_;
      }
      AnimationChangeLabelAlpha(duration, target);
      DrawGlyphs(lp, framework, positionAlpha * alphaFactor * alpha * placementAlpha);
      if (framework != nullptr && framework->GetStateMachine() != nullptr) {
        framework->GetStateMachine()->SetBool(veld::kBoolParamLabelsSettled, false);
      }
      if (!previousMode && fabsf(alpha - 1.0f) <= veld::kLineLabelEpsilon) {
        alpha = 1.0f;
        switchingAnchors_ = false;
        previousAnchor_ = veld::kLineNoAnchor;
      } else {
        alpha = saved;
      }
      if (previousMode) return true;
    }
  }

  // 9. The middle glyph's movement decides a relayout.
  if (glyphCount_ >= 2 && currentSet.screenPoints.size() >= n) {
    const vitrel::Vector3f& middle = currentSet.screenPoints[static_cast<size_t>(glyphCount_ / 2 - 1)];
    if (layout_state == veld::kLabelLayoutStateNone) {
      const bool moved = fabsf(middle.x - centreGlyph_.x) > veld::kLineCentreMoveLimit ||
                         fabsf(middle.y - centreGlyph_.y) > veld::kLineCentreMoveLimit ||
                         fabsf(middle.z - centreGlyph_.z) > veld::kLineCentreMoveLimit;
      if (moved) layout_state = veld::kLineNeedsLayout;
    }
    if (layout_state == veld::kLineNeedsLayout || (!navi && currentAnchor_ != lastPlacedAnchor_)) {
      lastPlacedAnchor_ = currentAnchor_;
      centreGlyph_ = middle;
    }
  }
  return true;
}

// --- collision boxes and hit test ---------------------------------------------------------

bool LineLabelItem::CollectCandidateBoxes(const vitrel::Camera* camera,
                                          std::vector<veld::LabelCandidatePoint>* points) {
  if (points != nullptr) points->clear();
  std::vector<veld::LineCandidateBoxes> runs;
  if (!CollectCandidateBoxes(framework_, camera, &runs)) return false;
  if (points == nullptr) return true;
  for (const veld::LineCandidateBoxes& run : runs) {
    for (veld::LabelCandidatePoint p : run.boxes) {
      p.anchor = run.anchor;
      points->push_back(p);
    }
  }
  return !points->empty();
}

bool LineLabelItem::CollectCandidateBoxes(vitrel::Framework* framework, const vitrel::Camera* camera,
                                          std::vector<veld::LineCandidateBoxes>* out) {
  if (out == nullptr) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The collision thread's own camera copy: projecting through it only
  // brings its matrices up to date.
  vitrel::Camera* cam = const_cast<vitrel::Camera*>(camera);
  if (cam == nullptr) cam = framework != nullptr ? framework->GetCamera() : nullptr;
  if (cam == nullptr) return false;
  for (int32_t index : candidates_) {
    const veld::RoadLabelAnchor* anchor = AnchorOf(index);
    if (anchor == nullptr) continue;
    veld::LineCandidateBoxes run;
    run.anchor = index;
    if (!BuildCandidateBoxesHook(framework, cam, anchor, &run.boxes, false) || run.boxes.empty()) continue;
    out->push_back(std::move(run));
  }
  return !out->empty();
}

bool LineLabelItem::HitTestLine(vitrel::Framework* framework, float x, float y, float radius) {
  (void)radius;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (label_type == veld::kLineLabelTypeMountain && !mountainHitTest_) return false;
  return HitTestHook(framework != nullptr ? framework : framework_, x, y);
}

void LineLabelItem::GetFilterGlyphs(std::vector<veld::LabelFilterGlyph>* out) const {
  if (out == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  out->clear();
  const size_t n = std::min(
      {static_cast<size_t>(std::max(glyphCount_, 0)), currentSet.screenPoints.size(), currentSet.worldOffsets.size()});
  for (size_t i = 0; i < n; ++i) {
    veld::LabelFilterGlyph glyph;
    glyph.screenX = currentSet.screenPoints[i].x;
    glyph.screenY = currentSet.screenPoints[i].y;
    glyph.offsetX = currentSet.worldOffsets[i].x;
    glyph.offsetY = currentSet.worldOffsets[i].y;
    out->push_back(glyph);
  }
}

bool LineLabelItem::CheckGlyphScale(vitrel::Framework* framework1, vitrel::Framework* framework2,
                                    veld::LineGlyphRecord* record, int32_t index, float* scale) {
  return CheckGlyphScaleHook(framework1, framework2, record, index, scale);
}

}  // namespace veld
