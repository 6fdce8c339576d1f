// The line label item's layout and its steps into the placement along lines
// and the line label styles: its making (with its along-line answers), the
// style update, the layout pass with the drawing of its glyphs, the copy for
// a collision pass and the candidate boxes of its anchors. The item's state,
// its candidate selection and its collision results are in line_label_item.cpp.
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
#include "labels/line/line_label_along_line.h"
#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"
#include "labels/line/line_label_item_place.h"
#include "labels/line/line_label_placement.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_modules/config/zv_map_user_parameter.h"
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

// Engine parameters read by the item (the density: kLineLabelDensityParam).
constexpr int32_t kFloatParamTopScreenLine = 12;
constexpr int32_t kFloatParamFadeDuration = 90;
constexpr int32_t kBoolParamLabelsSettled = 334;

// The lower text anchor of records that ask for it.
constexpr float kLowTextAnchor = 0.57f;
// The base size of the text parameters, and the halving of font size and
// border width in them.
constexpr float kTextBaseSize = 48.0f;
constexpr float kHalf = 0.5f;

// Whether the world point of any glyph of `item` (origin plus world offset,
// truncated) falls in a label-avoid area of the view's user parameters.
bool HitsLabelAvoidArea(const LineLabelItem& item, vitrel::Framework* framework) {
  auto* params = dynamic_cast<CZvMapUserParameter*>(maco::GetCullServices(framework));
  if (params == nullptr) return false;
  const CZvLabelState& labels = params->GetLabelState();
  if (labels.GetLabelAvoidArea(0) == nullptr && labels.GetLabelAvoidArea(1) == nullptr) return false;
  const size_t n = static_cast<size_t>(item.Glyphs().Count());
  const std::vector<vitrel::Vector3f>& offsets = item.Glyphs().currentSet.worldOffsets;
  for (size_t i = 0; i < n && i < offsets.size(); ++i) {
    const int32_t x = static_cast<int32_t>(item.world_x + static_cast<double>(offsets[i].x));
    const int32_t y = static_cast<int32_t>(item.world_y + static_cast<double>(offsets[i].y));
    if (labels.HitsLabelAvoidArea(x, y)) return true;
  }
  return false;
}

// The map core's distance fade at the label's position: the view's far-fade
// factor there, kept within 0..1; 1 while the fade is off or without user
// parameters.
float DistanceFadeAlpha(const LineLabelItem& item, vitrel::Framework* framework) {
  auto* params = dynamic_cast<CoreUserParameter*>(maco::GetCullServices(framework));
  if (params == nullptr) return 1.0f;
  double x = 0.0;
  double y = 0.0;
  item.GetPosition(&x, &y);
  const float factor = params->GetRegionFades().GetRegionFadeFactor(vitrel::Vector3d(x, y, 0.0));
  if (!(factor == factor)) return 1.0f;
  return std::min(1.0f, std::max(0.0f, factor));
}
}  // namespace

using veld::LineLayoutMode;

LineLabelItem::LineLabelItem(Clock clock)
    : fade_(std::move(clock)), alongLine_(std::make_unique<veld::LineLabelAlongLine>(*this)) {
  kind = veld::kLabelKindLine;
}

LineLabelItem::~LineLabelItem() { glyphs_.Free(); }

veld::LabelAlongLine& LineLabelItem::AlongLine() const { return *alongLine_; }

// --- style and layout ------------------------------------------------------------------------

void LineLabelItem::UpdateStyle(const veld::LabelStyleContext& context) {
  if (context.framework != nullptr) framework_ = context.framework;
  UpdateLineLabelStyle(*this, context);
}

void LineLabelItem::DrawGlyphs(vitrel::LayoutParameter* lp, vitrel::Framework* framework, float drawAlpha) {
  veld::LineLabelGlyphSink* sink = veld::GetLineLabelGlyphSink(framework);
  if (sink == nullptr || glyphs_.glyphBoxes.empty()) return;
  // Reused from frame to frame (its run list keeps its capacity).
  veld::LineLabelGlyphDraw& draw = draw_;
  draw.runs.clear();
  draw.boxes = glyphs_.glyphBoxes.data();
  draw.sizes = glyphs_.glyphBoxSizes.empty() ? nullptr : glyphs_.glyphBoxSizes.data();
  draw.across = glyphs_.glyphBoxAcross.size() == glyphs_.glyphBoxes.size() ? glyphs_.glyphBoxAcross.data() : nullptr;
  if (glyphs_.glyphBoxesReversed) {
    for (auto it = glyphs_.glyphRuns.rbegin(); it != glyphs_.glyphRuns.rend(); ++it) draw.runs.push_back(&*it);
  } else {
    for (const veld::LineGlyphRun& run : glyphs_.glyphRuns) draw.runs.push_back(&run);
  }
  draw.params.baseSize = veld::kTextBaseSize;
  draw.params.fillColor = style_.fillColor;
  draw.params.borderColor = style_.borderColor;
  draw.params.fontSize =
      veld::kHalf * LineLabelEngineFloat(framework, kLineLabelDensityParam) * static_cast<float>(GetFontSize());
  draw.params.borderWidth = veld::kHalf * style_.borderWidth;
  const bool low = !glyphs_.glyphRecords.empty() && glyphs_.glyphRecords.front().lowAnchor;
  draw.params.anchorY = low ? veld::kLowTextAnchor : veld::kHalf;
  draw.alpha = drawAlpha;
  glyphs_.drawnAlpha = drawAlpha;
  draw.withLayoutParameter = options_.firstCandidate;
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
  const uint8_t skip = options_.skipDrawing ? 1 : 0;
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
  anchors_.layoutValid = true;
  const bool navi = kind == veld::kLabelKindNaviLine;
  if (!(navi || (anchors_.currentAnchor >= 0 && anchors_.anchorSet))) return false;
  if (!glyphs_.Allocated() || glyphs_.Count() <= 0 || !HasStyles()) return false;
  vitrel::Framework* framework = lp != nullptr && lp->GetFramework() != nullptr ? lp->GetFramework() : framework_;
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  auto fail = [&](bool relayout) {
    anchors_.layoutValid = false;
    if (relayout && !navi && mode != LineLayoutMode::kSwitchPrevious) layout_state = veld::kLineNeedsLayout;
    return false;
  };

  // 2. The anchor of this pass.
  const int32_t anchorIndex =
      mode == LineLayoutMode::kSwitchPrevious ? anchors_.previousAnchor : anchors_.currentAnchor;
  int32_t group = -1;
  const veld::RoadLabelAnchor* anchor = anchors_.AnchorOf(anchorIndex, &group);
  if (anchor == nullptr && !navi) return fail(false);
  if (mode != LineLayoutMode::kSwitchPrevious) anchors_.anchorGroupIndex = group;
  if (!CanLayout(framework)) return false;
  if (camera == nullptr) return fail(false);

  // 3. Glyph runs, once per text.
  if (glyphs_.glyphRuns.empty()) glyphs_.BuildRuns();

  // 4. Layout check, placement and the checks of the placed glyphs.
  if (!CheckLineLabelLayout(*this, framework, camera)) return fail(true);
  if (!PlaceLineLabelAnchor(*this, framework, camera, anchor, true)) return fail(true);
  const size_t n = static_cast<size_t>(glyphs_.Count());
  if (mode == LineLayoutMode::kSwitchPrevious) {
    const bool reversed = flipped && options_.perGlyphMetrics && glyphs_.currentSet.hasReversedScreenPoints;
    const std::vector<vitrel::Vector3f>& points =
        reversed ? glyphs_.currentSet.screenPointsReversed : glyphs_.currentSet.screenPoints;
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
  if (navi && options_.perGlyphMetrics && !RespaceLineLabel(*this, framework, camera)) return fail(false);
  if (mode != LineLayoutMode::kSwitchPrevious) {
    const float topLine = LineLabelEngineFloat(framework, veld::kFloatParamTopScreenLine);
    if (topLine > 0.0f) {
      for (size_t i = 0; i < n && i < glyphs_.currentSet.screenPoints.size(); ++i) {
        if (glyphs_.currentSet.screenPoints[i].y <= topLine) return fail(false);
      }
    }
  }
  // 5. Angles of navigation labels.
  if (navi) ComputeLineLabelGlyphAngles(*this, true);
  // 6. Unless a navigation label, no glyph may fall in a label-avoid area
  // of the view's user parameters.
  if (!navi && HitsLabelAvoidArea(*this, framework)) return fail(false);
  // 7. The host's reserved areas, through the label scene's operation.
  if (!navi && IsExternallyFiltered(framework)) {
    anchors_.layoutValid = false;
    return false;
  }

  // 8. Boxes, fade and drawing.
  if (!options_.skipDrawing) {
    BuildLineLabelGlyphBoxes(*this, framework, camera);
    const float positionAlpha = DistanceFadeAlpha(*this, framework);
    if (mode == LineLayoutMode::kNormal) {
      DrawGlyphs(lp, framework, positionAlpha * alphaFactor * alpha * placementAlpha);
      if (IsFadingOut() && framework != nullptr && framework->GetStateMachine() != nullptr) {
        framework->GetStateMachine()->SetBool(veld::kBoolParamLabelsSettled, false);
      }
    } else {
      const float saved = alpha;
      const bool previousMode = mode == LineLayoutMode::kSwitchPrevious;
      const float target = previousMode ? 0.0f : 1.0f;
      fade_.fadeAlphaBegin = (anchors_.previousAnchor == veld::kLineNoAnchor || previousMode) ? alpha : 0.0f;
      const float fadeMs = LineLabelEngineFloat(framework, veld::kFloatParamFadeDuration);
      float duration = fadeMs;
      if (previousMode) {
        duration = fadeMs - anchors_.anchorSwitchOffset;
      } else if (anchors_.previousAnchor == veld::kLineNoAnchor) {
        duration = anchors_.anchorSwitchOffset;
      }
      alongLine_->AnimationChangeLabelAlpha(duration, target);
      DrawGlyphs(lp, framework, positionAlpha * alphaFactor * alpha * placementAlpha);
      if (framework != nullptr && framework->GetStateMachine() != nullptr) {
        framework->GetStateMachine()->SetBool(veld::kBoolParamLabelsSettled, false);
      }
      if (!previousMode && fabsf(alpha - 1.0f) <= veld::kLineLabelEpsilon) {
        alpha = 1.0f;
        anchors_.switchingAnchors = false;
        anchors_.previousAnchor = veld::kLineNoAnchor;
      } else {
        alpha = saved;
      }
      if (previousMode) return true;
    }
  }

  // 9. The middle glyph's movement decides a relayout.
  if (glyphs_.Count() >= 2 && glyphs_.currentSet.screenPoints.size() >= n) {
    const vitrel::Vector3f& middle = glyphs_.currentSet.screenPoints[static_cast<size_t>(glyphs_.Count() / 2 - 1)];
    if (layout_state == veld::kLabelLayoutStateNone) {
      const bool moved = fabsf(middle.x - anchors_.centreGlyph.x) > veld::kLineCentreMoveLimit ||
                         fabsf(middle.y - anchors_.centreGlyph.y) > veld::kLineCentreMoveLimit ||
                         fabsf(middle.z - anchors_.centreGlyph.z) > veld::kLineCentreMoveLimit;
      if (moved) layout_state = veld::kLineNeedsLayout;
    }
    if (layout_state == veld::kLineNeedsLayout || (!navi && anchors_.currentAnchor != anchors_.lastPlacedAnchor)) {
      anchors_.lastPlacedAnchor = anchors_.currentAnchor;
      anchors_.centreGlyph = middle;
    }
  }
  return true;
}

// --- collision boxes ---------------------------------------------------------------------------

vitrel::SmartPtr<LineLabelItem> LineLabelItem::TakeCollisionCopy(vitrel::Framework* framework) {
  // The layout check sizes and fills the glyph arrays that the layout
  // places; it runs here, on the logic thread, with the camera the pass's
  // own camera is cloned from, so that the pass finds them up to date.
  vitrel::Framework* view = framework != nullptr ? framework : framework_;
  vitrel::Camera* camera = view != nullptr ? view->GetCamera() : nullptr;
  if (camera != nullptr) CheckLineLabelLayout(*this, view, camera);
  auto copy = vitrel::MakeSmart<LineLabelItem>();
  CopyCollisionStateTo(copy.Get());
  copy->options_.pass.glyphMargin = veld::LabelCalculatorNew::GlyphMargin(view, *this);
  vitrel::StateMachine* states = view != nullptr ? view->GetStateMachine() : nullptr;
  copy->options_.pass.globe = states != nullptr && states->GetBool(veld::kBoolParamGlobeMode);
  return copy;
}

bool LineLabelItem::CollectCandidateBoxes(vitrel::Framework* framework, const vitrel::Camera* camera,
                                          std::vector<veld::LineCandidateBoxes>* out) {
  if (out == nullptr) return false;
  // The collision thread's own camera copy: projecting through it only
  // brings its matrices up to date.
  vitrel::Camera* cam = const_cast<vitrel::Camera*>(camera);
  if (cam == nullptr) cam = framework != nullptr ? framework->GetCamera() : nullptr;
  if (cam == nullptr) return false;
  for (int32_t index : anchors_.candidates) {
    const veld::RoadLabelAnchor* anchor = anchors_.AnchorOf(index);
    if (anchor == nullptr) continue;
    veld::LineCandidateBoxes run;
    run.anchor = index;
    if (!BuildLineLabelCandidateBoxes(*this, framework, cam, anchor, &run.boxes, false) || run.boxes.empty()) continue;
    out->push_back(std::move(run));
  }
  return !out->empty();
}

}  // namespace veld
