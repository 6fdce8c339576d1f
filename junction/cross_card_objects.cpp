/*
 * Draws the junction view's cards in two ways: upright beside a projected point, or stretched over
 * a board in the world. In both, a marker turns the card data's template into a layout and renders
 * it off-screen, giving a texture only once that drawing is complete, so Layout has to be called
 * frame after frame. The card object puts an anchor choice around this: Choose proposes a corner,
 * the marker for that corner renders, the committer measures it and Judge accepts or rejects it,
 * the next corner waiting for a later frame. The guide board has no such choice and builds its
 * matrix straight from its points.
 */
#include "junction/cross_card_objects.h"

#include <math.h>

#include <algorithm>

#include "junction/cross_log.h"
#include "junction/cross_roads_map_svc_base.h"
#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_component/map_card_component_helper.h"
#include "map_modules/components/card_content/map_card_ext_fbo.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/map_card_component.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace {

// The anchors of the presets, by preset.
constexpr float kPresetAnchors[kCrossCardPresetCount][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f},
                                                            {1.0f, 0.0f}, {0.5f, 0.5f}, {0.5f, 0.0f},
                                                            {0.5f, 1.0f}, {0.0f, 0.5f}, {1.0f, 0.5f}};
// The four corners by their corner key.
constexpr int32_t kCornerKeys[4] = {2, 0, 1, 3};
// Row i belongs to kCornerKeys[i], and these keys have to agree with CornerIndex: (0, 1) is 0, (1,
// 1) is 1, (0, 0) is 2 and (1, 0) is 3.
constexpr float kCornerAnchors[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};

// The tolerance is far below the spacing of floats at usual pixel coordinates, so in practice any
// change counts as movement.
bool ScreenPointMoved(const vitrel::Vector3f& a, const vitrel::Vector3f& b) {
  return fabsf(a.x - b.x) > kCrossCardScreenEpsilon || fabsf(a.y - b.y) > kCrossCardScreenEpsilon ||
         fabsf(a.z - b.z) > kCrossCardScreenEpsilon;
}

bool SameAnchor(const CZvVectorCrossCardMarker& marker, const vitrel::Vector2f& anchor) {
  return fabsf(marker.anchorX - anchor.x) <= kCrossCardScreenEpsilon &&
         fabsf(marker.anchorY - anchor.y) <= kCrossCardScreenEpsilon;
}

// The camera's viewport as a rectangle x0, y0, x1, y1.
CrossRect ViewportRect(const CrossRoadsMapSvcBase& camera) {
  const CrossViewport& v = camera.GetViewport();
  CrossRect r;
  r.x0 = v.x;
  r.y0 = v.y;
  r.x1 = static_cast<double>(v.x) + v.width;
  r.y1 = static_cast<double>(v.y) + v.height;
  return r;
}

// Points on the edge count as inside, with a small tolerance for rounding.
bool Inside(const CrossRect& r, const vitrel::Vector3f& p) {
  return p.x >= r.x0 - kCrossCardViewportEpsilon && p.x <= r.x1 + kCrossCardViewportEpsilon &&
         p.y >= r.y0 - kCrossCardViewportEpsilon && p.y <= r.y1 + kCrossCardViewportEpsilon;
}

}  // namespace

bool CrossCardPresetAnchor(int32_t preset, vitrel::Vector2f* out) {
  // On failure `out` is left untouched. A flag byte without a preset arrives here as -1.
  if (out == nullptr || preset < 0 || preset >= kCrossCardPresetCount) return false;
  *out = vitrel::Vector2f{kPresetAnchors[preset][0], kPresetAnchors[preset][1]};
  return true;
}

CrossRect ShiftRectByCorner(const CrossRect& rect, const vitrel::Vector2f& anchor, float scale) {
  // The insets are cut to whole numbers after scaling: a scale of 1.6 gives a = 25 (from 25.6) and
  // b = 51 (from 51.2). The larger one, b, goes to the two sides that meet at the anchor, so for
  // (1, 1) those are x1 and y1.
  const double a = static_cast<int32_t>(kCrossCardInsetFar * scale);
  const double b = static_cast<int32_t>(kCrossCardInsetNear * scale);
  CrossRect q = rect;
  switch (CornerIndex(0, anchor.x, anchor.y)) {
    case 1:  // (1, 1)
      q.x0 += a, q.y0 += a, q.x1 -= b, q.y1 -= b;
      break;
    case 2:  // (0, 0)
      q.x0 += b, q.y0 += b, q.x1 -= a, q.y1 -= a;
      break;
    case 3:  // (1, 0)
      q.x0 += a, q.y0 += b, q.x1 -= b, q.y1 -= a;
      break;
    default:  // (0, 1) and anchors that are no corner
      q.x0 += b, q.y0 += a, q.x1 -= a, q.y1 -= b;
      break;
  }
  return q;
}

// Only the height sets the scale, but both extents must be positive. A viewport 700 high gives
// about 700 * 0.08 / 56 = 1, and one 1120 high about 1.6.
double CrossCardScale(const CrossRect& viewport) {
  if (viewport.x0 < viewport.x1 && viewport.y0 < viewport.y1)
    return (viewport.y1 - viewport.y0) * kCrossCardScaleShare / kCrossCardScaleBase;
  return kCrossCardEmptyScale;
}

// ---------------------------------------------------------------------------

CZvVectorCrossCardMarker::CZvVectorCrossCardMarker()
    : component_(vitrel::MakeSmart<veld::CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>())) {
  // Render takes its result from the component's frame buffer, so the component is set to draw
  // into one from the start.
  component_->renderBase().setFeatures(veld::kMarkerFeatureFbo);
}

// Defined here, where the component's full type is included; the header only declares it.
CZvVectorCrossCardMarker::~CZvVectorCrossCardMarker() = default;

void CZvVectorCrossCardMarker::SetLayout(const std::string& xml, zrc::IMapTextureCache* images) {
  component_->layouts().resources().setTextureCache(images);
  component_->setRenderMode(kCrossCardRenderMode, kCrossCardDrawCount);
  // The parameters stay empty because ParseCardMarkerTemplate has already replaced the
  // placeholders in the text.
  const std::map<std::string, std::string> params;
  component_->setLayoutXML(xml, params, nullptr, kCrossCardLayoutScale, 0.5f, 0.5f, nullptr);
  // Until this is set, Render returns null.
  hasLayout_ = true;
}

std::shared_ptr<veld::MapCardFboContext> CZvVectorCrossCardMarker::Render(vitrel::LayoutParameter* layout,
                                                                          glyph::RenderRS* text, int32_t engineId) {
  if (layout == nullptr || !hasLayout_) return nullptr;
  if (text != nullptr) component_->setGlyphRenderer(engineId, text);
  // The layout pass runs only while the component asks for drawing; after that, calls reuse the
  // finished buffer.
  if (component_->renderBase().needsDraw()) {
    veld::MapMarkerRenderCtx ctx;
    veld::CMapCardComponentHelper::build(layout->GetFramework(), ctx);
    veld::RunCardLayoutPass(*component_, layout, ctx);
  }
  veld::MapCardExtFbo* fbo = component_->renderBase().fbo();
  const veld::MapCardFboExternal* external = fbo != nullptr ? fbo->external() : nullptr;
  // A partly drawn buffer counts as no texture, so the caller skips the card for this frame and
  // asks again in the next.
  if (external == nullptr || !external->context || !fbo->isDrawComplete()) return nullptr;
  if (external->context->width() == 0 || external->context->height() == 0) return nullptr;
  return external->context;
}

// The marker's anchor goes into the template, so the finished text can differ from corner to
// corner. This is why the card object keeps a marker for each corner key. The avoid-overlap
// setting comes from the data's flag byte here, not from the object's own setting.
bool ParseCardMarkerTemplate(vitrel::RenderSystem* rs, CZvVectorCrossRenderResourceManager* resources,
                             const CrossStyleTable* styles, const CZvVectorCrossCardData& data,
                             const CZvVectorCrossCardMarker& marker, bool alternate, std::string* xml) {
  return ParseCardXmlTemplate(rs, resources, styles, data.xml, data.styleItems,
                              (data.flags & kCrossCardFlagAvoidOverlap) != 0, marker.anchorX, marker.anchorY, alternate,
                              xml);
}

// ---------------------------------------------------------------------------

void CrossCardAnchorState::Reset() {
  mode_ = kCrossAnchorWaiting;
  anchorSet_ = false;
  anchor_ = vitrel::Vector2f{0.0f, 0.0f};
  available_.clear();
  for (int i = 0; i < 4; ++i) available_[kCornerKeys[i]] = vitrel::Vector2f{kCornerAnchors[i][0], kCornerAnchors[i][1]};
  rejected_.clear();
  // The first Choose after a reset compares with the origin, so a card anywhere else waits at
  // least one more frame.
  lastScreen_ = vitrel::Vector3f(0.0f, 0.0f, 0.0f);
}

// Once an anchor is set, moves on to the next corner after a rejection; before that, waits for the
// point to hold still and picks the first anchor. Judge must see the result of each try, since it
// removes the corners this method then steps past.
bool CrossCardAnchorState::Choose(const vitrel::Vector3f& screen, const CrossRect& viewport, uint8_t flags,
                                  bool avoidOverlap) {
  if (anchorSet_) {
    const int32_t k = CornerIndex(0, anchor_.x, anchor_.y);
    // The map is ordered by key, so the lowest remaining corner is next. Starting at (0, 1), key
    // 0, an overlap there leads to key 1, (1, 1), in the following frame.
    if (available_.count(k) == 0 && !available_.empty()) {
      mode_ = kCrossAnchorTrying;
      anchor_ = available_.begin()->second;
    } else if (mode_ == kCrossAnchorWaiting && !rejected_.empty()) {
      // No corner is left, so the card settles for the lowest key that fitted the viewport but
      // overlapped the guide line. If none fitted, the mode stays waiting and, with avoid-overlap
      // on, Judge holds the card back until a reset.
      anchor_ = rejected_.begin()->second;
      mode_ = kCrossAnchorSettled;
    }
    return true;
  }
  // The point must equal that of the previous call, so no anchor is picked while the map is moving
  // under the card.
  if (ScreenPointMoved(screen, lastScreen_)) {
    lastScreen_ = screen;
    return false;
  }
  // The upper four bits hold preset + 1: flags 0x30 give 3 - 1 = 2, the anchor (0, 0), while 0x0F
  // gives -1, no preset.
  const int32_t preset = (flags >> kCrossCardPresetShift) - 1;
  if (!CrossCardPresetAnchor(preset, &anchor_)) {
    const int32_t left = static_cast<int32_t>(viewport.x0);
    const int32_t width = static_cast<int32_t>(viewport.x1 - viewport.x0);
    // Without a preset, the half of the viewport that holds the point decides. For x from 0 to
    // 1080 the middle is 540, so a point at 540 gets (0, 1) and one at 541 gets (1, 1).
    anchor_ = vitrel::Vector2f{screen.x <= static_cast<float>(left + width / 2) ? 0.0f : 1.0f, 1.0f};
  }
  mode_ = kCrossAnchorTrying;
  anchorSet_ = true;
  if (!avoidOverlap) {
    // With no corners left to offer, later calls cannot switch away from the chosen anchor, and
    // the settled mode makes Judge accept it without a measurement.
    available_.clear();
    mode_ = kCrossAnchorSettled;
  }
  return true;
}

bool CrossCardAnchorState::Judge(bool avoidOverlap, bool measured, bool inside, bool overlaps) {
  if (!avoidOverlap || mode_ == kCrossAnchorSettled) return true;
  // Without a measurement the mode stays trying, so the same corner is judged again in a later
  // frame.
  if (mode_ != kCrossAnchorTrying || !measured) return false;
  const int32_t k = CornerIndex(0, anchor_.x, anchor_.y);
  // Waiting is set ahead of the verdict, so both rejections below leave the state from which
  // Choose can fall back.
  mode_ = kCrossAnchorWaiting;
  if (!inside) {
    // A corner outside the viewport is forgotten altogether, whereas an overlapping one is kept as
    // a fallback.
    available_.erase(k);
    return false;
  }
  if (overlaps) {
    rejected_[k] = anchor_;
    available_.erase(k);
    return false;
  }
  mode_ = kCrossAnchorSettled;
  return true;
}

// ---------------------------------------------------------------------------

CZvVectorCrossCardRenderObj::CZvVectorCrossCardRenderObj(CrossRoadsMapSvcBase* camera, CrossCardCommitter* committer)
    : CZvVectorCrossRenderObj(kCrossRenderObjCard), camera_(camera), committer_(committer) {
  ResetAnchors();
}

CZvVectorCrossCardRenderObj::~CZvVectorCrossCardRenderObj() = default;

void CZvVectorCrossCardRenderObj::ResetAnchors() {
  // current_ points into markers_ without owning; clearing it makes EnsureMarker look the marker
  // up again for the newly chosen anchor.
  current_ = nullptr;
  anchors_.Reset();
}

bool CZvVectorCrossCardRenderObj::CreateMarker(vitrel::LayoutParameter* layout, const vitrel::Vector2f& anchor,
                                               bool alternate) {
  if (data_.empty() || !data_.front() || resources_ == nullptr) return false;
  const int32_t k = CornerIndex(0, anchor.x, anchor.y);
  // A corner tried before reuses its marker, and with it the parsed layout and any finished
  // texture.
  if (markers_.count(k) != 0) return true;
  auto marker = std::make_unique<CZvVectorCrossCardMarker>();
  const CZvVectorCrossCardData& data = *data_.front();
  std::copy(data.local, data.local + 3, marker->position);
  marker->anchorX = anchor.x;
  marker->anchorY = anchor.y;
  std::string xml;
  // The marker's anchor is set by now, as the template step reads it. If that step fails, the
  // marker is still stored but has no layout, so its Render returns null.
  if (ParseCardMarkerTemplate(layout->GetRenderSystem(), resources_, styles_, data, *marker, alternate, &xml))
    marker->SetLayout(xml, resources_->GetCardImageProvider());
  markers_[k] = std::move(marker);
  return true;
}

bool CZvVectorCrossCardRenderObj::EnsureMarker(vitrel::LayoutParameter* layout) {
  const vitrel::Vector2f& anchor = anchors_.GetAnchor();
  if (current_ != nullptr && SameAnchor(*current_, anchor)) return true;
  const bool made = CreateMarker(layout, anchor, alternate_);
  // Cleared before the lookup, so that a failed creation does not leave the marker of another
  // corner in use.
  current_ = nullptr;
  if (made) {
    auto it = markers_.find(CornerIndex(0, anchor.x, anchor.y));
    if (it != markers_.end()) current_ = it->second.get();
  }
  return made;
}

// Projects each outline at height 0 and tests it against the rectangle, stopping at the first
// overlap. The caller's scratch vector is cleared and refilled for each outline, which saves an
// allocation each time.
bool GuideLineOverlapsRect(vitrel::Camera& camera, const CrossGuideLinePolygons& outlines, const CrossRect& rect,
                           std::vector<vitrel::Vector3f>* scratch) {
  for (const std::vector<vitrel::Vector3f>& outline : outlines) {
    scratch->clear();
    bool projects = true;
    for (const vitrel::Vector3f& p : outline) {
      vitrel::Vector3f screen;
      // One point that cannot be projected drops its whole outline, because the remaining points
      // would form a different shape.
      if (!camera.LocalToScreen(screen, vitrel::Vector3f(p.x, p.y, 0.0f), true)) {
        projects = false;
        break;
      }
      scratch->push_back(screen);
    }
    if (!projects || scratch->size() < 3) continue;
    const CrossBounds bounds = PolygonBounds(scratch->data(), static_cast<int32_t>(scratch->size()));
    if (PolygonOverlapsRect(rect, scratch->data(), static_cast<int32_t>(scratch->size()), &bounds)) return true;
  }
  return false;
}

bool CZvVectorCrossCardRenderObj::OverlapsGuideLine(const CrossRect& rect) {
  if (guideLinePolygons_ == nullptr) return false;
  return GuideLineOverlapsRect(camera_->GetCamera(), *guideLinePolygons_, rect, &projected_);
}

// Answers from the last Layout call, which clears drawn_ on entry and sets it again only after a
// commit. Rectangles that merely touch count as a hit.
bool CZvVectorCrossCardRenderObj::HitTest(const CrossRect& rect) {
  // A tap of no extent hits the card it lies in.
  return visible_ && drawn_ && rect.x0 <= drawnRect_.x1 && rect.x1 >= drawnRect_.x0 && rect.y0 <= drawnRect_.y1 &&
         rect.y1 >= drawnRect_.y0;
}

void CZvVectorCrossCardRenderObj::Layout(vitrel::LayoutParameter* layout) {
  drawn_ = false;
  if (!visible_ || layout == nullptr || camera_ == nullptr || committer_ == nullptr) return;
  if (targetViewId_ != kCrossCardAnyView && targetViewId_ != viewId_) return;
  vitrel::Vector3f point(0.0f, 0.0f, 0.0f);
  if (!data_.empty() && data_.front()) {
    point = vitrel::Vector3f(static_cast<float>(data_.front()->local[0]), static_cast<float>(data_.front()->local[1]),
                             static_cast<float>(data_.front()->local[2]));
  }
  vitrel::Vector3f screen;
  if (!camera_->GetCamera().LocalToScreen(screen, point, true)) return;
  const CrossRect viewport = ViewportRect(*camera_);
  // Corners were judged against the old viewport, so a change of its rectangle starts the choice
  // over.
  if (RectsDiffer(viewport, lastViewport_)) {
    ResetAnchors();
    lastViewport_ = viewport;
  }
  // Leaving before Choose keeps the anchor state unchanged while the card's point is out of view.
  if (!Inside(viewport, screen)) return;
  const uint8_t flags = data_.empty() || !data_.front() ? 0 : data_.front()->flags;
  if (!anchors_.Choose(screen, viewport, flags, avoidOverlap_)) return;
  if (!EnsureMarker(layout) || current_ == nullptr) return;
  const std::shared_ptr<veld::MapCardFboContext> texture = current_->Render(layout, text_.renderer, text_.engineId);
  // The anchor state is not judged before the texture is ready, so a corner keeps its turn while
  // its card is still being drawn.
  if (!texture) return;
  const float scale = static_cast<float>(CrossCardScale(viewport));
  // Set before ScreenRect and Commit, which both receive the marker.
  current_->scale = scale;
  bool measured = false;
  bool inside = false;
  bool overlaps = false;
  if (anchors_.NeedsRect(avoidOverlap_)) {
    CrossRect q;
    measured = committer_->ScreenRect(*current_, texture->width(), texture->height(), &q);
    if (measured) {
      q = ShiftRectByCorner(q, anchors_.GetAnchor(), scale);
      // The whole inset rectangle has to lie in the viewport. The guide-line test is left out when
      // it does not, since Judge rejects the corner for that alone.
      inside = RectRelation(viewport, q) == kCrossRectContains;
      overlaps = inside && OverlapsGuideLine(q);
    }
  }
  if (!anchors_.Judge(avoidOverlap_, measured, inside, overlaps)) return;
  if (!committer_->Commit(layout, *current_, texture)) return;
  ++draws_;
  // Where it stands for taps until the next layout.
  CrossRect drawn;
  // Taps use the rectangle as measured, without the insets applied while choosing a corner. An
  // empty one leaves the card out of hit tests.
  if (committer_->ScreenRect(*current_, texture->width(), texture->height(), &drawn) && drawn.x0 < drawn.x1 &&
      drawn.y0 < drawn.y1) {
    drawnRect_ = drawn;
    drawn_ = true;
  }
}

// ---------------------------------------------------------------------------

CZvVectorCrossGuideBoardCardRenderObj::CZvVectorCrossGuideBoardCardRenderObj(CrossRoadsMapSvcBase* camera)
    : CZvVectorCrossRenderObj(kCrossRenderObjCard), camera_(camera) {}

CZvVectorCrossGuideBoardCardRenderObj::~CZvVectorCrossGuideBoardCardRenderObj() = default;

bool CZvVectorCrossGuideBoardCardRenderObj::HitTest(const CrossRect& rect) {
  if (!visible_ || !m_renderComplete || camera_ == nullptr || m_pointList.size() < 4) return false;
  // Top left, top right, bottom right, bottom left: the board's outline.
  const vitrel::Vector3f* corners[4] = {&m_pointList[0], &m_pointList[1], &m_pointList[3], &m_pointList[2]};
  vitrel::Vector3f outline[4];
  // The list runs top left, top right, bottom left, bottom right, so its last two entries are
  // swapped above; in list order the outline would cross itself.
  for (int32_t i = 0; i < 4; ++i) {
    if (!camera_->GetCamera().LocalToScreen(outline[i], *corners[i], true)) return false;
  }
  const CrossBounds bounds = PolygonBounds(outline, 4);
  return PolygonOverlapsRect(rect, outline, 4, &bounds);
}

void CZvVectorCrossGuideBoardCardRenderObj::Layout(vitrel::LayoutParameter* layout) {
  if (!visible_ || m_pointList.size() < 4) return;
  // The result can be ignored, because the marker itself is checked next.
  PreRender(layout);
  if (m_cardComponent) Layout(layout, *m_cardComponent);
}

bool CZvVectorCrossGuideBoardCardRenderObj::PreRender(vitrel::LayoutParameter* layout) {
  // The template is parsed once; later frames go on with the same marker.
  if (m_cardComponent) return true;
  if (layout == nullptr || data_.empty() || !data_.front() || resources_ == nullptr) return false;
  const CZvVectorCrossCardData& data = *data_.front();
  CROSS_LOGI(kCrossLogTagService, "[this=%p]new CZvVectorCrossCardMarker xml = %s", static_cast<void*>(this),
             data.xml.c_str());
  m_cardComponent = std::make_unique<CZvVectorCrossCardMarker>();
  m_cardComponent->anchorX = m_anchorX;
  m_cardComponent->anchorY = m_anchorY;
  std::string xml;
  if (ParseCardMarkerTemplate(layout->GetRenderSystem(), resources_, styles_, data, *m_cardComponent, alternate_,
                              &xml)) {
    CROSS_LOGI(kCrossLogTagService, "[this=%p]component.setLayoutXM xml:%s", static_cast<void*>(this), xml.c_str());
    m_cardComponent->SetLayout(xml, resources_->GetCardImageProvider());
  }
  // True means that the marker exists, not that it has a layout.
  return true;
}

void CZvVectorCrossGuideBoardCardRenderObj::Layout(vitrel::LayoutParameter* layout, CZvVectorCrossCardMarker& marker) {
  if (layout == nullptr) {
    CROSS_LOGI(kCrossLogTagService, "[this=%p]CZvVectorCrossGuideBoardCardRenderObj::Layout:NULL == pArg",
               static_cast<void*>(this));
    return;
  }
  const std::shared_ptr<veld::MapCardFboContext> texture = marker.Render(layout, text_.renderer, text_.engineId);
  if (!texture) {
    CROSS_LOGI(kCrossLogTagService, "[this=%p]CZvVectorCrossGuideBoardCardRenderObj::Layout:NULL == fboText",
               static_cast<void*>(this));
    return;
  }
  if (camera_ == nullptr) return;
  // The card's unit square (its top along y = 0) onto the board: x along
  // the top edge, y down to the bottom edge, then through the camera.
  const vitrel::Vector3f& topLeft = m_pointList[0];
  // A card point (u, v) lands on topLeft + u * across + v * down. With corners (10, 20), (14, 20)
  // and (10, 18), across is (4, 0) and down is (0, -2), so (1, 1) lands on (14, 18). The fourth
  // point is not read here.
  const vitrel::Vector3f across = m_pointList[1] - topLeft;
  const vitrel::Vector3f down = m_pointList[2] - topLeft;
  vitrel::Matrix4x4f place = vitrel::Matrix4x4f::Identity();
  place.m[0] = across.x, place.m[1] = across.y, place.m[2] = across.z;
  place.m[4] = down.x, place.m[5] = down.y, place.m[6] = down.z;
  place.m[12] = topLeft.x, place.m[13] = topLeft.y, place.m[14] = topLeft.z;
  vitrel::Matrix4x4f view, projection, viewProjection, matrix;
  std::copy(camera_->GetViewMatrix(), camera_->GetViewMatrix() + 16, view.m);
  std::copy(camera_->GetProjectionMatrix(), camera_->GetProjectionMatrix() + 16, projection.m);
  vitrel::Matrix4x4f::Multiply(viewProjection, view, projection);
  // The card's placement comes first and the camera's view and projection follow, so the result
  // takes unit-square points all the way to clip space.
  vitrel::Matrix4x4f::Multiply(matrix, place, viewProjection);
  const float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  if (!veld::QueueCardFboQuadIn(layout, texture, rect, matrix.m, 1.0f)) return;
  // Set only after the quad was queued, and kept from then on; HitTest and IsRenderComplete both
  // read it.
  m_renderComplete = true;
}
