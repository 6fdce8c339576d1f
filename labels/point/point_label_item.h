// The label of one point on the map: a POI name, an icon with text, a card,
// or a label of the 3rd label set with its depth-information lines.
//
// The item keeps the label's position, text, keys and style binding and
// decides when to lay out; the card that draws icon and text belongs to the
// MapLabelComponent every point label owns, together with its card record
// (LabelCardInfo). Per frame the labels manager, the collision mediator and
// the collision pass drive the item in this order: IsCulled,
// collision().Prepare, collision().FetchCardResult with the collision
// rectangles, and Layout of the shown labels, which lays the card out and
// draws it (screen().RenderCard) through the view's card text renderer
// (PointLabelServices::cardText).
//
// The item owns its parts: the collision side (PointLabelCollision), the
// card on the screen (PointCardScreen), the card's names (PointCardNames),
// the placement beyond the world position (PointLabelPlacement), the POI
// identity (PointPoiIdentity), the exposure tracking (PointLabelExposure)
// and the glyph runs waiting for preload (PointGlyphRunQueue); labels are
// made by PointLabelFactory.
//
// Threads: the view's logic thread, except the two channels that cross
// threads: the card results (pushed by card builds on the pool, fetched by
// the collision pass) and the pending glyph runs under the queue's mutex.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "labels/card_info/label_card_info.h"
#include "labels/component/map_label_component.h"
#include "labels/point/point_card_names.h"
#include "labels/point/point_card_screen.h"
#include "labels/point/point_glyph_runs.h"
#include "labels/point/point_label_collision.h"
#include "labels/point/point_label_exposure.h"
#include "labels/point/point_label_placement.h"
#include "labels/point/point_poi_identity.h"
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
class PointLabelFactory;

// Band below the top edge in which labels of tilted views are culled
// (-5000: none).
float GetLabelTopCullHeight(vitrel::Framework* framework);
// The view's horizon line (ComputeLabelHorizonLine) for cards.
float LabelHorizonLine(vitrel::Framework* framework);

// The view's projection of geographic positions: longitude and latitude
// (degrees) with a height in metres to world x, y and height.
class LonLatProjector {
 public:
  virtual ~LonLatProjector() = default;
  // False when the position cannot be projected.
  virtual bool Project(double lon, double lat, double heightMetres, vitrel::Vector3d* world) const = 0;
};

// Level of the world point a screen card placed by longitude and latitude
// takes as its anchor.
inline constexpr int kLonLatAnchorLevel = 20;
// Base state of a card that is never tested for occlusion.
inline constexpr int32_t kPointLabelAlwaysVisibleBaseState = 5;

// Label type whose occlusion test uses the item's own height.
inline constexpr uint32_t kPointLabelOwnHeightType = 0x10040;
// Label type that is never hideable.
inline constexpr uint32_t kPointLabelUnhideableType = 0x40004;
// Most UTF-16 units of a label text set from UTF-8.
inline constexpr int32_t kPointLabelMaxTextUnits = 63;

class PointLabelItem : public TextLabelItem {
 public:
  // The animation clock and card player of the component (null: the
  // engine's); tests inject them.
  PointLabelItem(veld::MapLabelAnimation::Clock clock = nullptr,
                 veld::CardAnimationPlayerFactory playerFactory = nullptr);
  ~PointLabelItem() override;

  // --- text and position
  // The label text from `displayText` (or `text`), at most 63 units, '^'
  // removed; the card name from `text` and `suffix`.
  void SetUtf8Text(const char* text, const char* suffix, bool keepWhole, const char* displayText);
  void SetText(const uint16_t* textA, const uint16_t* textB) override;
  void SetWorldPosition(double x, double y, float z);
  // The position from longitude and latitude (lonLat[0], lonLat[1]) through
  // the view's projector: world x, y and height of the item and of its
  // card; a screen card (card mode 4) also takes the level-20 world point
  // as its anchor override. False (nothing changed) when the projector
  // cannot project the point.
  bool SetPositionFromLonLat(const double lonLat[2], const veld::LonLatProjector& projector, double heightMetres);
  void SetStyleProviderTag(const maco::LabelStyleProvider* provider);
  void SetCardXml(vitrel::Framework* framework, const std::string& xml);

  // --- frame operations
  using veld::BaseLabelItem::Layout;
  // Lays the card out when the zoom window and the occlusion state allow,
  // and then draws it into `param` (screen().RenderCard); true when it was
  // laid out.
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
  // The label collision mediator refreshes a point label's collision side
  // before it fills the items: this frame's card geometry, without focus.
  void RefreshCollisionState(vitrel::Framework* framework) override { collision_.Prepare(framework, false); }
  // The collision shapes of the newest card result (collision thread): one
  // shape per card rectangle, the first the main one, each anchored at its
  // box's centre. False without a result.
  bool GetCollisionShapes(vitrel::Framework* framework, std::vector<veld::LabelCollisionShape>* shapes) override;
  // The style's collision value times the card scale.
  float GetCollisionValue() const override { return collision_style.collisionValue * cardScale; }
  // Main key and sub key: the style keys.
  void GetKeys(veld::LabelKeyRecord* keys) const override;
  std::string GetPoiName() const override { return label_name; }
  // A tap may pick a point label where its laid-out card is drawn: its hit
  // rectangle is the card's screen rectangle (none while the card has no
  // layout, or without a framework to project with).
  bool AllowsPicking() const override { return true; }
  void GetHitRectangles(vitrel::Framework* framework, std::vector<veld::LabelHitRect>* out) override;

  // --- card state and display
  void ApplyCardState(vitrel::Framework* framework, const veld::CardUpdateInfo& update);
  int32_t SetDisplayState(int32_t state, int32_t a, int32_t b) override;
  void SetDisplayModeRaw(int32_t mode);
  void SetMinZoom(float z) override;
  void SetMaxZoom(float z) override;
  // The card's display mode (the label frame's state-change callback hears
  // of every change of it), and the record fields of exposure records:
  // the subtype and the two style keys (no identifier texts, no extension).
  int32_t GetStyleDisplayState() const override { return component_->modes().displayMode; }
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
  void SetDirty(uint32_t level) override;
  void SetFadeDuration(int32_t ms) override { component_->fadeDurationMs = ms < 0 ? 0 : static_cast<uint32_t>(ms); }
  void SetKeepSizes(bool flag) override;
  void SetStyleVariant(uint16_t value) override;
  bool IsHideable(int32_t pass) const override;
  void CopyFrom(const TextLabelItem* other) override;
  // Sets the card's name-bearing record: position from its floats, and the
  // least text length the label accepts.
  void SetSourceRecord(float x, float y, float heightValue, uint8_t minTextLength);

  // --- parts (owned by the item)
  veld::MapLabelComponent* component() const { return component_.get(); }
  veld::LabelCardInfo* cardInfo() const { return cardInfo_.get(); }
  veld::PointLabelCollision& collision() { return collision_; }
  veld::PointCardScreen& screen() { return screen_; }
  veld::PointCardNames& names() { return names_; }
  veld::PointLabelPlacement& placement() { return placement_; }
  veld::PointPoiIdentity& poi() { return poi_; }
  veld::PointLabelExposure& exposure() { return exposure_; }
  veld::PointGlyphRunQueue& glyphRuns() { return glyphRuns_; }

  std::string creatorTag;
  // The feature's rotation or scale value and the metric code of its label,
  // as the map core gives them.
  float rotationOrScale = 0.0f;
  std::string metricCode;
  float ownHeight = 0.0f;
  uint8_t hold = 0;
  uint8_t depthInfoShown = 0;
  // The value a depth-information label is made with (0 for other labels).
  int32_t depthInfoValue = 0;
  // The card size the map core asked for (pixels; 0: the card's own).
  float cardWidth = 0.0f;
  float cardHeight = 0.0f;
  uint8_t multiNameMode = 0;
  uint8_t visible = 1;
  float cardScale = 1.0f;

 private:
  // The factory's icon copy takes the label's fields with a shallow copy of
  // its component.
  friend class PointLabelFactory;

  // CopyFrom with a deep or shallow copy of the component.
  void CopyPointFields(const TextLabelItem* other, bool deep);

  std::unique_ptr<veld::LabelCardInfo> cardInfo_;
  std::unique_ptr<veld::MapLabelComponent> component_;
  veld::PointLabelExposure exposure_;
  veld::PointPoiIdentity poi_{*this};
  veld::PointLabelPlacement placement_{*this};
  veld::PointCardNames names_{*this};
  veld::PointLabelCollision collision_{*this};
  veld::PointGlyphRunQueue glyphRuns_;
  veld::PointCardScreen screen_{*this};
  maco::LabelStyleProvider* provider_ = nullptr;
};

}  // namespace veld
