/*
 * Measures, draws and places one placemark label, which can hold an icon, a set of cards and a
 * text. refreshResources supplies textures and card builds, updateBounds stores the label's extent
 * in m_width and m_height, and fillCollisionShapes offers shapes with candidate anchors to
 * collision. applyCollisionRecord brings the outcome back as a display mode, a text anchor or a
 * chosen card, which layout and layoutText then use. For texts and icons updateBounds has to run
 * before the fill, which reads the stored size. Within one collision item the main label is filled
 * first, since the other labels read item.main and may change it.
 */
#include "scene/placemark/smart_map_label_item.h"

#include <math.h>

#include <algorithm>

#include "qtk/geo_converter.h"
#include "render/system/technique.h"
#include "scene/placemark/placemark_log.h"

namespace smartmap {

namespace {

// Sizes up to this count as zero before a division. It also decides whether a rotation or offset
// is worth applying and whether an anchor equals 0.5.
constexpr double kTiny = 1e-8;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kScreenMarginPerDensity = 120.0;
// Divisor for the view's density: at density 3 icon sizes and text offsets keep their value, at
// 1.5 they are halved.
constexpr double kDensityBase = 3.0;
// Largest int32_t, as a double, so that an extent can be clamped before it is cast.
constexpr double kScreenLimit = 2147483647.0;

// One unset coordinate is enough to make the whole pair count as unset.
bool Unset(double x, double y) { return veld::IsUnsetAnchorValue(x) || veld::IsUnsetAnchorValue(y); }

}  // namespace

// Anchors are fractions of a box, counted from its top left corner, and may lie outside 0 to 1,
// which puts the box wholly beside the point. The pixel gap to the main shape's edge is divided by
// the text's size, so a text of almost no width or height is refused. On false, x and y are left
// untouched.
bool CZvSmartMapIconLabelItem::TextAnchorFor(int32_t direction, double w, double h, double ownX, double ownY, double ax,
                                             double ay, double W, double H, double ox, double oy, double& x,
                                             double& y) {
  if (direction > 9 || fabs(w) <= kTiny || fabs(h) <= kTiny) return false;
  switch (direction) {
    case veld::kDirectionAbove:
      x = 0.5 - ((0.5 - ax) * W - ox) / w;
      // The added 1 puts the text's bottom edge on the main shape's top edge. With ay 0.5, H 40, h
      // 20 and no offset, y is 20 / 20 + 1 = 2: the text's top lies 40 pixels above the point and
      // its bottom 20 above, where the main shape begins.
      y = (H * ay - oy) / h + 1;
      break;
    case veld::kDirectionRight:
      x = (W * (1 - ax) - ox) / w;
      y = 0.5 - ((0.5 - ay) * H - oy) / h;
      break;
    case veld::kDirectionBelow:
      x = 0.5 - ((0.5 - ax) * W - ox) / w;
      // No 1 is added here, as it is the text's top edge that meets the main shape's bottom. With
      // ay 0.5, H 40, h 20 and no offset, y is -1, so the text starts 20 pixels below the point.
      y = (H * (ay - 1) - oy) / h;
      break;
    case veld::kDirectionLeft:
      x = (W * ax - ox) / w + 1;
      y = 0.5 - ((0.5 - ay) * H - oy) / h;
      break;
    default:
      // Directions without a side of their own keep the anchor the candidate already had.
      x = ownX;
      y = ownY;
      break;
  }
  return true;
}

// The data pointer is kept but not owned, so the data must outlive the item or at least its last
// use. The position is copied once here; later moves have to come through setPosition.
CZvSmartMapIconLabelItem::CZvSmartMapIconLabelItem(int32_t kind, veld::PointData* data)
    : m_itemId(vitrel::NextUniqueId()), m_kind(kind), m_data(data) {
  // The other kinds stay in kDisplayInitial, in which layout draws no icon until
  // applyCollisionRecord or setDisplayMode changes the mode.
  if (kind == kKindCard) m_displayMode = kDisplayShown;
  if (data != nullptr) setPosition(data->position.x, data->position.y, data->position.z);
}

CZvSmartMapIconLabelItem::~CZvSmartMapIconLabelItem() = default;

void CZvSmartMapIconLabelItem::setPosition(double lon, double lat, double height) {
  m_position[0] = lon;
  m_position[1] = lat;
  m_position[2] = height;
}

// Projects the full world position, without taking off view.origin. Without a camera it returns
// false and leaves out unwritten.
bool CZvSmartMapIconLabelItem::screenPoint(const veld::PointViewState& view, double out[2]) const {
  if (!view.hasCamera()) return false;
  double world[3];
  veld::LonLatToPixel20WithHeight(m_position[0], m_position[1], m_position[2], world[0], world[1], world[2]);
  return view.project(world, out);
}

void CZvSmartMapIconLabelItem::localPoint(const veld::PointViewState& view, double out[3]) const {
  veld::LonLatToPixel20WithHeight(m_position[0], m_position[1], m_position[2], out[0], out[1], out[2]);
  // The origin is taken off in double and only the small remainder is narrowed to float. Narrowing
  // first would lose detail: floats near 200,000,000 are 16 apart.
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(out[i] - view.origin[i]);
}

// Falls back to 1, meaning no change of size, when the view has no foreshortening function or the
// point can't be projected.
float CZvSmartMapIconLabelItem::perspective(const veld::PointViewState& view) const {
  double screen[2];
  if (!view.foreshortening || !screenPoint(view, screen)) return 1.0f;
  return view.foreshortening(screen[0], screen[1]);
}

// The animated m_scale is not part of this factor. layout multiplies it in for the icon, while
// getIconRect and getIconFixedRect do not, so an animation leaves those rectangles unchanged.
double CZvSmartMapIconLabelItem::displayScale(const veld::PointViewState& view) const {
  if (!m_icon) return 1.0;
  return m_icon->zoomScale(static_cast<int32_t>(view.zoom)) * m_icon->iconValue() * view.density / kDensityBase;
}

bool CZvSmartMapIconLabelItem::isVisible(const veld::PointViewState& view) const {
  if (m_data == nullptr || !view.hasCamera()) return false;
  // The fraction is dropped, so a label with maximum zoom 18 is still visible at 18.9 and goes at
  // 19.
  const int32_t zoom = static_cast<int32_t>(view.zoom);
  if (zoom < m_data->getMinZoom() || zoom > m_data->getMaxZoom()) return false;
  // Truncated to whole pixels: density 2.75 gives a margin of 330 on each side of the viewport.
  const double margin = static_cast<int32_t>(kScreenMarginPerDensity * view.density);
  double screen[2];
  if (!screenPoint(view, screen)) return false;
  return screen[0] >= -margin && screen[0] <= view.viewportWidth + margin && screen[1] >= -margin &&
         screen[1] <= view.viewportHeight + margin;
}

void CZvSmartMapIconLabelItem::layout(vitrel::LayoutParameter* layout, const veld::PointViewState& view) {
  // The icon needs the shown mode, valid data and a ready texture. The cards further down depend
  // on valid data only, not on m_displayMode.
  if (m_displayMode == kDisplayShown && m_icon && dataValid() && m_icon->shown() && m_icon->texture() &&
      m_icon->texture()->isReady()) {
    veld::IconRenderRequest request;
    double local[3];
    localPoint(view, local);
    // Anchor point and pivot are the same point, so the icon turns about its geographic position.
    for (int i = 0; i < 3; ++i) request.anchorPoint[i] = request.pivot[i] = local[i];
    if (Unset(m_icon->anchorX(), m_icon->anchorY())) {
      request.anchorMode = veld::kIconAnchorCentre;
    } else {
      request.anchorMode = veld::kIconAnchorCustom;
      request.customAnchor[0] = static_cast<float>(m_icon->anchorX());
      request.customAnchor[1] = static_cast<float>(m_icon->anchorY());
    }
    double size = displayScale(view) * m_scale;
    if (!m_icon->noPerspective()) size *= perspective(view);
    request.width = static_cast<float>(m_icon->textureWidth() * size);
    request.height = static_cast<float>(m_icon->textureHeight() * size);
    if (fabs(m_rotation) > kTiny) {
      request.rotationMode = veld::kIconRotationRotated;
      request.rotation = static_cast<float>(m_rotation);
    }
    request.mapAngle = view.mapAngle;
    request.pitch = view.pitch;
    request.alpha = static_cast<float>(m_alpha);
    request.texture = m_icon->texture();
    veld::IconElement::draw(view.icons, request);
  }
  // Scale, position and density are handed over on each call before the cards are laid out, so
  // they follow animation and setPosition without further notice.
  if (m_cards && dataValid()) {
    m_cards->setScale(static_cast<float>(m_scale));
    m_cards->setPosition(m_position[0], m_position[1], m_position[2]);
    m_cards->setScreenDensity(view.density);
    m_cards->layout(layout);
    // Only ever raised here, so a change seen in one frame survives later frames without one,
    // until fillCollisionShapes clears it.
    if (m_cards->measureChanged()) m_cardChanged = true;
  }
}

// Appends at most one request. The text's own shown flag decides, and m_displayMode is not
// consulted.
void CZvSmartMapIconLabelItem::layoutText(std::vector<veld::PlacemarkTextRequest>& requests,
                                          const veld::PointViewState& view) {
  if (!m_text || !m_text->shown) return;
  double screen[2];
  if (!screenPoint(view, screen)) return;
  const float p = perspective(view);
  veld::PlacemarkTextRequest request;
  request.offset[0] = m_text->offset[0] * p * view.density / kDensityBase;
  request.offset[1] = m_text->offset[1] * p * view.density / kDensityBase;
  if (Unset(m_text->anchor[0], m_text->anchor[1])) {
    request.anchorMode = veld::kIconAnchorCentre;
  } else {
    request.anchorMode = veld::kIconAnchorCustom;
    request.anchor[0] = m_text->anchor[0];
    request.anchor[1] = m_text->anchor[1];
  }
  request.width = m_text->width * p;
  request.height = m_text->height * p;
  request.fontSize = static_cast<float>(m_text->fontSize) * m_text->density * p;
  request.fillColor = m_text->textColor;
  request.borderColor = m_text->borderColor;
  request.borderWidth = m_text->borderWidth * m_text->density * p;
  double shift = 0.0;
  const int32_t d = m_text->direction;
  // The shift moves the text left by the room it leaves in its box. With a box of 120 and a text
  // of 100 it is 10 for centre, above and below, 20 for left, and 0 for other directions.
  if (d == veld::kDirectionCentre || d == veld::kDirectionAbove || d == veld::kDirectionBelow) {
    shift = (m_text->boxWidth - m_text->width) / 2;
  } else if (d == veld::kDirectionLeft) {
    shift = m_text->boxWidth - m_text->width;
  }
  request.screen[0] = screen[0] - shift;
  request.screen[1] = screen[1];
  request.text = m_text->text;
  requests.push_back(request);
}

// Second half of a direction change: applyCollisionRecord sets alignmentPending, and this call
// turns it into an alignment once. Further calls do nothing until the flag is set again.
void CZvSmartMapIconLabelItem::applyTextAlignment() {
  if (!m_text || !m_text->alignmentPending) return;
  m_text->alignmentPending = false;
  // The direction table is read only for values up to 8; larger ones take alignment 0.
  m_text->alignment = m_text->direction > 8 ? 0 : veld::DirectionAnchorOf(m_text->direction).alignment;
}

// The display mode is set for each record, whatever its shape kind. After that, shape kind 0
// updates the text and shape kind 1 passes the choice to the cards; a record whose direction is
// kDirectionNone changes no text.
void CZvSmartMapIconLabelItem::applyCollisionRecord(const veld::PlacemarkCollisionRecord& record,
                                                    const veld::PlacemarkCollisionRecord& placement) {
  m_displayMode = record.direction != veld::kDirectionNone ? kDisplayShown : kDisplayHidden;
  if (record.shapeKind == 0 && record.direction != veld::kDirectionNone && m_text) {
    TextLabelElement& text = *m_text;
    const int32_t direction = record.direction;
    // An unchanged direction is skipped to spare a new alignment, except for a free direction,
    // whose anchor may have moved, and for a text that has no width yet.
    if (direction == veld::kDirectionFree || direction != text.direction || text.width <= 0.0f) {
      if (!record.shapes.empty() && !placement.shapes.empty()) {
        const veld::PlacemarkCandidate& own = record.shapes.front();
        const veld::PlacemarkCandidate& main = placement.shapes.front();
        double x = 0.0, y = 0.0;
        // Uses the sizes stored in the records, that is, those collision worked with, and not the
        // item's present size. If either record has no shapes, or nothing is computed, the old
        // anchor stays while the direction below is still updated.
        if (TextAnchorFor(direction, own.width, own.height, own.anchor.x, own.anchor.y, main.anchor.x, main.anchor.y,
                          main.width, main.height, text.offset[0], text.offset[1], x, y)) {
          text.anchor[0] = x;
          text.anchor[1] = y;
        }
      }
      if (direction == veld::kDirectionFree) {
        // A free direction names no side, so the side is derived from the anchor just stored. If
        // it matches the present one and the text has a width, the alignment still holds and the
        // method returns early.
        const int32_t own = veld::AnchorToDirection(text.anchor[0], text.anchor[1]);
        if (own != text.direction) {
          text.direction = own;
        } else if (text.width > 0.0f) {
          return;
        }
      } else {
        text.direction = direction;
      }
      text.alignmentPending = true;
    }
  } else if (record.shapeKind == 1 && m_cards) {
    m_cards->selectByCollision(veld::CardContainer::CollisionChoice{record.value, record.direction, record.valid});
  }
}

// The request's anchor is relative to view.origin, so the origin is added back before projecting.
// The rectangle is only expanded, never reset, so callers must reset it first. It stays untouched
// when the projection fails.
bool CZvSmartMapIconLabelItem::projectQuad(const veld::PointViewState& view, const veld::IconRenderRequest& request,
                                           double screenTurn, veld::PlacemarkRect& rect) {
  vitrel::Vector3f corners[4];
  float uv[4][2];
  veld::IconElement::placeQuad(request, corners, uv);
  // The quad's corners lie at pixel offsets from its anchor (up on the map
  // is up on the screen), as the quad is drawn: the anchor is projected,
  // the offsets are kept, whatever the zoom.
  const double anchor[3] = {request.anchorPoint[0] + view.origin[0], request.anchorPoint[1] + view.origin[1],
                            request.anchorPoint[2] + view.origin[2]};
  double at[2];
  if (!view.project(anchor, at)) return false;
  // Map offsets (y up) to screen offsets (y down), turned as the quad is
  // drawn.
  const double turn = -screenTurn * kRadiansPerDegree;
  const double tc = cos(turn);
  const double ts = sin(turn);
  for (const vitrel::Vector3f& c : corners) {
    const double dx = c.x - request.anchorPoint[0];
    const double dy = c.y - request.anchorPoint[1];
    // With screenTurn 90 the cosine is 0 and the sine -1, so a corner 10 pixels right of the
    // anchor lands 10 pixels below it: a clockwise turn on the screen.
    rect.expand(at[0] + tc * dx - ts * dy, at[1] - (ts * dx + tc * dy));
  }
  return true;
}

// Rebuilds the request layout would draw, but without m_scale and without asking for the display
// mode or a ready texture. An icon that collision has not accepted yet can thus be measured.
bool CZvSmartMapIconLabelItem::getIconRect(const veld::PointViewState& view, veld::PlacemarkRect& rect) const {
  rect.reset();
  if (!view.hasCamera() || !m_icon || !dataValid()) return false;
  // Without a texture size there is no extent. False lets updateBounds go on to the cards or the
  // text.
  if (m_icon->textureWidth() == 0 || m_icon->textureHeight() == 0) return false;
  veld::IconRenderRequest request;
  double local[3];
  localPoint(view, local);
  for (int i = 0; i < 3; ++i) request.anchorPoint[i] = request.pivot[i] = local[i];
  // Turned as it is drawn: by its own rotation, then with the map.
  request.rotationMode = veld::kIconRotationNone;
  if (fabs(m_rotation) > kTiny) {
    request.rotationMode = veld::kIconRotationRotated;
    request.rotation = static_cast<float>(m_rotation);
  }
  request.mapAngle = view.mapAngle;
  request.pitch = view.pitch;
  if (!Unset(m_icon->anchorX(), m_icon->anchorY())) {
    request.anchorMode = veld::kIconAnchorCustom;
    request.customAnchor[0] = static_cast<float>(m_icon->anchorX());
    request.customAnchor[1] = static_cast<float>(m_icon->anchorY());
  }
  double size = displayScale(view);
  if (!m_icon->noPerspective()) size *= perspective(view);
  request.width = static_cast<float>(m_icon->textureWidth() * size);
  request.height = static_cast<float>(m_icon->textureHeight() * size);
  projectQuad(view, request, view.mapAngle, rect);
  return true;
}

// Needs a text in state kBuilt. Width and height follow the same perspective factor as in
// layoutText.
bool CZvSmartMapIconLabelItem::getTextRect(const veld::PointViewState& view, veld::PlacemarkRect& rect) const {
  rect.reset();
  if (!view.hasCamera() || !m_text || !m_text->shown || !dataValid() || m_text->state != TextLabelElement::kBuilt) {
    return false;
  }
  veld::IconRenderRequest request;
  double local[3];
  localPoint(view, local);
  for (int i = 0; i < 3; ++i) request.anchorPoint[i] = request.pivot[i] = local[i];
  request.rotationMode = veld::kIconRotationNone;
  // A centred text keeps the request's default anchor mode; its stored anchor is not used.
  if (m_text->direction != veld::kDirectionCentre) {
    request.anchorMode = veld::kIconAnchorCustom;
    request.customAnchor[0] = static_cast<float>(m_text->anchor[0]);
    request.customAnchor[1] = static_cast<float>(m_text->anchor[1]);
  }
  const float p = perspective(view);
  request.width = m_text->width * p;
  request.height = m_text->height * p;
  // Texts are drawn upright on the screen.
  projectQuad(view, request, 0.0, rect);
  return true;
}

// Unlike the icon and text versions, this does not reset rect when it returns early, so the
// caller's values remain.
bool CZvSmartMapIconLabelItem::getCardRect(veld::PlacemarkRect& rect) {
  if (!m_cards || !dataValid()) return false;
  return m_cards->getCardRect(rect);
}

// Uses the icon's declared size instead of the texture's, and applies neither perspective nor
// rotation.
bool CZvSmartMapIconLabelItem::getIconFixedRect(const veld::PointViewState& view, veld::PlacemarkRect& rect) const {
  rect.reset();
  if (!view.hasCamera() || !m_icon || !m_icon->fixedSize()) return false;
  double screen[2] = {0.0, 0.0};
  screenPoint(view, screen);
  const double s = displayScale(view);
  const double ax = m_icon->anchorX();
  const double ay = m_icon->anchorY();
  const double iw = static_cast<float>(m_icon->iconWidth());
  const double ih = static_cast<float>(m_icon->iconHeight());
  // With the point at (200, 100), anchor (0.5, 1) and a scaled size of 40 by 60, the rectangle
  // runs from 180 to 220 across and from 40 to 100 down.
  rect.minX = screen[0] - ax * s * iw;
  rect.minY = screen[1] - ay * s * ih;
  rect.maxX = screen[0] + (1 - ax) * s * iw;
  rect.maxY = screen[1] + (1 - ay) * s * ih;
  return true;
}

// The first part that yields a rectangle wins, and its anchor is returned with it. When none does,
// m_width and m_height keep their last values.
bool CZvSmartMapIconLabelItem::updateBounds(const veld::PointViewState& view, veld::PlacemarkRect& rect,
                                            veld::PlacemarkAnchor& anchor) {
  if (m_icon && getIconRect(view, rect)) {
    anchor = veld::PlacemarkAnchor{m_icon->anchorX(), m_icon->anchorY()};
  } else if (m_cards && getCardRect(rect)) {
    float x = 0.0f, y = 0.0f;
    m_cards->currentAnchor(x, y);
    anchor = veld::PlacemarkAnchor{x, y};
  } else if (m_text && getTextRect(view, rect)) {
    anchor = veld::PlacemarkAnchor{m_text->anchor[0], m_text->anchor[1]};
  } else {
    return false;
  }
  // Clamped before the cast, because converting a double outside the int32_t range is undefined.
  // Negative extents become 0 and fractions are cut, so 40.9 is stored as 40.
  m_width = static_cast<int32_t>(std::max(0.0, std::min(kScreenLimit, rect.width())));
  m_height = static_cast<int32_t>(std::max(0.0, std::min(kScreenLimit, rect.height())));
  return true;
}

// This is more than a lookup: it changes which card the container holds as current, and later
// calls to currentAnchor depend on that.
const veld::CardContainer::CardItemRecord* CZvSmartMapIconLabelItem::ChooseCardItem(double x, double y) {
  if (!m_cards) return nullptr;
  m_cards->chooseByAnchor(static_cast<float>(x), static_cast<float>(y));
  const veld::CardContainer::CardItemRecord* record = m_cards->currentRecord();
  if (record == nullptr)
    VELD_LOGI(veld::kPlacemarkSmartTag, "[this=%p]ChooseCardItem Achor[%f, %f] is NULL", static_cast<void*>(this), x,
              y);
  return record;
}

// Safe to repeat: each call asks for the texture again and replaces what the icon holds.
void CZvSmartMapIconLabelItem::refreshResources(const veld::PointViewState& view, veld::LabelImageList* images,
                                                veld::CardFactory* factory) {
  if (m_icon) {
    veld::PlacemarkTexturePtr texture;
    if (images != nullptr) {
      texture = images->getTexture(m_icon->textureName(), veld::MakeImageRequest(m_icon->textureName()), true);
    }
    if (texture && texture->isReady()) {
      m_icon->setTextureSize(texture->width(), texture->height());
      m_icon->setTexture(texture);
    } else {
      // With no image list or an unready texture the icon's texture is dropped, so layout skips
      // the icon until a later call succeeds.
      m_icon->setTexture(nullptr);
    }
  }
  if (m_cards) {
    // Factory and density are set before requestBuilds so that the builds it starts can use them.
    m_cards->setCardFactory(factory);
    m_cards->setScreenDensity(view.density);
    if (m_cards->requestBuilds() && view.refreshLabels) view.refreshLabels();
  }
}

// Needs m_text and an already filled main shape. Adds the text's own placement first, then the
// four sides if the text is free to move.
void CZvSmartMapIconLabelItem::textCandidates(veld::PlacemarkShape& shape, const veld::PlacemarkShape& mainShape,
                                              bool anchorSet) const {
  const double w = m_width;
  const double h = m_height;
  const double ox = m_text->offset[0];
  const double oy = m_text->offset[1];
  const double ax = mainShape.anchor.x;
  const double ay = mainShape.anchor.y;
  const double W = mainShape.width;
  const double H = mainShape.height;
  // Moving the box by the offset means shifting its anchor the other way. With w 100 and ox 10, an
  // anchor of 0.5 becomes 0.4 and the box lies 10 pixels further right. The size checks prevent a
  // division by zero.
  auto applyOffset = [&](veld::PlacemarkAnchor& a) {
    if (w > 0 && fabs(ox) > kTiny) a.x = (w * a.x - ox) / w;
    if (h > 0 && fabs(oy) > kTiny) a.y = (h * a.y - oy) / h;
  };
  veld::PlacemarkAnchor first = shape.anchor;
  applyOffset(first);
  // A text with a set anchor, beside a main shape anchored at its centre, is put below that shape
  // in place of its own anchor. With H 40, h 20 and no offset, y is -1, so the text's top meets
  // the main shape's bottom edge.
  if (!m_text->absoluteAnchor && anchorSet && fabs(ax - 0.5) <= kTiny && fabs(ay - 0.5) <= kTiny && w > 0 && h > 0) {
    first.x = 0.5 - ((0.5 - ax) * W - ox) / w;
    first.y = ((ay - 1) * H - oy) / h;
  }
  const int32_t firstDirection = anchorSet ? veld::kDirectionFree : veld::kDirectionCentre;
  auto add = [&](int32_t direction, const veld::PlacemarkAnchor& anchor) {
    veld::PlacemarkCandidate candidate;
    candidate.direction = direction;
    candidate.mainAnchor = mainShape.anchor;
    candidate.anchor = anchor;
    candidate.width = static_cast<float>(w);
    candidate.height = static_cast<float>(h);
    shape.candidates.push_back(candidate);
  };
  add(firstDirection, first);
  // A set or absolute anchor fixes the place, and a text that may overlap needs no alternatives,
  // so these offer one candidate only.
  if (anchorSet || m_text->absoluteAnchor || m_text->overlap) return;
  for (int32_t direction :
       {veld::kDirectionLeft, veld::kDirectionAbove, veld::kDirectionRight, veld::kDirectionBelow}) {
    if (direction == firstDirection) continue;
    // The table's anchors don't take the main shape's size into account. The final anchor is
    // worked out in applyCollisionRecord, through TextAnchorFor, once a direction has been chosen.
    const veld::DirectionAnchor& table = veld::DirectionAnchorOf(direction);
    veld::PlacemarkAnchor anchor{table.x, table.y};
    applyOffset(anchor);
    add(direction, anchor);
  }
}

// The caller must have checked m_cards. With main set, the first main group that has shapes
// describes item.main; otherwise the first such group that also cascades becomes an additional
// shape. Cascading groups that are not main are added in both cases.
void CZvSmartMapIconLabelItem::fillCardShapes(veld::PlacemarkCollisionItem& item, bool main) {
  std::vector<veld::CardContainer::CardCollisionGroup>& groups = m_cardGroups;
  m_cards->collectCardShapes(groups);
  double world[3];
  veld::LonLatToPixel20WithHeight(m_position[0], m_position[1], m_position[2], world[0], world[1], world[2]);
  auto further = [&](const veld::CardContainer::CardCollisionGroup& group) {
    veld::PlacemarkShape& shape = item.addShape(group.cascadeCollision ? 1 : 0);
    shape.itemId = m_itemId;
    shape.kind = kKindCard;
    shape.cascade = group.cascadeCollision;
    shape.overlap = group.overlap;
    shape.noMapOverlap = !group.mapOverlap;
    for (const veld::CardContainer::CardShape& card : group.shapes) {
      veld::PlacemarkCandidate candidate;
      candidate.direction = card.direction;
      candidate.mainAnchor = card.anchor;
      // For cards this holds the box's top left corner, not a fraction of its size; the card's
      // anchor goes into mainAnchor.
      candidate.anchor = veld::PlacemarkAnchor{card.box.minX, card.box.minY};
      candidate.width = static_cast<float>(card.box.width());
      candidate.height = static_cast<float>(card.box.height());
      shape.candidates.push_back(candidate);
    }
  };
  if (main && !groups.empty()) {
    veld::PlacemarkShape& shape = item.main;
    shape.itemId = m_itemId;
    for (int i = 0; i < 3; ++i) shape.world[i] = world[i];
    shape.enabled = true;
    float x = 0.0f, y = 0.0f;
    m_cards->currentAnchor(x, y);
    // Provisional: it stays only if no main group with shapes is found below, in which case width
    // and height are not set here either.
    shape.anchor = Unset(x, y) ? veld::PlacemarkAnchor{} : veld::PlacemarkAnchor{x, y};
    for (const auto& group : groups) {
      if (!group.main || group.shapes.empty()) continue;
      const veld::CardContainer::CardShape& box = group.shapes.front();
      shape.anchor = box.anchor;
      shape.width = static_cast<float>(box.box.width());
      shape.height = static_cast<float>(box.box.height());
      shape.overlap = group.overlap;
      shape.recordValue = static_cast<float>(group.reserved);
      shape.noMapOverlap = !group.mapOverlap;
      shape.secondOverlap = group.cascadeCollision;
      break;
    }
  } else if (!main) {
    for (const auto& group : groups) {
      if (group.main && group.cascading && !group.shapes.empty()) {
        further(group);
        break;
      }
    }
  }
  for (const auto& group : groups) {
    if (!group.main && group.cascading) further(group);
  }
}

// Cards describe themselves through their groups; texts and icons are described by m_width and
// m_height. Each path ends by remembering the present size, so sizeChangedSinceFill reports false
// until updateBounds stores a different one.
void CZvSmartMapIconLabelItem::fillCollisionShapes(veld::PlacemarkCollisionItem& item, bool main) {
  if (m_kind == kKindCard) {
    if (m_cards) {
      fillCardShapes(item, main);
      m_cards->markFilled();
    }
    m_cardChanged = false;
    m_previousWidth = m_width;
    m_previousHeight = m_height;
    return;
  }
  double ax = 0.0, ay = 0.0;
  // These values remain for an item with neither text nor icon: its shape is marked as
  // overlapping, so it has no flags of its own to read.
  bool overlap = true, mapOverlap = false, cascade = false;
  if (m_kind == kKindText && m_text) {
    ax = m_text->anchor[0];
    ay = m_text->anchor[1];
    overlap = m_text->overlap;
    mapOverlap = m_text->mapOverlap;
    cascade = m_text->cascadeCollision;
  } else if (m_icon) {
    ax = m_icon->anchorX();
    ay = m_icon->anchorY();
    overlap = m_icon->overlap();
    mapOverlap = m_icon->mapOverlap();
    cascade = m_icon->cascadeCollision();
  }
  if (main) {
    veld::PlacemarkShape& shape = item.main;
    shape.itemId = m_itemId;
    shape.noMapOverlap = !mapOverlap;
    veld::LonLatToPixel20WithHeight(m_position[0], m_position[1], m_position[2], shape.world[0], shape.world[1],
                                    shape.world[2]);
    shape.enabled = true;
    shape.width = static_cast<float>(m_width);
    shape.height = static_cast<float>(m_height);
    shape.overlap = overlap;
    shape.anchor = veld::IsUnsetAnchorValue(ax) && veld::IsUnsetAnchorValue(ay) ? veld::PlacemarkAnchor{}
                                                                                : veld::PlacemarkAnchor{ax, ay};
  } else {
    // A further label reads item.main for its candidates, so the main label's fill must already
    // have run.
    veld::PlacemarkShape& shape = item.addShape(cascade ? 1 : 0);
    shape.itemId = m_itemId;
    shape.kind = m_kind;
    shape.value = -1;
    shape.cascade = cascade;
    shape.overlap = overlap;
    shape.noMapOverlap = !mapOverlap;
    const bool anchorSet = !Unset(ax, ay);
    shape.anchor = anchorSet ? veld::PlacemarkAnchor{ax, ay} : veld::PlacemarkAnchor{};
    if (m_kind == kKindText && m_text) {
      textCandidates(shape, item.main, anchorSet);
    } else {
      // An icon has no alternative sides, so it offers a single centred candidate with its own
      // anchor.
      veld::PlacemarkCandidate candidate;
      candidate.direction = veld::kDirectionCentre;
      candidate.mainAnchor = item.main.anchor;
      candidate.anchor = shape.anchor;
      candidate.width = static_cast<float>(m_width);
      candidate.height = static_cast<float>(m_height);
      shape.candidates.push_back(candidate);
    }
    // A cascading label passes its noMapOverlap on to the main shape, unless that shape has
    // secondOverlap set. Filling the main label after this would overwrite the flag.
    if (cascade && shape.noMapOverlap && !item.main.secondOverlap) item.main.noMapOverlap = true;
  }
  m_previousWidth = m_width;
  m_previousHeight = m_height;
}

}  // namespace smartmap
