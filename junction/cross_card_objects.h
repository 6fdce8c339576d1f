// The junction view's card objects: road-name and exit cards placed next to
// a junction point, and guide boards (a card drawn off-screen and shown on
// four world points). Each card is a map card component drawn into its own
// frame buffer; the card object chooses the anchor corner that keeps the
// card inside the viewport and off the guide line, and hands the finished
// texture to the data service's committer.
//
// Logic thread only (the view's layout pass); no locks.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "junction/cross_geometry_ops.h"
#include "junction/cross_item_renderers.h"
#include "junction/cross_render_objects.h"
#include "junction/vector_cross_types.h"
#include "render/math/math.h"

namespace veld {
class CMapCardComponent;
class MapCardFboContext;
}  // namespace veld

namespace glyph {
class RenderRS;
}

class CrossRoadsMapSvcBase;

// Card data kinds that make an object.
inline constexpr uint8_t kCrossCardKindCard = 1;
inline constexpr uint8_t kCrossCardKindGuideBoard = 4;
// Flag byte: bit 0 avoids the guide line; bits 1-3 view id + 1; bits 4-7
// anchor preset + 1.
inline constexpr uint8_t kCrossCardFlagAvoidOverlap = 1;
inline constexpr int32_t kCrossCardViewShift = 1;
inline constexpr int32_t kCrossCardViewMask = 7;
inline constexpr int32_t kCrossCardPresetShift = 4;
inline constexpr int32_t kCrossCardPresetCount = 9;
// Every view.
inline constexpr int32_t kCrossCardAnyView = -1;
// The view bits of a card shown in the first view only.
inline constexpr uint8_t kCrossCardViewBits = 0x0E;
inline constexpr uint8_t kCrossCardFirstViewBits = 0x02;
// Record type word of card data; label-icon kinds that make label records.
inline constexpr int32_t kCrossCardRecordType = 2;
inline constexpr uint8_t kCrossLabelIconPlain = 2;
inline constexpr uint8_t kCrossLabelIconText = 3;
// A guide board pairs with the point list whose midpoint lies this near.
inline constexpr float kCrossGuideBoardMatch = 0.5f;
// Anchor modes.
inline constexpr uint8_t kCrossAnchorWaiting = 0;
inline constexpr uint8_t kCrossAnchorTrying = 1;
inline constexpr uint8_t kCrossAnchorSettled = 2;
// The card's frame-buffer mode: drawn once more than its draw count.
inline constexpr int32_t kCrossCardRenderMode = 3;
inline constexpr int32_t kCrossCardDrawCount = 1;
inline constexpr float kCrossCardLayoutScale = -1.0f;
// Card scale: viewport height x 0.08 / 56, 0.8 for an empty viewport.
inline constexpr double kCrossCardScaleShare = static_cast<double>(0.08f);
inline constexpr double kCrossCardScaleBase = 56.0;
inline constexpr double kCrossCardEmptyScale = static_cast<double>(0.8f);
// The card rectangle shrinks by these (times the scale) around its anchor.
inline constexpr float kCrossCardInsetNear = 32.0f;
inline constexpr float kCrossCardInsetFar = 16.0f;
inline constexpr float kCrossCardScreenEpsilon = 1e-8f;
inline constexpr double kCrossCardViewportEpsilon = 1e-7;
// The guide board's draw order (after the sky band).
inline constexpr int32_t kCrossOrderGuideBoard = 202017;
// A screen rectangle that holds nothing.
inline constexpr double kCrossEmptyRectEdge = 2147483647.0;

// The anchor of a preset (0..8), false for another.
bool CrossCardPresetAnchor(int32_t preset, vitrel::Vector2f* out);
// Q shrunk by (int)(32 x scale) on the two sides meeting at the anchor's
// corner and (int)(16 x scale) on the others; an anchor that is no corner
// uses corner (0, 1).
CrossRect ShiftRectByCorner(const CrossRect& rect, const vitrel::Vector2f& anchor, float scale);
// The card scale of a viewport rectangle.
double CrossCardScale(const CrossRect& viewport);

// Whether one of the guide-line outlines (local points), through `camera`,
// overlaps the screen rectangle; `scratch` holds the projected points.
bool GuideLineOverlapsRect(vitrel::Camera& camera, const CrossGuideLinePolygons& outlines, const CrossRect& rect,
                           std::vector<vitrel::Vector3f>* scratch);

// The card of one card data at one anchor: a frame-buffer card component
// with the card's position, scale and anchor.
class CZvVectorCrossCardMarker {
 public:
  CZvVectorCrossCardMarker();
  ~CZvVectorCrossCardMarker();
  CZvVectorCrossCardMarker(const CZvVectorCrossCardMarker&) = delete;
  CZvVectorCrossCardMarker& operator=(const CZvVectorCrossCardMarker&) = delete;

  veld::CMapCardComponent& Component() { return *component_; }
  // Hands the finished layout text to the component (frame-buffer mode);
  // the card's images come from `images` (the resource manager's card
  // image source; null: the card has none).
  void SetLayout(const std::string& xml, zrc::IMapTextureCache* images);
  bool HasLayout() const { return hasLayout_; }
  // Lays the card out and draws it into its frame buffer until the buffer
  // holds the final texture; the shared frame-buffer context once it does,
  // else null.
  std::shared_ptr<veld::MapCardFboContext> Render(vitrel::LayoutParameter* layout, glyph::RenderRS* text,
                                                  int32_t engineId);

  double position[3] = {0, 0, 0};
  float scale = 1.0f;
  float anchorX = 0.5f;
  float anchorY = 0.5f;

 private:
  vitrel::SmartPtr<veld::CMapCardComponent> component_;
  bool hasLayout_ = false;
};

// What the data service does with a finished card: its screen rectangle
// (x0, y0, x1, y1) and the drawing of its texture (`width` x `height`).
class CrossCardCommitter {
 public:
  virtual ~CrossCardCommitter() = default;
  virtual bool ScreenRect(const CZvVectorCrossCardMarker& marker, uint32_t width, uint32_t height, CrossRect* out) = 0;
  virtual bool Commit(vitrel::LayoutParameter* layout, const CZvVectorCrossCardMarker& marker,
                      const std::shared_ptr<veld::MapCardFboContext>& texture) = 0;
  // Drops what the drawing kept for the cards (their markers are gone).
  virtual void Release() {}
};

// The template step of a marker: the card data's template with its
// placeholders replaced, the images loaded into `resources`.
bool ParseCardMarkerTemplate(vitrel::RenderSystem* rs, CZvVectorCrossRenderResourceManager* resources,
                             const CrossStyleTable* styles, const CZvVectorCrossCardData& data,
                             const CZvVectorCrossCardMarker& marker, bool alternate, std::string* xml);

// The anchor choice of one card, apart from drawing: which corner it tries,
// which are left and which overlapped the guide line.
class CrossCardAnchorState {
 public:
  CrossCardAnchorState() { Reset(); }
  // Back to unset with all four corners available.
  void Reset();
  // Steps 1 of a frame: with the card's screen point and viewport, whether
  // the card goes on to be drawn (its point held still and an anchor is
  // chosen). `flags` is the card data's flag byte.
  bool Choose(const vitrel::Vector3f& screen, const CrossRect& viewport, uint8_t flags, bool avoidOverlap);
  // Step 2, with the card's shifted rectangle: whether it is drawn.
  // `inside`: the rectangle lies in the viewport; `overlaps`: it overlaps
  // the guide line. Without avoid-overlap, or settled, it is drawn.
  bool Judge(bool avoidOverlap, bool measured, bool inside, bool overlaps);
  // Whether Judge needs a measured rectangle this frame.
  bool NeedsRect(bool avoidOverlap) const { return avoidOverlap && mode_ == kCrossAnchorTrying; }

  uint8_t GetMode() const { return mode_; }
  bool IsAnchorSet() const { return anchorSet_; }
  const vitrel::Vector2f& GetAnchor() const { return anchor_; }
  const std::map<int32_t, vitrel::Vector2f>& GetAvailable() const { return available_; }
  const std::map<int32_t, vitrel::Vector2f>& GetRejected() const { return rejected_; }

 private:
  vitrel::Vector2f anchor_;
  uint8_t mode_ = kCrossAnchorWaiting;
  bool anchorSet_ = false;
  std::map<int32_t, vitrel::Vector2f> available_;
  std::map<int32_t, vitrel::Vector2f> rejected_;
  vitrel::Vector3f lastScreen_;
};

class CZvVectorCrossCardRenderObj : public CZvVectorCrossRenderObj {
 public:
  // `camera` projects the card's point; `committer` draws it; both are the
  // data service's and outlive the object.
  CZvVectorCrossCardRenderObj(CrossRoadsMapSvcBase* camera, CrossCardCommitter* committer);
  ~CZvVectorCrossCardRenderObj() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  // The card's screen rectangle of the frame that last drew it.
  bool HitTest(const CrossRect& rect) override;

  void SetTargetViewId(int32_t id) { targetViewId_ = id; }
  void SetAvoidOverlap(bool avoid) { avoidOverlap_ = avoid; }
  void SetStyles(const CrossStyleTable* styles) { styles_ = styles; }
  void SetText(const CrossCardText& text) { text_ = text; }
  // Anchor reset: the cached markers stay.
  void ResetAnchors();

  const CrossCardAnchorState& GetAnchors() const { return anchors_; }
  size_t GetMarkerCount() const { return markers_.size(); }
  int32_t GetDrawCount() const { return draws_; }

 private:
  bool EnsureMarker(vitrel::LayoutParameter* layout);
  bool CreateMarker(vitrel::LayoutParameter* layout, const vitrel::Vector2f& anchor, bool alternate);
  bool OverlapsGuideLine(const CrossRect& rect);

  CrossRoadsMapSvcBase* camera_;
  CrossCardCommitter* committer_;
  const CrossStyleTable* styles_ = nullptr;
  CrossCardText text_;
  int32_t targetViewId_ = 0;
  CrossCardAnchorState anchors_;
  CZvVectorCrossCardMarker* current_ = nullptr;
  std::map<int32_t, std::unique_ptr<CZvVectorCrossCardMarker>> markers_;
  CrossRect lastViewport_;
  std::vector<vitrel::Vector3f> projected_;
  int32_t draws_ = 0;
  // The screen rectangle of the last drawn frame; none when the last
  // layout did not draw the card.
  bool drawn_ = false;
  CrossRect drawnRect_;
};

class CZvVectorCrossGuideBoardCardRenderObj : public CZvVectorCrossRenderObj {
 public:
  explicit CZvVectorCrossGuideBoardCardRenderObj(CrossRoadsMapSvcBase* camera);
  ~CZvVectorCrossGuideBoardCardRenderObj() override;

  // Nothing while invisible or with fewer than four points; else builds
  // the marker once and shows its texture on the points.
  void Layout(vitrel::LayoutParameter* layout) override;
  // Once its texture was shown; a board with nothing to show (invisible,
  // or fewer than four points) does not hold the frame's completion back.
  bool IsRenderComplete() const override { return m_renderComplete || !visible_ || m_pointList.size() < 4; }
  // The board's four points on screen, once its texture is shown.
  bool HitTest(const CrossRect& rect) override;

  // Top left, top right, bottom left, bottom right of the board (local).
  void SetPointList(const std::vector<vitrel::Vector3f>& points) { m_pointList = points; }
  void SetStyles(const CrossStyleTable* styles) { styles_ = styles; }
  void SetText(const CrossCardText& text) { text_ = text; }
  const std::vector<vitrel::Vector3f>& GetPointList() const { return m_pointList; }
  bool HasMarker() const { return m_cardComponent != nullptr; }

  float m_anchorX = 0.5f;
  float m_anchorY = 0.5f;

 private:
  bool PreRender(vitrel::LayoutParameter* layout);
  void Layout(vitrel::LayoutParameter* layout, CZvVectorCrossCardMarker& marker);

  CrossRoadsMapSvcBase* camera_;
  const CrossStyleTable* styles_ = nullptr;
  CrossCardText text_;
  std::unique_ptr<CZvVectorCrossCardMarker> m_cardComponent;
  std::vector<vitrel::Vector3f> m_pointList;
  bool m_renderComplete = false;
};
