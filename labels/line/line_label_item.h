// The label of a road name (or any text) drawn glyph by glyph along a line
// of the map. One item carries the text of one road, the anchor set of that
// road (its candidate centres, RoadLabelAnchorSet), the per-glyph arrays of
// its current layout, its fade and its collision state.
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
// Threads: the logic thread, except CollectCandidateBoxes and
// CollectGlyphRuns, which the collision thread calls; layout, style update,
// candidate selection and boxes, collision results, the layout state and
// the glyph read-outs hold the item's mutex.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/text_layout_glyph.h"
#include "labels/line/line_anchor_set.h"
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

// Label types of road names that the type-class test reports, and of
// labels whose glyph positions come stored with their data.
inline constexpr uint32_t kLineLabelTypeRoadA = 0x20001;
inline constexpr uint32_t kLineLabelTypeRoadB = 0x20020;
inline constexpr uint32_t kLineLabelTypeStoredGlyphs = 0x800000;
// Mountain labels, hit-tested only with their hit-test flag.
inline constexpr uint32_t kLineLabelTypeMountain = 0x20010;
// The type class that road names belong to.
inline constexpr int32_t kLineLabelTypeClass = 1;

// Collision states: hidden, shown, undecided (a new label).
inline constexpr int32_t kLineCollisionHidden = 0;
inline constexpr int32_t kLineCollisionShown = 1;
inline constexpr int32_t kLineCollisionUndecided = 2;
// No anchor.
inline constexpr int32_t kLineNoAnchor = -1;
// Milliseconds of the cross-fade to another anchor, scaled by what is left
// of the label's alpha.
inline constexpr float kLineAnchorSwitchMs = 330.0f;
// Defaults of a new item.
inline constexpr uint16_t kLineLabelDefaultPriority = 50;
inline constexpr int32_t kLineLabelNoStyleId = 0x7fffffff;
// Most UTF-16 units of a line label text, and of its identity text.
inline constexpr size_t kLineLabelMaxTextUnits = 128;
inline constexpr size_t kLineLabelMaxIdentityUnits = 375;
// Alphas and layout scales closer than this count as equal.
inline constexpr float kLineLabelEpsilon = 1e-8f;
// World width at level 20 (x wraps by it).
inline constexpr double kLineWorldWidth = 268435456.0;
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
// Where the label scene's named operations sit in the framework's object
// registry, and the one that tests a line label against the host's
// reserved areas.
inline constexpr vitrel::ServiceKey<::SceneApi> kLabelSceneOperationsKey{vitrel::ServiceSlot::kLabelSceneOperations};
inline constexpr char kExternalRectFilterOperation[] = "DoExternalRectFilterForLineLabel";
// The glyph engine that lays out and draws line label glyphs.
inline constexpr int32_t kLineLabelGlyphEngine = 1;
// The most pixels per style unit a view's density is taken at (a larger
// value is not a density).
inline constexpr float kLineLabelMaxPixelRatio = 16.0f;
// Font weights of a line label's text.
inline constexpr uint8_t kLineFontWeightNormal = 0;
inline constexpr uint8_t kLineFontWeightBold = 2;

// Layout modes: normal, current anchor while switching, previous anchor
// while switching.
enum class LineLayoutMode : int32_t { kNormal = 0, kSwitchCurrent = 1, kSwitchPrevious = 2 };

// The text style of one zoom level: what the style tables give a line
// label.
struct LineLabelLevelStyle {
  float fontSize = 0.0f;
  uint32_t fillColor = 0;
  uint32_t borderColor = 0;
  float borderWidth = 0.0f;
  // Word spacing in percent.
  float spacingPercent = 0.0f;
  int32_t fontStyle = 0;
};

// The style records of a line label's source pair: its table type, the
// label's own minimum and maximum level, and a level style per level and
// style mode. The style look-up of the map core fills it.
class LineLabelStyleSet : public vitrel::RefCounted {
 public:
  // The level style of (level, mode); null when there is none.
  virtual const LineLabelLevelStyle* LevelStyle(int32_t level, int32_t mode) const = 0;

  int32_t type = 0;
  uint16_t value1 = 0;
  uint16_t value2 = 0;
};
using LineLabelStyleSetRef = vitrel::SmartPtr<LineLabelStyleSet>;

// One glyph's record: its character, font size, text scale, metrics and
// style, made when the glyph arrays are allocated.
struct LineGlyphRecord {
  glyph::GlyphCharacter character;
  uint8_t fontSize = 0;
  uint8_t styleFontSize = 0;
  float textScale = 1.0f;
  uint32_t fillColor = 0;
  uint32_t borderColor = 0;
  float borderWidth = 0.0f;
  uint8_t fontWeight = kLineFontWeightNormal;
  // The glyph has its own metrics (international text).
  bool perGlyphMetrics = false;
  // Measured advance and height (pixels), stored advance of type 0x800000.
  float advance = 0.0f;
  float height = 0.0f;
  // The record asks for the lower text anchor (0.57).
  bool lowAnchor = false;
  // Reference length of the perspective check of the glyph.
  float referenceLength = 0.0f;
  bool perspectiveFlag = false;
};

// The glyph arrays of one placement: world offsets from the label origin,
// screen points (x, y, depth) and angles in degrees, forward and in the
// reversed glyph order.
struct LineGlyphPlacement {
  std::vector<vitrel::Vector3f> worldOffsets;
  std::vector<vitrel::Vector3f> worldOffsetsReversed;
  std::vector<vitrel::Vector3f> screenPoints;
  std::vector<vitrel::Vector3f> screenPointsReversed;
  std::vector<float> angles;
  std::vector<float> anglesReversed;
  bool hasReversedScreenPoints = false;

  void Allocate(int32_t n);
  void Free();
  void CopyFrom(const LineGlyphPlacement& other);
};

// The oriented screen box of one glyph: four corners (x, y, 0).
struct LineGlyphBox {
  vitrel::Vector3f corners[4];
};

// The shaped run of one glyph: its character laid out by the label glyph
// engine at the measuring size (kLabelPreloadFontSize), with its font key,
// advance, width and height there.
struct LineGlyphRun {
  uint32_t fontKey = 0;
  glyph::GlyphCharacter character;
  float advance = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  // The laid-out glyph (valid when laidOut).
  glyph::TextLayoutGlyph glyph;
  bool laidOut = false;
};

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

class LineLabelItem : public TextLabelItem {
 public:
  // Wall-clock milliseconds; tests inject one.
  using Clock = std::function<int64_t()>;

  explicit LineLabelItem(Clock clock = nullptr);
  ~LineLabelItem() override;

  // --- creation (the application's label binder)
  // Null for a null text or one that converts to no UTF-16 unit; the text
  // is kept to at most 128 units.
  static vitrel::SmartPtr<LineLabelItem> CreateFromText(const char* utf8, int32_t type);
  // Whether a road name of `text` (terminated UTF-16) is laid out by its
  // glyphs' own metrics: a text of ideographs only takes one font size per
  // glyph along its line; any other (Latin, Hebrew, digits among
  // ideographs) its glyphs' advances, or narrow glyphs would stand a font
  // size apart. False for null.
  static bool NeedsGlyphMetrics(const uint16_t* text);
  // Null unless the style's font size is above 0.
  static vitrel::SmartPtr<LineLabelItem> CreateFromStyle(vitrel::Framework* framework,
                                                         const veld::LineLabelLevelStyle& style, bool flag,
                                                         int32_t level, int32_t type, float value);
  static vitrel::SmartPtr<LineLabelItem> CreateFromTextAndStyle(vitrel::Framework* framework, const char* utf8,
                                                                const veld::LineLabelLevelStyle& style, bool flag,
                                                                int32_t level, int32_t type, float value);
  // Takes a level style: font size, colours, border width (times engine
  // float parameter 10), font weight (engine bool parameter 311) and the
  // identity text. Font size and border width are style units, taken at the
  // view's pixel ratio (PixelRatio).
  void ApplyLevelStyle(vitrel::Framework* framework, const veld::LineLabelLevelStyle& style, float fontSize,
                       float spacingPercent);
  // Pixels per style unit: the view's density (float state
  // kFloatStateDensity), 1 without a view or a density.
  static float PixelRatio(vitrel::Framework* framework);
  // The text scale: the text's scale, and its scaled size = min(255,
  // trunc(font size x scale x 0.5)), the text marked changed when that size
  // changes (the flag is not used). The font size itself stays.
  void ApplyTextScale(bool flag, float scale);

  // --- anchors
  void SetAnchorSet(const veld::RoadLabelAnchorSetRef& set);
  const veld::RoadLabelAnchorSetRef& GetAnchorSet() const { return anchorSet_; }
  // True without an anchor set or when its bounds miss `rect`.
  bool IsAnchorSetOutside(const vitrel::Rectd& rect) const override;
  // The group that holds the current anchor; null without one.
  const veld::RoadLabelAnchorGroup* GetAnchorGroup() const;
  // The anchor of a global index; null when there is none.
  const veld::RoadLabelAnchor* AnchorOf(int32_t global, int32_t* group = nullptr) const;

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
  int32_t GetCollisionState() const { return collisionState_; }
  uint16_t GetStyleValue1() const override { return styleValue1_; }
  uint16_t GetStyleValue2() const override { return styleValue2_; }
  void SetStyleValue1(uint16_t v) { styleValue1_ = v; }
  void SetStyleValue2(uint16_t v) { styleValue2_ = v; }
  void StartFade();
  // One alpha step towards `alphaEnd` over `durationMs`; the item fades
  // itself (true).
  bool AnimationChangeLabelAlpha(float durationMs, float alphaEnd) override;
  bool IsGlyphRunsBuilt() const override { return glyphRunsBuilt_; }
  void SetSourcePair(int32_t a, int32_t b, const veld::LineLabelStyleResolver& resolver);
  bool GetSourcePair(int32_t out[4]) const;
  bool HasStyle() const override { return static_cast<bool>(styleSet_) && levelStyle_ != nullptr; }
  int32_t UsesFirstCandidate() const override { return firstCandidate_ ? 1 : 0; }
  bool HasStyleRecord() const override { return static_cast<bool>(styleSet_); }
  uint16_t GetPriorityChecked(bool check, int32_t level, int32_t layerValue, float zoom) const override;
  int32_t GetLayerValue() const override { return layerValue_; }
  void SetLayerValue(uint16_t v) { layerValue_ = v; }
  bool HasAnchorsFor(int32_t level) const override;
  // The display window the binder gives a road name (a new item has none
  // and shows at no level until it is set).
  void SetMinDisplayLevel(float level) { SetMinZoom(level); }
  void SetMaxDisplayLevel(float level) { SetMaxZoom(level); }
  void SetLayoutState(int32_t state) override;
  vitrel::Rectd GetBounds() const override;
  bool IsFadingOut() const override;
  // While the label cross-fades to another anchor its layout passes own
  // the alpha: the label layout does not step it.
  bool IsFadeFrozen() const override { return switchingAnchors_; }
  void ResetFadeOut() override;
  void SetFadeDuration(int32_t ms) override { fadeDurationMs_ = ms < 0 ? 0u : static_cast<uint32_t>(ms); }
  uint8_t GetFirstSuppression() const override { return firstSuppression_ ? 1 : 0; }
  uint8_t GetSecondSuppression() const override { return secondSuppression_ ? 1 : 0; }
  void UpdateStyle(const veld::LabelStyleContext& context) override;
  void RefreshStyle(const veld::LabelStyleContext& context) { UpdateStyle(context); }
  void CollectGlyphRuns(GlyphPreloadBatch* batch) override;
  void CopyFrom(const TextLabelItem* other) override;
  void SetText(const uint16_t* textA, const uint16_t* textB) override;
  bool HitTestLine(vitrel::Framework* framework, float x, float y, float radius) override;
  // The laid-out glyphs of the current placement (the reserved-area tests
  // of the POI filter set), whether the label shows an anchor, and the
  // style's font size.
  void GetFilterGlyphs(std::vector<veld::LabelFilterGlyph>* out) const override;
  bool HasCurrentAnchor() const override { return currentAnchor_ >= 0; }
  uint8_t GetStyleFontSize() const override { return GetFontSize(); }

  // --- layout
  bool Layout(vitrel::Framework* framework);
  bool LayoutWithAlpha(vitrel::LayoutParameter* lp, float alphaFactor) override;
  // The candidate boxes of every candidate anchor, best first (collision
  // thread); false when none has boxes.
  bool CollectCandidateBoxes(const vitrel::Camera* camera, std::vector<veld::LabelCandidatePoint>* points) override;
  bool CollectCandidateBoxes(vitrel::Framework* framework, const vitrel::Camera* camera,
                             std::vector<veld::LineCandidateBoxes>* out);
  bool CheckGlyphScale(vitrel::Framework* framework1, vitrel::Framework* framework2, veld::LineGlyphRecord* record,
                       int32_t index, float* scale);
  virtual bool CanLayout(vitrel::Framework* framework) {
    (void)framework;
    return true;
  }

  // --- the text label's abstract places
  void SetFirstSmallValue(uint16_t v) override { styleValue1_ = v; }
  uint16_t GetFirstSmallValue() const override { return styleValue1_; }
  void SetSecondSmallValue(uint16_t v) override { styleValue2_ = v; }
  uint16_t GetSecondSmallValue() const override { return styleValue2_; }
  bool IsCurrentEntryBound() const override { return false; }
  void SetStyleKeys(uint32_t keyA, uint32_t keyB, maco::LabelStyleProvider* provider) override;
  bool GetStyleKeys(uint32_t* keyA, uint32_t* keyB, int32_t* styleIndex) const override;
  bool IsStyleReady() override { return HasStyle(); }
  bool StyleHidesCard() const override { return false; }
  uint16_t GetBoundValueIf(bool check, int32_t level) const override;
  uint16_t GetBoundEntryValue() const override { return priority_; }
  void SetBoundEntryValue(uint16_t v) override { priority_ = v; }

  // --- glyph arrays
  // Allocates every per-glyph array for `n` glyphs (the records with the
  // label's border width and normal weight; advances only for type
  // 0x800000); false for n < 1.
  bool AllocateGlyphArrays(int32_t n);
  void FreeGlyphArrays();
  int32_t GlyphCount() const { return glyphCount_; }
  bool GlyphArraysAllocated() const { return glyphArraysAllocated_; }
  // The text laid out whole in the label glyph engine (bidi-resolved and
  // shaped on one line: right-to-left runs in their visual order, letters
  // in their joined forms, clusters whole), once per text: the number of
  // its glyphs, which the label's glyphs are from the left along the
  // line; 0 without an engine (the glyphs are then the text's units).
  size_t LayOutVisualGlyphs();
  size_t VisualGlyphCount() const;
  // The character of visual glyph `i` (the empty character out of range).
  glyph::GlyphCharacter VisualCharacter(size_t i) const;
  // The language of the name (a BCP 47 tag, empty when unknown): the
  // direction of a name without a strong character.
  void SetLanguage(const std::string& language);
  const std::string& GetLanguage() const { return language_; }

  // --- style and fields the placement and style code read and write
  std::recursive_mutex& Mutex() { return mutex_; }
  vitrel::Framework* GetFramework() const { return framework_; }
  void SetFramework(vitrel::Framework* framework) { framework_ = framework; }
  void SetStyleSet(const veld::LineLabelStyleSetRef& set) { styleSet_ = set; }
  const veld::LineLabelStyleSetRef& GetStyleSet() const { return styleSet_; }
  void SetLevelStyles(const veld::LineLabelLevelStyle* level, const veld::LineLabelLevelStyle* next) {
    levelStyle_ = level;
    nextLevelStyle_ = next;
  }
  const veld::LineLabelLevelStyle* GetLevelStyle() const { return levelStyle_; }
  const veld::LineLabelLevelStyle* GetNextLevelStyle() const { return nextLevelStyle_; }
  void DropStyles();
  void SetLayoutScale(float scale);
  float GetLayoutScale() const { return layoutScale_; }
  int32_t GetCurrentAnchor() const { return currentAnchor_; }
  int32_t GetPreviousAnchor() const { return previousAnchor_; }
  bool IsSwitchingAnchors() const { return switchingAnchors_; }
  float GetAnchorSwitchOffset() const { return anchorSwitchOffset_; }
  const std::vector<int32_t>& GetCandidates() const { return candidates_; }
  bool IsCandidate(int32_t anchor) const { return candidateSet_.count(anchor) != 0; }
  bool IsLayoutValid() const { return layoutValid_; }
  bool IsFadeOutFlag() const { return fadeOut_; }
  float GetFadeAlphaBegin() const { return fadeAlphaBegin_; }
  int64_t GetFadeStartMs() const { return fadeStartMs_; }
  uint32_t GetFadeDurationMs() const { return fadeDurationMs_; }
  // The needs-layout word is the base's layout state (1: the collision
  // mediator registers the label's candidates again).
  int32_t GetNeedsLayout() const { return layout_state; }
  void SetNeedsLayout(int32_t word) { layout_state = word; }
  const vitrel::Vector3f& GetCentreGlyphPosition() const { return centreGlyph_; }
  int32_t GetLastPlacedAnchor() const { return lastPlacedAnchor_; }
  // The origin of every glyph offset (world units).
  double OriginX() const { return world_x; }
  double OriginY() const { return world_y; }
  void SetOrigin(double x, double y);
  bool IsMountain() const { return mountain_; }
  void SetMountain(bool flag) {
    mountain_ = flag;
    ForgetKeys();
    cachedKey_ = 0;
  }
  bool IsFocus() const { return focus_; }
  void SetFocus(bool flag) { focus_ = flag; }
  bool HasPerGlyphMetrics() const { return perGlyphMetrics_; }
  void SetPerGlyphMetrics(bool flag) { perGlyphMetrics_ = flag; }
  void SetFirstCandidate(bool flag) { firstCandidate_ = flag; }
  void SetMountainHitTest(bool flag) { mountainHitTest_ = flag; }
  bool GetMountainHitTest() const { return mountainHitTest_; }
  void SetSecondSuppression(bool flag) { secondSuppression_ = flag; }
  void SetFirstSuppression(bool flag) { firstSuppression_ = flag; }
  void SetSkipDrawing(bool flag) { skipDrawing_ = flag; }
  bool GetSkipDrawing() const { return skipDrawing_; }
  float GetBorderWidth() const { return borderWidth_; }
  void SetBorderWidth(float width) { borderWidth_ = width; }
  const std::u16string& GetIdentityText() const { return identityText_; }
  // The glyph information the map core stored with the label's text (its
  // own bytes, kept as given); empty: the glyphs are shaped from the text.
  void SetTextGlyphInfo(std::vector<uint8_t> info) { textGlyphInfo_ = std::move(info); }
  const std::vector<uint8_t>& GetTextGlyphInfo() const { return textGlyphInfo_; }
  // Whether the text is laid out along the line (its name came with
  // position data, or the view prefers the extra names).
  void SetTextAlongLine(bool flag) { textAlongLine_ = flag; }
  bool IsTextAlongLine() const { return textAlongLine_; }
  uint32_t GetFillColor() const { return fillColor_; }
  uint32_t GetBorderColor() const { return borderColor_; }
  int32_t GetStyleLevel() const { return styleLevel_; }
  void SetStyleLevel(int32_t level) { styleLevel_ = level; }
  int32_t GetResolvedStyleId() const { return resolvedStyleId_; }
  const std::vector<int32_t>& GetAuxList() const { return auxList_; }
  void SetAuxList(std::vector<int32_t> list) { auxList_ = std::move(list); }
  uint16_t GetPriority() const { return priority_; }
  void SetPriority(uint16_t p) { priority_ = p; }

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
  // The reading direction a label with per-glyph metrics was last given
  // (near the vertical it is kept).
  bool hasReading = false;
  bool readFlipped = false;
  float placementAlpha = 1.0f;
  // Per-glyph arrays (GlyphCount entries once allocated).
  std::vector<vitrel::Vector2f> glyphOffsets;
  std::vector<vitrel::Vector2f> glyphOffsetsReversed;
  std::vector<veld::LineGlyphRecord> glyphRecords;
  veld::LineGlyphPlacement currentSet;
  veld::LineGlyphPlacement candidateSet;
  std::vector<uint8_t> glyphAdvances;
  std::vector<veld::LineGlyphBox> glyphBoxes;
  std::vector<vitrel::Vector2f> glyphBoxSizes;
  // The across offset each glyph box was moved by, in box order.
  std::vector<float> glyphBoxAcross;
  // Box i shows glyph n - 1 - i (a flipped label placed in the reversed
  // order of its per-glyph metrics); else glyph i.
  bool glyphBoxesReversed = false;
  std::vector<veld::LineGlyphRun> glyphRuns;

 private:
  // One layout pass in `mode`; true when it placed (and drew) the label.
  bool LayoutPass(vitrel::LayoutParameter* lp, float alphaFactor, veld::LineLayoutMode mode);
  void BuildGlyphRuns();
  void SortCandidates(vitrel::Camera* camera, int32_t level);
  int64_t Now() const;
  void DrawGlyphs(vitrel::LayoutParameter* lp, vitrel::Framework* framework, float alpha);
  // Whether the label scene's operation hides the label behind a reserved
  // area of the host; false without the operation.
  bool IsExternallyFiltered(vitrel::Framework* framework);
  bool AnchorIsOnScreen(vitrel::Camera* camera, const veld::RoadLabelAnchor& anchor, const int32_t rect[4],
                        float horizon, double cameraX) const;

  // Hooks into the placement along lines and the line label styles
  // (line_label_item_place.cpp).
  bool CheckLayoutHook(vitrel::Framework* framework, vitrel::Camera* camera);
  bool PlaceAnchorHook(vitrel::Framework* framework, vitrel::Camera* camera, const veld::RoadLabelAnchor* anchor,
                       bool toCurrent);
  void ComputeGlyphAnglesHook(bool currentSet);
  bool RespaceHook(vitrel::Framework* framework, vitrel::Camera* camera);
  void BuildGlyphBoxesHook(vitrel::Framework* framework, vitrel::Camera* camera);
  bool BuildCandidateBoxesHook(vitrel::Framework* framework, vitrel::Camera* camera,
                               const veld::RoadLabelAnchor* anchor, std::vector<veld::LabelCandidatePoint>* boxes,
                               bool toCurrent);
  bool HitTestHook(vitrel::Framework* framework, float x, float y);
  bool CheckGlyphScaleHook(vitrel::Framework* framework1, vitrel::Framework* framework2, veld::LineGlyphRecord* record,
                           int32_t index, float* scale);
  void UpdateStyleHook(const veld::LabelStyleContext& context);

  Clock clock_;
  // Recursive: a layout pass holds it while the label scene's external
  // filter reads the placed glyphs (GetFilterGlyphs) of the same label.
  mutable std::recursive_mutex mutex_;
  vitrel::Framework* framework_ = nullptr;
  veld::RoadLabelAnchorSetRef anchorSet_;
  veld::LineLabelStyleSetRef styleSet_;
  const veld::LineLabelLevelStyle* levelStyle_ = nullptr;
  const veld::LineLabelLevelStyle* nextLevelStyle_ = nullptr;

  struct RankedCandidate {
    int32_t index;
    bool current;
    int32_t level;
    int32_t score;
    double distance;
  };
  std::vector<RankedCandidate> ranked_;
  veld::LineLabelGlyphDraw draw_;
  std::vector<int32_t> candidates_;
  std::unordered_set<int32_t> candidateSet_;
  vitrel::Vector3f centreGlyph_;
  bool glyphRunsBuilt_ = false;
  // The text's glyphs laid out whole, in visual order from the left, each
  // with its x from its own pen origin; built once per text.
  std::vector<glyph::TextLayoutGlyph> visualGlyphs_;
  bool visualGlyphsBuilt_ = false;
  std::string language_;
  bool glyphArraysAllocated_ = false;
  bool mountainHitTest_ = false;
  bool focus_ = false;
  bool layoutValid_ = false;
  bool secondSuppression_ = false;
  bool firstSuppression_ = false;
  bool mountain_ = false;
  bool firstCandidate_ = false;
  bool perGlyphMetrics_ = false;
  bool fadeOut_ = false;
  bool skipDrawing_ = false;
  float layoutScale_ = 1.0f;
  int32_t glyphCount_ = 0;
  int32_t collisionState_ = veld::kLineCollisionUndecided;
  int32_t currentAnchor_ = veld::kLineNoAnchor;
  int32_t lastPlacedAnchor_ = veld::kLineNoAnchor;
  float anchorSwitchOffset_ = veld::kLineAnchorSwitchMs;
  uint16_t styleValue1_ = veld::kLabelNoMinLevel;
  uint16_t styleValue2_ = veld::kLabelNoMaxLevel;
  int32_t styleLevel_ = 0;
  uint16_t priority_ = veld::kLineLabelDefaultPriority;
  uint16_t layerValue_ = 0;
  int32_t sourcePair_[4] = {0, 0, 0, 0};
  int32_t resolvedStyleId_ = veld::kLineLabelNoStyleId;
  std::vector<int32_t> auxList_;
  int32_t anchorGroupIndex_ = -1;
  int32_t previousAnchor_ = veld::kLineNoAnchor;
  bool switchingAnchors_ = false;
  uint32_t lastCandidateFrame_ = 0;
  bool candidatesSelected_ = false;
  float fadeAlphaBegin_ = 0.0f;
  uint32_t fadeDurationMs_ = 0;
  int64_t fadeStartMs_ = 0;
  uint64_t cachedKey_ = 0;
  float borderWidth_ = 0.0f;
  uint32_t fillColor_ = 0;
  uint32_t borderColor_ = 0;
  std::u16string identityText_;
  std::vector<uint8_t> textGlyphInfo_;
  bool textAlongLine_ = false;
};

using LineLabelItemRef = vitrel::SmartPtr<LineLabelItem>;

}  // namespace veld
