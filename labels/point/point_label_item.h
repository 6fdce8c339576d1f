// The label of one point on the map: a POI name, an icon with text, a card,
// or a label of the 3rd label set with its depth-information lines.
//
// The item keeps the label's position, text, keys and style binding and
// decides when to lay out; the card that draws icon and text belongs to the
// MapLabelComponent every point label owns, together with its card record
// (LabelCardInfo). Per frame the labels manager, the collision mediator and
// the collision pass drive the item in this order: IsCulled,
// PrepareCollision, FetchCardResult with the collision rectangles, and
// Layout of the shown labels, which lays the card out and draws it
// (RenderCard) through the view's card text renderer
// (PointLabelServices::cardText).
//
// Threads: the view's logic thread, except the two channels that cross
// threads: the card results (pushed by card builds on the pool, fetched by
// the collision pass) and the pending glyph runs under glyphMutex.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "labels/card/card_name_layout.h"
#include "labels/card_info/label_card_info.h"
#include "labels/component/map_label_component.h"
#include "labels/keys/point_label_depth_info.h"
#include "labels/point/label_exposure.h"
#include "labels/point/point_card_results.h"
#include "labels/point/point_label_frame.h"
#include "labels/text/text_label_item.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class Camera;
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace maco {
class LabelStyleProvider;
}

namespace veld {
class PoiLayoutCache;

// A group of card text runs whose glyphs are preloaded in one font.
struct PointGlyphRunGroup {
  uint32_t fontKey = 0;
  std::vector<CardTextRun> runs;
};
using PointGlyphRuns = std::vector<PointGlyphRunGroup>;

// Band below the top edge in which labels of tilted views are culled
// (-5000: none).
float GetLabelTopCullHeight(vitrel::Framework* framework);

// The view's projection of geographic positions: longitude and latitude
// (degrees) with a height in metres to world x, y and height.
class LonLatProjector {
 public:
  virtual ~LonLatProjector() = default;
  // False when the position cannot be projected.
  virtual bool Project(double lon, double lat, double heightMetres, vitrel::Vector3d* world) const = 0;
};

// The icon copy of a label: its component kind, zoom window and base
// state; a source of component kind 9 hands its icon URL under
// kIconCopyUrlKey.
inline constexpr uint32_t kLabelKindIconCopy = 1;
inline constexpr uint32_t kLabelKindIconUrl = 9;
inline constexpr int32_t kIconCopyMinZoom = 3;
inline constexpr int32_t kIconCopyMaxZoom = 20;
inline constexpr int32_t kIconCopyBaseState = 5;
inline constexpr const char* kIconCopyUrlKey = "icons_10000";
// Level of the world point a screen card placed by longitude and latitude
// takes as its anchor.
inline constexpr int kLonLatAnchorLevel = 20;
// Sub-card names: the prefix, and the template key of a sub-card's name
// ("${sub_card" n ".0.name}").
inline constexpr const char* kSubCardPrefix = "sub_card";
inline constexpr const char* kSubCardKeyHead = "${sub_card";
inline constexpr const char* kSubCardKeyTail = ".0.name}";
inline constexpr const char* kSubCardAttributeValue = "0";

// Label type whose occlusion test uses the item's own height.
inline constexpr uint32_t kPointLabelOwnHeightType = 0x10040;
// Label type that is never hideable.
inline constexpr uint32_t kPointLabelUnhideableType = 0x40004;
// Label types of indoor labels, and their subclass range.
inline constexpr uint32_t kPointLabelIndoorTypeA = 0x200001;
inline constexpr uint32_t kPointLabelIndoorTypeB = 0x10400;
inline constexpr uint32_t kIndoorSubclassFirst = 90000;
inline constexpr uint32_t kIndoorSubclassLast = 99999;
// A level that leaves the item without a style (its creator styles it).
inline constexpr int32_t kPointLabelUnstyledLevel = -1;
// Metres of height to world units (2^28 / 40,075,016.686).
inline constexpr double kPointLabelWorldUnitsPerMetre = 6.698324;
// Most UTF-16 units of a label text set from UTF-8.
inline constexpr int32_t kPointLabelMaxTextUnits = 63;

class PointLabelItem : public TextLabelItem {
 public:
  // The animation clock and card player of the component (null: the
  // engine's); tests inject them.
  PointLabelItem(veld::MapLabelAnimation::Clock clock = nullptr,
                 veld::CardAnimationPlayerFactory playerFactory = nullptr);
  ~PointLabelItem() override;

  // --- creation
  // Null when Init fails.
  static vitrel::SmartPtr<PointLabelItem> Create(vitrel::Framework* framework, maco::LabelStyleProvider* provider,
                                                 uint32_t keyA, uint32_t keyB, uint32_t subType, uint32_t labelType,
                                                 int32_t baseState, const int16_t* extra, uint16_t styleVariant,
                                                 int32_t level, int32_t fallbackKeyA, int32_t fallbackKeyB);
  static bool Init(PointLabelItem* item, maco::LabelStyleProvider* provider, uint32_t keyA, uint32_t keyB,
                   uint32_t subType, int32_t baseState, uint16_t styleVariant, int32_t level, int32_t fallbackKeyA,
                   int32_t fallbackKeyB);
  // A label of the 3rd label set from its name and depth entries; null for
  // a level outside 1..20, keys that are not both positive, a failed
  // creation or no per-level style of the target state.
  static vitrel::SmartPtr<PointLabelItem> Create3rdLabel(vitrel::Framework* framework,
                                                         maco::LabelStyleProvider* provider,
                                                         const std::vector<veld::PointLabelDepthInfo>& items,
                                                         int32_t baseState, int32_t level);
  // A label of joined names; null for an empty list.
  static vitrel::SmartPtr<PointLabelItem> CreateFromNameList(maco::LabelStyleProvider* provider, uint32_t keyA,
                                                             uint32_t keyB, const std::vector<std::string>& names,
                                                             int32_t baseState, uint32_t subType);
  static vitrel::SmartPtr<PointLabelItem> CloneFrom(const PointLabelItem* other);
  // For a label whose card shows only its icon: a copy carrying the icon
  // (shallow component copy, own anchor, component kind 1, zoom 3..20,
  // card keys reset to base state 5) in an icon request of the view's POI
  // layout cache. False when the label has no icon or the view has no
  // cache.
  bool CreateIconCopy(vitrel::Framework* framework);

  // --- text and position
  // The label text from `displayText` (or `text`), at most 63 units, '^'
  // removed; the card name from `text` and `suffix`.
  void SetUtf8Text(const char* text, const char* suffix, bool keepWhole, const char* displayText);
  void SetText(const uint16_t* textA, const uint16_t* textB) override;
  // The card name from one or two text lines (the second appended when view
  // state 339 is set); a non-empty name becomes the label's text. False
  // when no name was built.
  //
  // Placeholder: the view configuration's alternative names and the
  // map-wide Chinese-breaks setting are not offered to labels yet; no
  // alternative name is found and Chinese names break at their lines'
  // boundaries only.
  bool ComposeNameFromCard(vitrel::Framework* framework, const std::vector<veld::CardTextLine>& lines,
                           const std::vector<std::string>& languages, int32_t nameIndex, bool multiNameEnabled);
  void SetIconBounds(float minX, float minY, float maxX, float maxY);
  void SetWorldPosition(double x, double y, float z);
  // The position from longitude and latitude (lonLat[0], lonLat[1]) through
  // the view's projector: world x, y and height of the item and of its
  // card; a screen card (card mode 4) also takes the level-20 world point
  // as its anchor override. False (nothing changed) when the projector
  // cannot project the point.
  bool SetPositionFromLonLat(const double lonLat[2], const veld::LonLatProjector& projector, double heightMetres);
  void SetStyleProviderTag(const maco::LabelStyleProvider* provider);
  void SetCardXml(vitrel::Framework* framework, const std::string& xml);
  void CopyExposureFrom(const PointLabelItem* other);

  // --- frame operations
  using veld::BaseLabelItem::Layout;
  // Lays the card out when the zoom window and the occlusion state allow,
  // and then draws it into `param` (RenderCard); true when it was laid out.
  virtual bool Layout(vitrel::LayoutParameter* param);
  // The label scene draws a point label as its Layout does.
  bool LayoutWithAlpha(vitrel::LayoutParameter* lp, float nodeAlpha) override {
    (void)nodeAlpha;
    return Layout(lp);
  }
  // True removes the label from this frame: its anchor is not on
  // `screenRect` (left, top, right, bottom pixels) or, unless its card is
  // fixed, lies within `topBand` pixels of the top. Screen cards are never
  // culled.
  bool IsCulled(vitrel::Framework* framework, vitrel::Camera* camera, const float* screenRect, float topBand) override;
  void CollectGlyphRuns(GlyphPreloadBatch* batch) override;
  // Collects this frame's collision geometry, posting a card build when
  // there is none yet and no build of the label is in flight.
  void PrepareCollision(vitrel::Framework* framework, bool focus);
  // The label collision mediator refreshes a point label's collision side
  // before it fills the items: this frame's card geometry, without focus.
  void RefreshCollisionState(vitrel::Framework* framework) override { PrepareCollision(framework, false); }
  // The newest card result: false on an empty queue (out-vectors
  // untouched) or when the result failed.
  bool FetchCardResult(vitrel::Framework* framework, std::vector<veld::CardCollisionRect>* outRects,
                       std::vector<veld::CardCollisionPoint>* outPoints);
  bool CollectCollisionRects(vitrel::Framework* framework, std::vector<veld::CardCollisionRect>* rects, bool focus,
                             bool keepTarget);
  // The collision shapes of the newest card result (collision thread): one
  // shape per card rectangle, the first the main one, each anchored at its
  // box's centre. False without a result.
  bool GetCollisionShapes(vitrel::Framework* framework, std::vector<veld::LabelCollisionShape>* shapes) override;
  // The style's collision value times the card scale.
  float GetCollisionValue() const override { return collision_style.collisionValue * cardScale; }
  // Main key and sub key: the style keys.
  void GetKeys(veld::LabelKeyRecord* keys) const override;
  std::string GetPoiName() const override { return label_name; }
  bool CollectDefaultCollisionRects(vitrel::Framework* framework, std::vector<veld::CardCollisionRect>* rects,
                                    bool keepTarget);
  // Draws the current card into the layout parameter's queues with the
  // view's card text renderer (the card forgets a renderer the view no
  // longer offers); false when there is no card or nothing was drawn.
  bool RenderCard(vitrel::Framework* framework, vitrel::LayoutParameter* renderList);
  bool GetCardScreenRect(vitrel::Framework* framework, int32_t rect[4]);
  // A tap may pick a point label where its laid-out card is drawn: its hit
  // rectangle is the card's screen rectangle (none while the card has no
  // layout, or without a framework to project with).
  bool AllowsPicking() const override { return true; }
  void GetHitRectangles(vitrel::Framework* framework, std::vector<veld::LabelHitRect>* out) override;
  void GetTextExtent(vitrel::Framework* framework, int32_t* width, int32_t* height);
  // The point of the screen where a world point is drawn.
  std::function<vitrel::Vector3f(const vitrel::Vector3d&)> GetScreenProjector(vitrel::Framework* framework) const;
  // The layout position: world x, y and `height`, or the 3-D override when
  // 3-D positions are in use.
  vitrel::Vector3d LayoutPosition(double height) const;

  // --- card state and display
  void ApplyCardState(vitrel::Framework* framework, const veld::CardUpdateInfo& update);
  int32_t SetDisplayState(int32_t state, int32_t a, int32_t b) override;
  void SetDisplayModeRaw(int32_t mode);
  int32_t GetComponentMode() const;
  void RefreshCard(vitrel::Framework* framework);
  void SetMinZoom(float z) override;
  void SetMaxZoom(float z) override;
  void SetStateCallback(std::function<void(int32_t oldMode, int32_t newMode)> callback);
  // The card's display mode (the label frame's state-change callback hears
  // of every change of it), and the record fields of exposure records:
  // the subtype and the two style keys (no identifier texts, no extension).
  int32_t GetStyleDisplayState() const override { return GetComponentMode(); }
  bool GetRecordInfo(veld::LabelRecordInfo* out) const override;

  // --- the text label's abstract places
  void SetLabelType(uint32_t type) override;
  uint64_t GetLabelKey() override;
  void GetAnchor(int32_t* x, int32_t* y) const override;
  void SetFirstSmallValue(uint16_t v) override { cardInfo_->smallValueA = v; }
  uint16_t GetFirstSmallValue() const override { return cardInfo_->smallValueA; }
  void SetSecondSmallValue(uint16_t v) override { cardInfo_->smallValueB = v; }
  uint16_t GetSecondSmallValue() const override { return cardInfo_->smallValueB; }
  bool IsCurrentEntryBound() const override { return component_->IsCurrentEntryBound(); }
  void SetStyleKeys(uint32_t keyA, uint32_t keyB, maco::LabelStyleProvider* provider) override;
  bool GetStyleKeys(uint32_t* keyA, uint32_t* keyB, int32_t* styleIndex) const override;
  bool IsStyleReady() override { return component_->IsStyleReady(); }
  bool StyleHidesCard() const override { return cardInfo_->ownAnchor != 0; }
  bool HasStyle() const override { return static_cast<bool>(cardInfo_->styleHolder); }
  void SetVisibleRequested(bool flag) override;
  uint16_t GetBoundValueIf(bool check, int32_t level) const override;
  uint16_t GetBoundEntryValue() const override { return cardInfo_->boundEntryValue; }
  void SetBoundEntryValue(uint16_t v) override { cardInfo_->boundEntryValue = v; }
  bool AcceptsTextLength(size_t n) const;
  uint32_t GetDirtyLevel() const { return component_->dirtyLevel; }
  void SetDirty(uint32_t level) override;
  float GetCardScale() const { return component_->lastLayoutScale * cardScale; }
  bool IsCardAnimating() const { return component_->animation().IsAnimating(); }
  void ResetCardAnimation();
  void SetFadeDuration(int32_t ms) override { component_->fadeDurationMs = ms < 0 ? 0 : static_cast<uint32_t>(ms); }
  void SetKeepSizes(bool flag) override;
  void SetStyleVariant(uint16_t value) override;
  void AppendTypeText(std::string* out) const;
  bool IsHideable(int32_t pass) const override;
  bool IsIndoorLabel() const;
  void CopyFrom(const TextLabelItem* other) override;
  // The POI key (computed once).
  uint64_t GetPoiKey();
  int64_t GetExtraValue() const { return extraValue; }
  // The label's id string at its anchor and height (see MakeIdString).
  char16_t* GetIdString(char16_t* out, int32_t capacityBytes, int32_t type, const char16_t* text) const;
  const vitrel::Vector3d* GetPosition3D() const { return &position3d; }
  // Sets the card's name-bearing record: position from its floats, and the
  // least text length the label accepts.
  void SetSourceRecord(float x, float y, float heightValue, uint8_t minTextLength);

  // --- sub-cards (only when the card info lists sub-cards)
  // Appends a sub-card record built from `lines` and `languages`, gives the
  // card the attribute "sub_card<n>" and binds "${sub_card<n>.0.name}" to
  // its name; false when the card info lists no sub-cards or no name was
  // built.
  bool AddSubCard(vitrel::Framework* framework, const std::vector<veld::CardTextLine>& lines,
                  const std::vector<std::string>& languages);
  void ClearSubCards();

  // --- forwards to the card
  void QueueDisplayUpdate(int32_t a, int32_t b, bool flag) { component_->commands().QueueDisplayUpdate(a, b, flag); }
  void QueueContentUpdate(const std::string& key, bool flag) { component_->commands().QueueContentUpdate(key, flag); }
  void SetFixedState(bool selected, bool hold) { component_->SetFixedState(selected, hold); }
  void SetForceBaseState(bool flag) { component_->SetForceBaseState(flag); }
  // Hit test of the card, occluded cards answering as such.
  bool IsOccludedHitTest(vitrel::Framework* framework, int32_t* out, float x, float y, float radius) {
    return component_->hits().HitTestCard(framework, occlusion_.state == veld::kOcclusionHidden, out, x, y, radius);
  }
  veld::PointStateDetail GetCurrentKey() const { return component_->modes().currentKey; }
  int32_t ReadTargetState() const { return component_->modes().targetKey.readState(false); }
  bool HasExposureBeenReported() const { return exposure_.tracker && exposure_.tracker->reported != 0; }
  uint32_t GetExposureFrame() const { return exposure_.tracker ? exposure_.tracker->frame : 0; }
  void SetExposureFrame(uint32_t frame) {
    if (exposure_.tracker) exposure_.tracker->frame = frame;
  }
  // The card's name; false when it is empty.
  bool GetCardName(std::string* out) const;
  void SetPosition3D(double x, double y, double heightMetres);

  // --- parts
  veld::MapLabelComponent* component() const { return component_.get(); }
  veld::LabelCardInfo* cardInfo() const { return cardInfo_.get(); }
  veld::PointCardResults& cardResults() { return cardResults_; }
  veld::LabelExposureState& exposure() { return exposure_; }
  const veld::OcclusionDebounce& occlusion() const { return occlusion_; }
  // The pending glyph runs are taken (null when none).
  std::shared_ptr<veld::PointGlyphRuns> TakePendingGlyphRuns();

  // The exposure clock (wall-clock milliseconds; tests inject one).
  static void SetExposureClock(std::function<int64_t()> clock);

  std::string creatorTag;
  // The feature's rotation or scale value and the metric code of its label,
  // as the map core gives them.
  float rotationOrScale = 0.0f;
  std::string metricCode;
  int32_t iconWidth = 0;
  int32_t iconHeight = 0;
  uint32_t classCode = 0;
  uint32_t subclassCode = 0;
  int64_t extraValue = 0;
  float ownHeight = 0.0f;
  uint8_t hold = 0;
  uint8_t depthInfoShown = 0;
  // The value a depth-information label is made with (0 for other labels).
  int32_t depthInfoValue = 0;
  // The card size the map core asked for (pixels; 0: the card's own).
  float cardWidth = 0.0f;
  float cardHeight = 0.0f;
  // World units; zero: none.
  vitrel::Vector3d position3d{0.0, 0.0, 0.0};
  // Offset of the card's anchor (pixels).
  std::unique_ptr<vitrel::Vector2f> anchorOffset;
  uint8_t multiNameMode = 0;
  uint8_t visible = 1;
  std::unique_ptr<int32_t[]> anchorOverride;
  float cardScale = 1.0f;

 private:
  // The occlusion test of tilted views; leaves the state alone when it
  // cannot decide.
  void TestOcclusion(vitrel::LayoutParameter* param);
  vitrel::Vector3f ScreenAnchor(vitrel::Framework* framework, bool* ok) const;
  veld::LabelExposureContext ExposureContext(vitrel::Framework* framework);
  void PublishGlyphRuns(std::vector<veld::CardTextRun>&& runs);
  // CopyFrom with a deep or shallow copy of the component.
  void CopyPointFields(const TextLabelItem* other, bool deep);

  std::unique_ptr<veld::LabelCardInfo> cardInfo_;
  std::unique_ptr<veld::MapLabelComponent> component_;
  veld::LabelExposureState exposure_;
  uint64_t poiKey_ = 0;
  veld::PointCardResults cardResults_;
  std::mutex glyphMutex_;
  std::shared_ptr<veld::PointGlyphRuns> pendingGlyphRuns_;
  veld::OcclusionDebounce occlusion_;
  maco::LabelStyleProvider* provider_ = nullptr;
  // Least text length of the source record; 0: no source record.
  uint8_t sourceMinTextLength_ = 0;
  bool hasSourceRecord_ = false;
};

}  // namespace veld
