/*
 * Carries a road name from its anchor set to the screen. Each frame SelectCandidateAnchors lists
 * the visible anchors best first, the collision pass works on a copy of the item, and its result
 * returns through SetCollisionResult, which picks the current anchor and starts a fade or a
 * cross-fade. The layout then runs one pass, or two while the label switches anchors. Anchor
 * points are offsets from the label's origin, and anchors are named by a global index, group base
 * plus local index. The label key is cached, so the setters here that change its parts reset it.
 */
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

// Buffers of the key text.
constexpr int kKeyTextBytes = 256;
// Large enough for the longest key: two ints of up to 11 characters, three 8-digit and two
// 16-digit hex fields make 78, and the text adds at most 255 plus the terminator.
constexpr int kKeyBufferBytes = 512;

// Casting a double outside the int32 range is undefined, so such values stop at the limits and NaN
// becomes 0. Others are cut towards zero: -3.7 gives -3.
int32_t Truncate(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Tries the given camera first, then the view's own, and only then the fallback level. A null
// camera fails the dynamic_cast and moves on the same way.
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

// Whether `anchor` of a label at (originX, originY) projects below the
// horizon into `rect` (left, top, right, bottom pixels).
bool AnchorIsOnScreen(vitrel::Camera* camera, const veld::RoadLabelAnchor& anchor, double originX, double originY,
                      const int32_t rect[4], float horizon, double cameraX) {
  // The anchor is cut to whole world units as in GetPosition, and x is then shifted to the copy of
  // the world nearest the camera, so labels across the world's edge still project.
  const double x = WrapWorldX(static_cast<double>(veld::Truncate(originX + anchor.point.x)), cameraX);
  const double y = static_cast<double>(veld::Truncate(originY + anchor.point.y));
  vitrel::Vector3f screen;
  if (!camera->WorldToScreen(screen, vitrel::Vector3d(x, y, anchor.point.z), true)) return false;
  // Screen y grows downwards, so a point must lie strictly below the horizon line; the rectangle
  // test after it includes its edges.
  if (!(screen.y > horizon)) return false;
  return screen.x >= static_cast<float>(rect[0]) && screen.y >= static_cast<float>(rect[1]) &&
         screen.x <= static_cast<float>(rect[2]) && screen.y <= static_cast<float>(rect[3]);
}

// Orders the candidates of `anchors` best first: the current anchor, then
// (for the graded road names at levels 12 to 14) by level and smoothness,
// then by the distance from the eye. `ranked` is reused from frame to frame.
void SortCandidates(vitrel::Camera* camera, int32_t level, const int32_t sourcePair[4], double originX, double originY,
                    const veld::LineLabelAnchorState& anchors, std::vector<int32_t>* list,
                    std::vector<veld::LineRankedCandidate>* ranked) {
  std::vector<int32_t>& candidates = *list;
  // Several level lists can name the same anchor; sorting brings equal indices together, since
  // unique removes only neighbours.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  const bool graded = sourcePair[0] == veld::kLineGradedSourceA &&
                      (sourcePair[1] == veld::kLineGradedSourceB1 || sourcePair[1] == veld::kLineGradedSourceB2 ||
                       sourcePair[1] == veld::kLineGradedSourceB3) &&
                      level >= veld::kLineGradedLevelMin && level <= veld::kLineGradedLevelMax;
  const vitrel::Vector3d eye = veld::CameraPosition(camera);
  // Distances are computed once per anchor.
  ranked->clear();
  for (int32_t index : candidates) {
    const veld::RoadLabelAnchor* anchor = anchors.AnchorOf(index);
    // An index that resolves to no anchor is dropped here, which is why the list is resized to the
    // ranked count at the end.
    if (anchor == nullptr) continue;
    const double dx = originX + anchor->point.x - eye.x;
    const double dy = originY + anchor->point.y - eye.y;
    const double dz = static_cast<double>(anchor->point.z) - eye.z;
    ranked->push_back(
        {index, index == anchors.currentAnchor, anchor->level, anchor->score, sqrt(dx * dx + dy * dy + dz * dz)});
  }
  std::stable_sort(ranked->begin(), ranked->end(),
                   [graded](const veld::LineRankedCandidate& a, const veld::LineRankedCandidate& b) {
                     // With graded sources an anchor of level 12 comes before one of level 13 even
                     // if it is farther away, and at equal level the higher score wins. Full ties
                     // keep ascending index order from the sort above.
                     if (a.current != b.current) return a.current;
                     if (graded) {
                       if (a.level != b.level) return a.level < b.level;
                       if (a.score != b.score) return a.score > b.score;
                     }
                     return a.distance < b.distance;
                   });
  candidates.resize(ranked->size());
  for (size_t i = 0; i < ranked->size(); ++i) candidates[i] = (*ranked)[i].index;
}

}  // namespace

// The result lies within half a world of centreX. For a width of 100, x = 95 around centre 5 gives
// floor(140 / 100) = 1 and becomes -5, 10 units away instead of 90.
double WrapWorldX(double x, double centreX) {
  return x - floor((x - centreX + kLineWorldWidth / 2.0) / kLineWorldWidth) * kLineWorldWidth;
}

LineLabelGlyphSink* GetLineLabelGlyphSink(const vitrel::Framework* framework) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  return slots != nullptr ? static_cast<LineLabelGlyphSink*>(slots[kLineLabelGlyphSinkUserSlot]) : nullptr;
}

bool SetLineLabelGlyphSink(vitrel::Framework* framework, LineLabelGlyphSink* sink) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  if (slots == nullptr) return false;
  // The slot holds a plain pointer that is neither counted nor deleted here: the caller keeps the
  // sink alive until it stores another or null. It is read back by a cast from void*, so the slot
  // must hold exactly this type.
  slots[kLineLabelGlyphSinkUserSlot] = sink;
  return true;
}

using veld::LineLayoutMode;

// --- text ----------------------------------------------------------------------------------

void LineLabelItem::SetText(const uint16_t* textA, const uint16_t* textB) {
  TextLabelItem::SetText(textA, textB);
  // The key contains the text, so it is computed again on demand. The identity text stays empty
  // until a level style is applied.
  cachedKey_ = 0;
  style_.identityText.clear();
  // Glyph information belongs to the text it came with.
  options_.textGlyphInfo.clear();
  // The glyph arrays go with the shaping.
  glyphs_.ForgetShaping();
}

void LineLabelItem::SetOrigin(double x, double y) {
  world_x = x;
  world_y = y;
  // The origin is part of the label key.
  cachedKey_ = 0;
  ForgetKeys();
}

// --- anchors -------------------------------------------------------------------------------

void LineLabelItem::SetAnchorSet(const veld::RoadLabelAnchorSetRef& set) {
  anchors_.anchorSet = set;
  // The group index belonged to the old set; -1 makes AnchorGroup look it up in the new one.
  anchors_.anchorGroupIndex = -1;
}

// --- keys and frame operations ----------------------------------------------------------

uint64_t LineLabelItem::GetLabelKey() {
  if (mountain_) return TextLabelItem::GetLabelKey();
  // Zero stands for "not computed yet", so every change to a part of the key resets it to 0.
  if (cachedKey_ != 0) return cachedKey_;
  char text[veld::kKeyTextBytes] = {0};
  if (const uint16_t* units = GetText()) {
    qtk::Utf16ToUtf8(reinterpret_cast<const char16_t*>(units), text, veld::kKeyTextBytes);
  }
  char buffer[veld::kKeyBufferBytes];
  // Coordinates go in as 32-bit two's complement hex after truncation: x = 100.7 gives 00000064
  // and y = -1 gives FFFFFFFF. Two labels within the same whole unit share that part of the key.
  snprintf(buffer, sizeof(buffer), "%d%d%.8X%.8X%.8X%.16" PRIX64 "%.16" PRIX64 "%s", style_.sourcePair[0],
           style_.sourcePair[1], static_cast<uint32_t>(veld::Truncate(world_x)),
           static_cast<uint32_t>(veld::Truncate(world_y)), static_cast<uint32_t>(label_type), GetFeatureId(),
           static_cast<uint64_t>(0), text);
  cachedKey_ = veld::StringToHashKey(buffer);
  return cachedKey_;
}

void LineLabelItem::GetPosition(double* x, double* y) const {
  double px = world_x;
  double py = world_y;
  // Without a current anchor the position is the label's origin alone.
  if (const veld::RoadLabelAnchor* anchor = anchors_.AnchorOf(anchors_.currentAnchor)) {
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
  // Only the first two of the four source entries are set; the other two keep their values.
  style_.sourcePair[0] = a;
  style_.sourcePair[1] = b;
  cachedKey_ = 0;
  if (resolver) {
    // The second source fills the high half and the first the low half. Going through uint32_t
    // keeps a negative first value from spreading into the high half: a = -1, b = 2 gives
    // 0x00000002FFFFFFFF.
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(b)) << 32) | static_cast<uint32_t>(a);
    style_.resolvedStyleId = resolver(key);
  }
}

void LineLabelItem::SetStyleKeys(uint32_t keyA, uint32_t keyB, maco::LabelStyleProvider* provider) {
  (void)provider;
  // With a null resolver the resolved style id stays what it was.
  SetSourcePair(static_cast<int32_t>(keyA), static_cast<int32_t>(keyB), nullptr);
}

bool LineLabelItem::GetStyleKeys(uint32_t* keyA, uint32_t* keyB, int32_t* styleIndex) const {
  if (keyA != nullptr) *keyA = static_cast<uint32_t>(style_.sourcePair[0]);
  if (keyB != nullptr) *keyB = static_cast<uint32_t>(style_.sourcePair[1]);
  if (styleIndex != nullptr) *styleIndex = style_.resolvedStyleId;
  return true;
}

uint16_t LineLabelItem::GetPriorityChecked(bool check, int32_t level, int32_t layerValue, float zoom) const {
  (void)layerValue;
  (void)zoom;
  return GetBoundValueIf(check, level);
}

uint16_t LineLabelItem::GetBoundValueIf(bool check, int32_t level) const {
  // Checked, the priority counts only if a style exists: for a level above 0 the focus variant or
  // else the normal one, for other levels the current level style. A missing style gives 0.
  if (check) {
    if (!style_.styleSet) return 0;
    if (level > 0) {
      if (style_.styleSet->LevelStyle(level, options_.focus ? 1 : 0) == nullptr &&
          style_.styleSet->LevelStyle(level, 0) == nullptr) {
        return 0;
      }
    } else if (style_.levelStyle == nullptr) {
      return 0;
    }
  }
  return style_.priority;
}

void LineLabelItem::SetLayoutState(int32_t state) {
  // The middle glyph is read from the current placement before the base takes the new state. Nine
  // glyphs give index 9 / 2 - 1 = 3; a single glyph would give -1, hence the count above 1.
  if (state == veld::kLabelLayoutStateNone && glyphs_.Count() > 1 &&
      glyphs_.currentSet.screenPoints.size() >= static_cast<size_t>(glyphs_.Count())) {
    anchors_.centreGlyph = glyphs_.currentSet.screenPoints[static_cast<size_t>(glyphs_.Count() / 2 - 1)];
  }
  TextLabelItem::SetLayoutState(state);
}

vitrel::Rectd LineLabelItem::GetBounds() const {
  vitrel::Rectd box = TextLabelItem::GetBounds();
  if (const veld::RoadLabelAnchor* anchor = anchors_.AnchorOf(anchors_.currentAnchor)) {
    // The box moves by whole units, the fraction of the anchor's offset being cut, and keeps its
    // size.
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
  // A fade-out counts only while something is still drawn; at alpha 0 it is over even though the
  // flag remains set.
  return fade_.fadeOut && !(fabsf(alpha) <= veld::kLineLabelEpsilon) && kind != veld::kLabelKindNaviLine;
}

void LineLabelItem::ResetFadeOut() {
  if (!IsFadingOut()) return;
  // Ends the fade-out at once instead of letting it run: the label is left at alpha 0, ready to
  // fade in.
  fade_.fadeOut = false;
  alpha = 0.0f;
}

void LineLabelItem::SetLayoutScale(float scale) {
  // Compared with the previous scale before that is overwritten, so setting the same scale again
  // requests no layout.
  if (fabsf(scale - layoutScale_) > veld::kLineLabelEpsilon) layout_state = veld::kLineNeedsLayout;
  layoutScale_ = scale;
}

// --- fades and collision results -----------------------------------------------------------

bool LineLabelItem::ApplyCollisionResult(bool visible, int32_t resultKind, bool inLevelRange, int64_t value) {
  const bool changed = TextLabelItem::ApplyCollisionResult(visible, resultKind, inLevelRange, value);
  // The 64-bit value carries the anchor's global index; one that does not fit 32 bits becomes
  // kLineNoAnchor instead of wrapping to some other anchor.
  const int32_t anchor = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()
                             ? static_cast<int32_t>(value)
                             : veld::kLineNoAnchor;
  const bool stillVisible =
      SetCollisionResult(visible ? veld::kLineCollisionShown : veld::kLineCollisionHidden, anchor);
  // A shown label reports what the base found changed; a hidden one reports whether it still has
  // something to fade out.
  return visible ? changed : stillVisible;
}

bool LineLabelItem::SetCollisionResult(int32_t state, int32_t anchor) {
  // The collision thread reads the current anchor for candidate boxes.
  if (state == veld::kLineCollisionHidden) {
    // The current anchor is kept so that the label fades out where it stands. A running cross-fade
    // is dropped, and the fade starts from the alpha reached so far, without a jump.
    anchors_.collisionState = veld::kLineCollisionHidden;
    fade_.fadeOut = true;
    anchors_.switchingAnchors = false;
    anchors_.previousAnchor = veld::kLineNoAnchor;
    fade_.Start(alpha);
    return alpha > 0.0f && anchors_.layoutValid;
  }
  // Navigation line labels take no anchor from the result: only the state changes and the fade-in
  // starts from the present alpha.
  if (kind == veld::kLabelKindNaviLine) {
    anchors_.collisionState = state;
    fade_.fadeOut = false;
    fade_.Start(alpha);
    return false;
  }
  // A result for an anchor that is not among the present candidates is ignored, leaving state,
  // fade and current anchor as they were.
  if (anchors_.candidateSet.count(anchor) == 0) return false;
  const int32_t oldState = anchors_.collisionState;
  anchors_.collisionState = state;
  const bool drawn = !(fabsf(alpha) <= veld::kLineLabelEpsilon);
  const bool fadingOut = fade_.fadeOut && drawn;
  // A cross-fade needs something drawn at the old anchor. A label shown at
  // one anchor and then at another before it faded in at all (two results
  // taken in one frame) simply fades in at the new one: a switch from
  // alpha 0 would never end, as the layout draws nothing at alpha 0 and
  // the switch's fade runs only in the layout.
  if (fadingOut || (oldState == veld::kLineCollisionShown && anchor != anchors_.currentAnchor && drawn)) {
    fade_.Start(alpha);
    anchors_.switchingAnchors = true;
    fade_.fadeOut = false;
    // Has to read the current anchor before the next line replaces it. When the label returns to
    // the anchor it was fading out at, there is no previous one to fade.
    anchors_.previousAnchor = anchors_.currentAnchor == anchor ? veld::kLineNoAnchor : anchors_.currentAnchor;
    anchors_.currentAnchor = anchor;
    anchors_.anchorGroupIndex = -1;
    // The switch starts part-way by the alpha already lost: at alpha 0.7 it starts at 0.3 x 330 =
    // 99 ms, at full alpha at 0.
    anchors_.anchorSwitchOffset = (1.0f - alpha) * veld::kLineAnchorSwitchMs;
  } else {
    if (!drawn) {
      // Nor does a switch whose label is not drawn at all go on.
      anchors_.switchingAnchors = false;
      anchors_.previousAnchor = veld::kLineNoAnchor;
    }
    // A switch in progress keeps its start time; restarting it with every result would hold it
    // back from finishing.
    if (!anchors_.switchingAnchors) fade_.Start(alpha);
    fade_.fadeOut = false;
    // With this option the best candidate of the frame is taken, whichever candidate the result
    // named.
    if (options_.firstCandidate) {
      anchors_.currentAnchor = anchors_.candidates.empty() ? veld::kLineNoAnchor : anchors_.candidates.front();
    } else {
      anchors_.currentAnchor = anchor;
    }
    anchors_.anchorGroupIndex = -1;
  }
  return false;
}

// --- candidate selection ----------------------------------------------------------------

bool LineLabelItem::SelectCandidateAnchors(vitrel::Framework* framework, vitrel::Camera* camera, const int32_t rect[4],
                                           uint32_t frame, float horizon) {
  // The return value is true when the label has no anchor to offer this frame; navigation line
  // labels do not choose anchors here and answer false.
  if (kind == veld::kLabelKindNaviLine) return false;
  if (!anchors_.anchorSet) return true;
  // A second call in the same frame repeats the stored answer without projecting the anchors
  // again.
  if (anchors_.candidatesSelected && anchors_.lastCandidateFrame == frame) return anchors_.candidates.empty();
  if (framework != nullptr) framework_ = framework;
  anchors_.lastCandidateFrame = frame;
  anchors_.candidatesSelected = true;
  anchors_.candidates.clear();
  anchors_.candidateSet.clear();
  if (camera == nullptr || rect == nullptr) return true;
  const double cameraX = camera->GetOrigin().x;

  // A shown and placed label offers just its current anchor while that is on screen, so it does
  // not jump to a better-ranked one. Layout is not requested on this path.
  if (anchors_.collisionState == veld::kLineCollisionShown && anchors_.layoutValid) {
    const veld::RoadLabelAnchor* current = anchors_.AnchorOf(anchors_.currentAnchor);
    if (current != nullptr && AnchorIsOnScreen(camera, *current, world_x, world_y, rect, horizon, cameraX)) {
      anchors_.candidates.push_back(anchors_.currentAnchor);
      anchors_.candidateSet.insert(anchors_.currentAnchor);
      return false;
    }
  }

  // The zoom is cut to a whole level, so 13.8 uses the lists of level 13.
  const int32_t level = static_cast<int32_t>(veld::ZoomOf(camera, framework_, style_.styleLevel));
  for (size_t g = 0; g < anchors_.anchorSet->GroupCount(); ++g) {
    const int32_t groupIndex = static_cast<int32_t>(g);
    const veld::RoadLabelAnchorGroup* group = anchors_.anchorSet->GroupByIndex(groupIndex);
    const int32_t base = anchors_.anchorSet->GroupBase(groupIndex);
    if (base < 0) continue;
    // The level's own anchors, then those that only finer levels list (a
    // finer level lists the coarser ones' again).
    for (int32_t finer = 0; finer <= veld::kLineFinerAnchorLevels; ++finer) {
      const std::vector<int32_t>* list = group->LevelList(level + finer);
      if (list == nullptr) continue;
      std::vector<int32_t>& into = finer == 0 ? anchors_.candidates : finerCandidates_;
      for (int32_t local : *list) {
        const veld::RoadLabelAnchor* anchor = group->AnchorAt(local);
        if (anchor == nullptr || !AnchorIsOnScreen(camera, *anchor, world_x, world_y, rect, horizon, cameraX)) continue;
        // Lists hold indices local to their group; adding the base gives the global index the
        // anchor state works with.
        into.push_back(base + local);
      }
    }
  }
  SortCandidates(camera, level, style_.sourcePair, world_x, world_y, anchors_, &anchors_.candidates, &ranked_);
  // The finer anchors are sorted on their own and appended, so they rank after all of the level's
  // own anchors whatever their distance.
  if (!finerCandidates_.empty()) {
    SortCandidates(camera, level, style_.sourcePair, world_x, world_y, anchors_, &finerCandidates_, &ranked_);
    anchors_.candidateSet.insert(anchors_.candidates.begin(), anchors_.candidates.end());
    for (int32_t index : finerCandidates_) {
      // insert().second is true only for an index not yet in the set, which drops repeats: own
      // anchors 4, 7 and finer 7, 9 give 4, 7, 9.
      if (anchors_.candidateSet.insert(index).second) anchors_.candidates.push_back(index);
    }
    // This list is a member and outlives the call, so it is emptied for the next selection.
    finerCandidates_.clear();
    // The anchor the label showed last stays the first, from whichever list.
    auto current = std::find(anchors_.candidates.begin(), anchors_.candidates.end(), anchors_.currentAnchor);
    // Rotating moves the current anchor to the front and keeps the order of the rest: 4, 7, 9 with
    // current 9 becomes 9, 4, 7.
    if (current != anchors_.candidates.end()) std::rotate(anchors_.candidates.begin(), current, current + 1);
  }
  if (!anchors_.candidates.empty()) {
    anchors_.candidateSet.insert(anchors_.candidates.begin(), anchors_.candidates.end());
    // New candidates may place the label elsewhere, so the old layout no longer holds.
    layout_state = veld::kLineNeedsLayout;
  }
  return anchors_.candidates.empty();
}

// --- style and glyphs ---------------------------------------------------------------------

bool LineLabelItem::AllocateGlyphArrays(int32_t n) {
  // The per-glyph advances exist only for the label type that stores them.
  return glyphs_.Allocate(n, style_.borderWidth, label_type == veld::kLineLabelTypeStoredGlyphs);
}

void LineLabelItem::CollectGlyphRuns(GlyphPreloadBatch* batch) {
  // Without glyph records there is nothing to lay out yet; the runs are
  // built (and handed over) once there are.
  if (glyphs_.RunsBuilt() || batch == nullptr || !glyphs_.Allocated()) return;
  if (glyphs_.glyphRuns.empty()) glyphs_.BuildRuns();
  for (const veld::LineGlyphRun& run : glyphs_.glyphRuns) batch->Add(run.fontKey, run.character);
  glyph_runs_collected = 1;
}

void LineLabelItem::CopyFrom(const TextLabelItem* other) {
  TextLabelItem::CopyFrom(other);
  // A source that is not a line label gives only its base part, and copying from itself stops here
  // before the glyph arrays are freed.
  const auto* o = dynamic_cast<const LineLabelItem*>(other);
  if (o == nullptr || o == this) return;
  kind = o->kind;
  mountain_ = o->mountain_;
  options_.mountainHitTest = o->options_.mountainHitTest;
  glyphs_.CopyShapingFrom(o->glyphs_);
  // The border width passed is still this item's own, but the copied records overwrite it.
  glyphs_.CopyArraysFrom(o->glyphs_, style_.borderWidth, label_type == veld::kLineLabelTypeStoredGlyphs);
  anchors_.centreGlyph = o->anchors_.centreGlyph;
  style_.styleLevel = o->style_.styleLevel;
  style_.styleSet = o->style_.styleSet;
  style_.levelStyle = o->style_.levelStyle;
  style_.nextLevelStyle = o->style_.nextLevelStyle;
  for (int32_t i = 0; i < 4; ++i) style_.sourcePair[i] = o->style_.sourcePair[i];
  style_.resolvedStyleId = o->style_.resolvedStyleId;
  style_.auxList = o->style_.auxList;
  options_.firstCandidate = o->options_.firstCandidate;
  style_.priority = o->style_.priority;
  style_.styleValue1 = o->style_.styleValue1;
  style_.styleValue2 = o->style_.styleValue2;
  options_.secondSuppression = o->options_.secondSuppression;
  anchors_.anchorSet = o->anchors_.anchorSet;
  anchors_.currentAnchor = o->anchors_.currentAnchor;
  anchors_.anchorGroupIndex = -1;
  // Only the start time and start alpha of the fade come across; its direction and duration, like
  // the collision state and candidates, stay this item's own.
  fade_.fadeStartMs = o->fade_.fadeStartMs;
  fade_.fadeAlphaBegin = o->fade_.fadeAlphaBegin;
  style_.borderWidth = o->style_.borderWidth;
  style_.fillColor = o->style_.fillColor;
  style_.borderColor = o->style_.borderColor;
  style_.identityText = o->style_.identityText;
  options_.textGlyphInfo = o->options_.textGlyphInfo;
  options_.textAlongLine = o->options_.textAlongLine;
  options_.perGlyphMetrics = o->options_.perGlyphMetrics;
  framework_ = o->framework_;
  // Text, origin or sources may now differ, so the key is computed anew.
  cachedKey_ = 0;
}

// --- layout ----------------------------------------------------------------------------------

bool LineLabelItem::Layout(vitrel::Framework* framework) {
  vitrel::LayoutParameter lp(framework);
  return LayoutWithAlpha(&lp, 1.0f);
}

bool LineLabelItem::LayoutWithAlpha(vitrel::LayoutParameter* lp, float alphaFactor) {
  if (anchors_.switchingAnchors) {
    // Both passes run before their results are combined: joining the calls with || would skip the
    // second whenever the first succeeds, and the new anchor would not be laid out.
    const bool previous = LayoutPass(lp, alphaFactor, LineLayoutMode::kSwitchPrevious);
    const bool current = LayoutPass(lp, alphaFactor, LineLayoutMode::kSwitchCurrent);
    // With nothing laid out at either anchor the switch is over, and later calls use the normal
    // pass.
    if (!previous && !current) {
      anchors_.switchingAnchors = false;
      anchors_.previousAnchor = veld::kLineNoAnchor;
    }
    return previous || current;
  }
  return LayoutPass(lp, alphaFactor, LineLayoutMode::kNormal);
}

// --- collision boxes and hit test ---------------------------------------------------------

void LineLabelItem::CopyCollisionStateTo(LineLabelItem* copy) const {
  if (copy == nullptr || copy == this) return;
  // The qualified call copies the base part only. A plain CopyFrom would run this class's version,
  // whose selection of fields is narrower than what a collision pass needs.
  copy->TextLabelItem::CopyFrom(this);
  copy->kind = kind;
  copy->prepared = prepared;
  copy->poi_flag = poi_flag;
  copy->min_display_zoom = min_display_zoom;
  copy->max_display_zoom = max_display_zoom;
  copy->priority = priority;
  copy->anchor_height = anchor_height;
  copy->data_level = data_level;
  copy->collision_style = collision_style;
  copy->data_generation = data_generation;
  copy->in_level_range = in_level_range;
  copy->line_flag = line_flag;
  copy->priority_override = priority_override;
  copy->layout_state = layout_state;
  copy->manager_flag = manager_flag;
  copy->initialised = initialised;
  copy->keep_sizes = keep_sizes;
  copy->dirty_level = dirty_level;
  copy->second_string = second_string;
  // The flag is atomic and cannot be assigned from another atomic, so its value is loaded and
  // stored.
  copy->glyph_runs_collected.store(glyph_runs_collected.load());
  // The copy has no view: what the pass reads of it comes with the copy.
  copy->framework_ = nullptr;
  copy->style_ = style_;
  copy->options_ = options_;
  // Set after the options are copied, or the copy would overwrite it with the item's own value.
  copy->options_.pass.taken = true;
  copy->anchors_ = anchors_;
  copy->fade_ = fade_;
  // Takes arrays, runs and shaping together, so the pass can write placements without touching the
  // item's vectors.
  copy->glyphs_ = glyphs_;
  copy->mountain_ = mountain_;
  copy->layoutScale_ = layoutScale_;
  copy->lastLevel = lastLevel;
  copy->lastTextScaleExt = lastTextScaleExt;
  copy->lastPitchAngle = lastPitchAngle;
  copy->lastTextScaleProduct = lastTextScaleProduct;
  copy->mountainStretch = mountainStretch;
  copy->fontSizeDelta = fontSizeDelta;
  copy->flipped = flipped;
  copy->vertical = vertical;
  copy->placementAlpha = placementAlpha;
}

bool LineLabelItem::CollectCandidateBoxes(const vitrel::Camera* camera,
                                          std::vector<veld::LabelCandidatePoint>* points) {
  if (points != nullptr) points->clear();
  std::vector<veld::LineCandidateBoxes> runs;
  // Uses the item's own view, which is null in a collision copy. With a null `points` the answer
  // is only whether the collection succeeded.
  if (!CollectCandidateBoxes(framework_, camera, &runs)) return false;
  if (points == nullptr) return true;
  for (const veld::LineCandidateBoxes& run : runs) {
    // Each point is taken by value and stamped with its run's anchor, since the flat list no
    // longer shows which run it came from. Runs keep their order.
    for (veld::LabelCandidatePoint p : run.boxes) {
      p.anchor = run.anchor;
      points->push_back(p);
    }
  }
  return !points->empty();
}

}  // namespace veld
