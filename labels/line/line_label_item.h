// The label of a road name (or any text) drawn glyph by glyph along a line
// of the map. One item carries the text of one road, the anchor set of that
// road (its candidate centres, RoadLabelAnchorSet), the per-glyph arrays of
// its current layout, its fade and its collision state, each in a part of
// its own (Anchors, Glyphs, Fade, Style, Options; AlongLine answers the
// label frame's along-line role).
//
// Per logic frame: the labels manager asks for the candidate anchors
// (SelectCandidateAnchors), the label collision mediator makes one glyph
// run per candidate (CollectCandidateBoxes, on the collision thread), the
// collision result picks one anchor (SetCollisionResult, through
// ApplyCollisionResult), and the layout places the glyphs along the line at
// that anchor, checks the result, fades the label (cross-fading while it
// moves to another anchor) and hands its glyphs to the view's line label
// glyph sink.
//
// Threads: the logic thread alone writes and reads the item, and takes no
// lock. A collision pass reads a copy (TakeCollisionCopy, made on the
// logic thread when the pass is posted): the collision thread builds the
// candidate boxes and collects the glyph runs of that copy, which no other
// thread sees. The render thread draws what the layout handed to the
// view's glyph sink.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/text_layout_glyph.h"
#include "labels/line/line_anchor_set.h"
#include "labels/line/line_label_anchor_state.h"
#include "labels/line/line_label_fade.h"
#include "labels/line/line_label_glyphs.h"
#include "labels/line/line_label_options.h"
#include "labels/line/line_label_style_state.h"
#include "labels/text/text_label_item.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework_service_keys.h"
#include "render/math/math.h"

namespace vitrel {
class Camera;
class Framework;
class LayoutParameter;
}  // namespace vitrel

class SceneApi;

namespace veld {

class LineLabelAlongLine;

// Label types of road names that the type-class test reports, and of
// labels whose glyph positions come stored with their data.
inline constexpr uint32_t kLineLabelTypeRoadA = 0x20001;
inline constexpr uint32_t kLineLabelTypeRoadB = 0x20020;
inline constexpr uint32_t kLineLabelTypeStoredGlyphs = 0x800000;
// Mountain labels, hit-tested only with their hit-test flag.
inline constexpr uint32_t kLineLabelTypeMountain = 0x20010;
// The type class that road names belong to.
inline constexpr int32_t kLineLabelTypeClass = 1;

// Most UTF-16 units of a line label text, and of its identity text.
inline constexpr size_t kLineLabelMaxTextUnits = 128;
inline constexpr size_t kLineLabelMaxIdentityUnits = 375;
// World width at level 20 (x wraps by it).
inline constexpr double kLineWorldWidth = 268435456.0;
// x moved by whole world widths to the copy nearest `centreX`.
double WrapWorldX(double x, double centreX);
// Needs-layout word of a label whose glyphs must be placed again.
inline constexpr int32_t kLineNeedsLayout = 1;
// The middle glyph moving more than this (pixels, in any of x, y, depth)
// makes the label lay out again.
inline constexpr float kLineCentreMoveLimit = 10.0f;
// Source pairs of the three kinds of road names whose candidates are
// ordered by level and smoothness at zoom levels 12 to 14.
inline constexpr int32_t kLineGradedSourceA = 1;
inline constexpr int32_t kLineGradedSourceB1 = 20001;
inline constexpr int32_t kLineGradedSourceB2 = 20003;
inline constexpr int32_t kLineGradedSourceB3 = 20004;
inline constexpr int32_t kLineGradedLevelMin = 12;
inline constexpr int32_t kLineGradedLevelMax = 14;
// Beyond the anchors of its zoom level, a road name also offers the anchors
// of this many finer levels that lie on the screen (after its own level's):
// a level's anchors are a name's length apart, so that a road whose
// visible stretch holds the name often has none of them where the whole
// name fits the frame or clears its neighbours.
inline constexpr int32_t kLineFinerAnchorLevels = 2;
// Where the label scene's named operations sit in the framework's object
// registry, and the one that tests a line label against the host's
// reserved areas.
inline constexpr vitrel::ServiceKey<::SceneApi> kLabelSceneOperationsKey{vitrel::ServiceSlot::kLabelSceneOperations};
inline constexpr char kExternalRectFilterOperation[] = "DoExternalRectFilterForLineLabel";
// The most pixels per style unit a view's density is taken at (a larger
// value is not a density).
inline constexpr float kLineLabelMaxPixelRatio = 16.0f;

// Layout modes: normal, current anchor while switching, previous anchor
// while switching.
enum class LineLayoutMode : int32_t { kNormal = 0, kSwitchCurrent = 1, kSwitchPrevious = 2 };

// The candidate boxes of one anchor, for a collision item's glyph run.
struct LineCandidateBoxes {
  int32_t anchor = kLineNoAnchor;
  std::vector<LabelCandidatePoint> boxes;
};

// What a line label hands to the view for drawing: the glyph boxes with
// their runs (in drawing order), the text parameters and the alpha.
struct LineLabelTextParams {
  float baseSize = 48.0f;
  uint32_t fillColor = 0;
  uint32_t borderColor = 0;
  float fontSize = 0.0f;
  float borderWidth = 0.0f;
  float anchorX = 0.5f;
  float anchorY = 0.5f;
};
struct LineLabelGlyphDraw {
  const LineGlyphBox* boxes = nullptr;
  const vitrel::Vector2f* sizes = nullptr;
  // Per box, how far it was moved across the line from the glyph's point
  // on it (null: not moved). Laid-out runs keep their place on the shared
  // baseline, so a glyph is drawn that far back.
  const float* across = nullptr;
  std::vector<const LineGlyphRun*> runs;
  LineLabelTextParams params;
  float alpha = 1.0f;
  // The glyphs go with the layout parameter (cards of the first-candidate
  // class).
  bool withLayoutParameter = false;
};

// The view's drawing side of line labels (the view's text batch).
class LineLabelGlyphSink {
 public:
  virtual ~LineLabelGlyphSink() = default;
  // Draws the glyphs into `lp`; false when nothing was drawn.
  virtual bool DrawLineGlyphs(vitrel::LayoutParameter* lp, const LineLabelGlyphDraw& draw) = 0;
};
// The framework user slot that holds the view's line label glyph sink.
inline constexpr int32_t kLineLabelGlyphSinkUserSlot = 7;
LineLabelGlyphSink* GetLineLabelGlyphSink(const vitrel::Framework* framework);
bool SetLineLabelGlyphSink(vitrel::Framework* framework, LineLabelGlyphSink* sink);

// Asks for a style id of a source pair (key: b and a in one word).
using LineLabelStyleResolver = std::function<int32_t(uint64_t key)>;

// A candidate anchor as the candidate selection ranks it.
struct LineRankedCandidate {
  int32_t index;
  bool current;
  int32_t level;
  int32_t score;
  double distance;
};

class LineLabelItem : public TextLabelItem {
 public:
  // Wall-clock milliseconds; tests inject one.
  using Clock = LineLabelFade::Clock;

  explicit LineLabelItem(Clock clock = nullptr);
  ~LineLabelItem() override;

  // --- anchors (the state of the item among them: Anchors)
  void SetAnchorSet(const veld::RoadLabelAnchorSetRef& set);
  const veld::LineLabelAnchorState& Anchors() const { return anchors_; }

  // --- the label frame's operations
  uint64_t GetLabelKey() override;
  void GetPosition(double* x, double* y) const override;
  bool MatchesTypeClass(int32_t which) const override;
  bool SelectCandidateAnchors(vitrel::Framework* framework, vitrel::Camera* camera, const int32_t rect[4],
                              uint32_t frame, float horizon) override;
  // A collision result: state shown or hidden at anchor `value`.
  bool ApplyCollisionResult(bool visible, int32_t resultKind, bool inLevelRange, int64_t value) override;
  // Answers true when a hidden label is still visible (it fades out).
  bool SetCollisionResult(int32_t state, int32_t anchor);
  // Starts a fade from the current alpha, now.
  void StartFade() { fade_.Start(alpha); }
  uint16_t GetStyleValue1() const override { return style_.styleValue1; }
  uint16_t GetStyleValue2() const override { return style_.styleValue2; }
  void SetSourcePair(int32_t a, int32_t b, const veld::LineLabelStyleResolver& resolver);
  bool HasStyle() const override { return static_cast<bool>(style_.styleSet) && style_.levelStyle != nullptr; }
  int32_t UsesFirstCandidate() const override { return options_.firstCandidate ? 1 : 0; }
  const veld::LabelStyleRecord& StyleRecord() const override { return style_; }
  veld::LabelAlongLine& AlongLine() const override;
  uint16_t GetPriorityChecked(bool check, int32_t level, int32_t layerValue, float zoom) const override;
  void SetLayoutState(int32_t state) override;
  vitrel::Rectd GetBounds() const override;
  bool IsFadingOut() const override;
  void ResetFadeOut() override;
  void SetFadeDuration(int32_t ms) override { fade_.fadeDurationMs = ms < 0 ? 0u : static_cast<uint32_t>(ms); }
  void UpdateStyle(const veld::LabelStyleContext& context) override;
  void CollectGlyphRuns(GlyphPreloadBatch* batch) override;
  void CopyFrom(const TextLabelItem* other) override;
  void SetText(const uint16_t* textA, const uint16_t* textB) override;

  // --- layout
  // The base's Layout() stays callable beside this one.
  using TextLabelItem::Layout;
  bool Layout(vitrel::Framework* framework);
  bool LayoutWithAlpha(vitrel::LayoutParameter* lp, float alphaFactor) override;
  // The candidate boxes of every candidate anchor, best first (collision
  // thread), as the collision proxy takes them (AlongLine); false when
  // none has boxes.
  virtual bool CollectCandidateBoxes(const vitrel::Camera* camera, std::vector<veld::LabelCandidatePoint>* points);
  bool CollectCandidateBoxes(vitrel::Framework* framework, const vitrel::Camera* camera,
                             std::vector<veld::LineCandidateBoxes>* out);
  virtual bool CanLayout(vitrel::Framework* framework) {
    (void)framework;
    return true;
  }
  // Logic thread, when a collision pass is posted for the view of
  // `framework` (null: the item's own): brings the glyph arrays up to date
  // for the view's camera (the layout check the layout reads) and answers
  // a copy of the item that the pass alone reads and writes (its candidate
  // placements, boxes and glyph runs).
  virtual vitrel::SmartPtr<LineLabelItem> TakeCollisionCopy(vitrel::Framework* framework = nullptr);

  // --- the text label's abstract places
  void SetFirstSmallValue(uint16_t v) override { style_.styleValue1 = v; }
  uint16_t GetFirstSmallValue() const override { return style_.styleValue1; }
  void SetSecondSmallValue(uint16_t v) override { style_.styleValue2 = v; }
  uint16_t GetSecondSmallValue() const override { return style_.styleValue2; }
  bool IsCurrentEntryBound() const override { return false; }
  void SetStyleKeys(uint32_t keyA, uint32_t keyB, maco::LabelStyleProvider* provider) override;
  bool GetStyleKeys(uint32_t* keyA, uint32_t* keyB, int32_t* styleIndex) const override;
  bool IsStyleReady() override { return HasStyle(); }
  bool StyleHidesCard() const override { return false; }
  uint16_t GetBoundValueIf(bool check, int32_t level) const override;
  uint16_t GetBoundEntryValue() const override { return style_.priority; }
  void SetBoundEntryValue(uint16_t v) override { style_.priority = v; }

  // --- glyphs
  // Allocates every per-glyph array for `n` glyphs (the records with the
  // label's border width and normal weight; advances only for type
  // 0x800000); false for n < 1.
  bool AllocateGlyphArrays(int32_t n);
  veld::LineLabelGlyphs& Glyphs() { return glyphs_; }
  const veld::LineLabelGlyphs& Glyphs() const { return glyphs_; }

  // --- parts and fields the placement and style code read and write
  vitrel::Framework* GetFramework() const { return framework_; }
  void SetFramework(vitrel::Framework* framework) { framework_ = framework; }
  veld::LineLabelStyleState& Style() { return style_; }
  const veld::LineLabelStyleState& Style() const { return style_; }
  veld::LineLabelOptions& Options() { return options_; }
  const veld::LineLabelOptions& Options() const { return options_; }
  const veld::LineLabelFade& Fade() const { return fade_; }
  void SetLayoutScale(float scale);
  float GetLayoutScale() const { return layoutScale_; }
  // The origin of every glyph offset (world units: world_x, world_y).
  void SetOrigin(double x, double y);
  bool IsMountain() const { return mountain_; }
  void SetMountain(bool flag) {
    mountain_ = flag;
    ForgetKeys();
    cachedKey_ = 0;
  }

  // Layout-check state (the style code's).
  int32_t lastLevel = -1;
  bool lastTextScaleExt = false;
  float lastPitchAngle = 0.0f;
  float lastTextScaleProduct = 0.0f;
  float mountainStretch = 0.0f;
  int32_t fontSizeDelta = 0;
  // Placement results (the placement code's).
  bool flipped = false;
  bool vertical = false;
  float placementAlpha = 1.0f;

 protected:
  // Copies into `copy` everything a collision pass reads of the item.
  void CopyCollisionStateTo(LineLabelItem* copy) const;

 private:
  friend class LineLabelAlongLine;

  // One layout pass in `mode`; true when it placed (and drew) the label.
  bool LayoutPass(vitrel::LayoutParameter* lp, float alphaFactor, veld::LineLayoutMode mode);
  void DrawGlyphs(vitrel::LayoutParameter* lp, vitrel::Framework* framework, float alpha);
  // Whether the label scene's operation hides the label behind a reserved
  // area of the host; false without the operation.
  bool IsExternallyFiltered(vitrel::Framework* framework);

  vitrel::Framework* framework_ = nullptr;
  veld::LineLabelStyleState style_;
  veld::LineLabelOptions options_;
  veld::LineLabelAnchorState anchors_;
  veld::LineLabelFade fade_;
  veld::LineLabelGlyphs glyphs_;
  std::unique_ptr<veld::LineLabelAlongLine> alongLine_;
  // The candidates ranked for sorting (reused from frame to frame).
  std::vector<veld::LineRankedCandidate> ranked_;
  // The candidates that only finer levels list, while they are selected.
  std::vector<int32_t> finerCandidates_;
  veld::LineLabelGlyphDraw draw_;
  bool mountain_ = false;
  float layoutScale_ = 1.0f;
  uint64_t cachedKey_ = 0;
};

using LineLabelItemRef = vitrel::SmartPtr<LineLabelItem>;

}  // namespace veld
