/*
 * Draws one scale line per layout pass: Layout reads zoom, centre and zoom scale from the view's
 * posture, takes a round distance from the table, turns it into pixels and draws logo, text and
 * bar in that order. The steps hand results on through members: drawLogo sets the offset at which
 * text and bar are placed, and drawScaleLineText decides through m_textDrawn whether the bar
 * follows. Layout holds the item lock for the whole pass, so the drawing helpers take none.
 */
#include "overlay/core/map_widget_scaleline_overlay_item.h"

#include <math.h>

#include <algorithm>
#include <string>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {

constexpr char kScaleLineTag[] = "overlay.scaleline";
constexpr float kMaxZoomForIndex = 64.0f;

// The guard is a named local, so the lock lasts to the end of the enclosing scope; it needs `this`
// and works only inside member functions.
#define SCALELINE_LOCKED() ItemLock itemLock_(this, __LINE__)
#define SCALELINE_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

}  // namespace

// Truncates the zoom and subtracts one: 16.7 gives index 15, which is 100 m. The first test is
// negated so that NaN also ends at the low-zoom index; 22 or more stays at the last entry, 1 m.
int32_t ScaleLineIndex(float zoom) {
  if (!(zoom >= 1.0f)) return kScaleLineLowZoomIndex;
  if (zoom >= static_cast<float>(kScaleLineDistanceCount)) return kScaleLineDistanceCount - 1;
  return static_cast<int32_t>(zoom) - 1;
}

// Works back from the centre's pixel row to its latitude, because a Mercator pixel covers less
// ground away from the equator. At the equator, zoom 16 and ratio 1, a pixel is about 2.389 m, so
// 100 m gives about 41.9.
float ComputeScaleLineLength(int32_t niceDistance, float mapMaxLevel, double mapCenterY, float curMapLevel,
                             float zoomScaleRatio) {
  // Negated comparisons reject NaN as well; the range on mapMaxLevel also keeps its conversion to
  // int32_t valid.
  if (!(zoomScaleRatio > 0.0f) || !isfinite(zoomScaleRatio) || !isfinite(mapCenterY) || !isfinite(curMapLevel) ||
      !(mapMaxLevel >= 0.0f && mapMaxLevel < kMaxZoomForIndex) || curMapLevel > kMaxZoomForIndex) {
    return -1.0f;
  }
  const double worldPixels = ldexp(kScaleLineTilePixels, static_cast<int32_t>(mapMaxLevel));
  const double row = trunc(mapCenterY);
  // Rows count from the top of the world at the maximum level: with level 20 it is 268435456
  // pixels high, row 0 lies at +20037508 m and row 134217728 on the equator.
  const double mercatorY = row * (-kScaleLineEquator / worldPixels) + kScaleLineHalfEquator;
  const double latitude = M_PI / 2 - 2 * atan(exp(mercatorY / -kScaleLineEarthRadius));
  const float groundPerPixel = static_cast<float>((2 * cos(latitude) * M_PI * kScaleLineEarthRadius) /
                                                  (pow(2.0, curMapLevel) * kScaleLineTilePixels));
  const float length = fabsf(static_cast<float>(niceDistance) / (zoomScaleRatio * groundPerPixel));
  return isfinite(length) ? length : -1.0f;
}

MapWidgetScaleLineOverlayItem::MapWidgetScaleLineOverlayItem(int32_t priority, bool lock)
    : MapWidgetOverlayItem(priority, lock) {
  addItemType(kMapOverlayItemTypeWidgetScaleLine);
}

MapWidgetScaleLineOverlayItem::~MapWidgetScaleLineOverlayItem() { releaseWidgetTextures(); }

void MapWidgetScaleLineOverlayItem::releaseWidgetTextures() {
  // Images are shared through the owner, so this needs one. Clearing a slot's id makes picture()
  // load it again at the next use.
  if (getOwnerUnlocked() == nullptr) return;
  canvas_2d::ICanvasContext* ctx = canvasContext();
  for (MapWidgetTexParam& tex : m_pictures) delWidgetImg(ctx, tex);
}

void MapWidgetScaleLineOverlayItem::setParam(const WidgetScaleLineParam& param) {
  SCALELINE_LOCKED();
  m_param = param;
}

void MapWidgetScaleLineOverlayItem::setLogoEnabled(bool enabled) {
  SCALELINE_LOCKED();
  m_logoEnabled = enabled;
}

void MapWidgetScaleLineOverlayItem::setLineEnabled(bool enabled) {
  SCALELINE_LOCKED();
  m_lineEnabled = enabled;
}

int32_t MapWidgetScaleLineOverlayItem::getNiceDistance() const {
  SCALELINE_LOCKED_READ();
  return m_niceDistance;
}

int32_t MapWidgetScaleLineOverlayItem::getScaleLineLength() const {
  SCALELINE_LOCKED_READ();
  return m_scaleLineLength;
}

bool MapWidgetScaleLineOverlayItem::isTextDrawn() const {
  SCALELINE_LOCKED_READ();
  return m_textDrawn;
}

const WidgetTexParam& MapWidgetScaleLineOverlayItem::pictureParam(int32_t which) const {
  switch (which) {
    case kDigitsDay:
      return m_param.digitsDay;
    case kDigitsNight:
      return m_param.digitsNight;
    case kMeterDay:
      return m_param.meterDay;
    case kMeterNight:
      return m_param.meterNight;
    case kKilometerDay:
      return m_param.kilometerDay;
    case kKilometerNight:
      return m_param.kilometerNight;
    case kLogoDay:
      return m_param.logoDay;
    default:
      return m_param.logoNight;
  }
}

// Loads a picture at its first use and returns its slot, or null while the id is still 0; the next
// call then tries again. `which` is not checked and must be below kPictureCount.
MapWidgetTexParam* MapWidgetScaleLineOverlayItem::picture(canvas_2d::ICanvasContext* ctx, int32_t which) {
  MapWidgetTexParam& tex = m_pictures[which];
  if (tex.textureID == 0) getWidgetImg(ctx, pictureParam(which), tex);
  return tex.textureID != 0 ? &tex : nullptr;
}

void MapWidgetScaleLineOverlayItem::Layout(vitrel::LayoutParameter* /*layout*/) {
  SCALELINE_LOCKED();
  if (!m_shown || !m_enabled) return;
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return;
  const float display = posture->getScreenLogicalScale();
  // Both branches meet at 3, where 3 / 6 + 0.5 is 1.0. A display scale of 1.5 shrinks the text to
  // 0.75.
  m_displayScale = display < kScaleLineSmallDisplay ? display / kScaleLineDisplayDivisor + kScaleLineDisplayBase : 1.0f;
  canvas_2d::ICanvasContext* ctx = canvasContext();
  if (ctx == nullptr) return;
  m_day = isDayTime();
  // The logo goes first because text and bar are placed by its offsets. With the logo off these
  // are zeroed, or the line would still leave room for it.
  if (m_logoEnabled) {
    drawLogo(ctx);
  } else {
    m_logoOffsetX = 0;
    m_logoOffsetY = 0;
  }
  if (!m_lineEnabled) return;
  m_curMapLevel = posture->getZoomLevel();
  const int32_t index = ScaleLineIndex(m_curMapLevel);
  posture->getMapCenter(m_mapCenterX, m_mapCenterY);
  m_mapZoomScaleRatio = posture->getMapZoomScale();
  m_niceDistance = kScaleLineDistances[index];
  m_textDrawn = false;
  // Zooms from 1 to just under 3 give index 0 or 1 and end here, with the distance stored and
  // m_textDrawn already false.
  if (index < kScaleLineFirstDrawnIndex) return;
  const float length =
      ComputeScaleLineLength(m_niceDistance, m_mapMaxLevel, m_mapCenterY, m_curMapLevel, m_mapZoomScaleRatio);
  // No length (a ratio of 0 or below, values that are not finite): no bar.
  if (!(length >= 0.0f)) return;
  const float cap = static_cast<float>(m_flipped ? kScaleLineMaxLengthFlipped : kScaleLineMaxLength);
  // The log shows the uncapped length; 2147483520 is the largest float below 2^31, and converting
  // a larger one would be undefined.
  VELD_LOGI(kScaleLineTag,
            "[this=%p]curMapLevel:%lf, mapCenterX:%lf, mapCenterY:%lf, scaleLineLength:%d, mapZoomScaleRatio:%lf, "
            "mapMaxLevel:%lf",
            static_cast<void*>(this), static_cast<double>(m_curMapLevel), m_mapCenterX, m_mapCenterY,
            length < 2147483520.0f ? static_cast<int32_t>(length) : INT32_MAX, static_cast<double>(m_mapZoomScaleRatio),
            static_cast<double>(m_mapMaxLevel));
  // The cap before the truncation, so a length of any size stays in range.
  m_scaleLineLength = static_cast<int32_t>(std::min(length, cap));
  drawScaleLineText(ctx);
  if (m_textDrawn) drawBar(ctx);
}

void MapWidgetScaleLineOverlayItem::drawLogo(canvas_2d::ICanvasContext* ctx) {
  const int32_t which = m_day ? kLogoDay : kLogoNight;
  MapWidgetTexParam* logo = picture(ctx, which);
  if (logo == nullptr) {
    VELD_LOGI(kScaleLineTag, "[this=%p]WidgetScaleLine drawLogo textureID:%d", static_cast<void*>(this),
              m_pictures[which].textureID);
    return;
  }
  m_logoOffsetX = m_width;
  m_logoOffsetY = m_height;
  drawTexture(ctx, *logo, m_x, m_y - (m_flipped ? 0 : m_param.textOffsetY), m_width, m_height, 1.0f, 1.0f);
}

void MapWidgetScaleLineOverlayItem::drawScaleLineText(canvas_2d::ICanvasContext* ctx) {
  const int32_t digitsWhich = m_day ? kDigitsDay : kDigitsNight;
  MapWidgetTexParam* digits = picture(ctx, digitsWhich);
  if (digits == nullptr) {
    VELD_LOGI(kScaleLineTag, "[this=%p]drawScaleLineText numberTextureID:%d", static_cast<void*>(this),
              m_pictures[digitsWhich].textureID);
    return;
  }
  const bool kilometres = m_niceDistance % kScaleLineMetresPerKilometre == 0;
  const int32_t value = kilometres ? m_niceDistance / kScaleLineMetresPerKilometre : m_niceDistance;
  const int32_t unitWhich = kilometres ? (m_day ? kKilometerDay : kKilometerNight) : (m_day ? kMeterDay : kMeterNight);
  // Set before the unit picture is fetched: without that picture the text is left out, but Layout
  // still draws the bar.
  m_textDrawn = true;
  MapWidgetTexParam* unit = picture(ctx, unitWhich);
  if (unit == nullptr) return;
  // The digits picture holds 0 to 4 in the upper row and 5 to 9 in the lower. At 100 by 60 pixels
  // a cell is 20 by 30, and 7 is cut from (40, 30).
  const int32_t cw = digits->imageWidth / kScaleLineDigitColumns;
  const int32_t ch = digits->imageHeight / kScaleLineDigitRows;
  const std::string text = std::to_string(value);
  const int32_t n = static_cast<int32_t>(text.size());
  const int32_t textWidth = static_cast<int32_t>(m_displayScale * static_cast<float>(unit->imageWidth + n * cw));
  const int32_t ax = m_x + m_logoOffsetX;
  const int32_t length = m_scaleLineLength;
  int32_t textX = 0;
  int32_t textY = 0;
  // Centres the text over the bar: length 100 and text width 60 leave 20 on the left. A wider text
  // starts at ax.
  if (!m_flipped) {
    textX = length >= textWidth ? ax + (length - textWidth) / 2 : ax;
    textY = m_y;
  } else {
    // Flipped, the bar ends 12 pixels left of ax. With ax 500, length 100 and text width 60, the
    // text spans 408 to 468 over a bar from 388 to 488.
    textX = length >= textWidth ? ax - (length - textWidth) / 2 - textWidth - kScaleLineFlippedGap
                                : ax - textWidth - kScaleLineFlippedGap;
    textY = m_y - m_logoOffsetY;
  }
  const float cellStep = m_displayScale * static_cast<float>(cw);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t d = text[static_cast<size_t>(i)] - '0';
    const int32_t column = d % kScaleLineDigitColumns;
    const int32_t row = d / kScaleLineDigitColumns;
    drawTextureRegion(
        ctx, *digits, static_cast<float>(cw), static_cast<float>(ch),
        static_cast<float>(textX) + static_cast<float>(i) * cellStep + static_cast<float>(m_param.digitOffsetX),
        static_cast<float>(textY - m_param.textOffsetY), static_cast<float>(column * cw), static_cast<float>(row * ch),
        m_displayScale, 1.0f);
  }
  drawTexture(ctx, *unit, static_cast<int32_t>(static_cast<float>(textX) + static_cast<float>(n) * cellStep),
              textY - m_param.textOffsetY, unit->imageWidth, unit->imageHeight, m_displayScale, 1.0f);
}

void MapWidgetScaleLineOverlayItem::drawSegment(canvas_2d::ICanvasContext* ctx, float width, uint32_t argb, int32_t x0,
                                                int32_t y0, int32_t x1, int32_t y1) {
  ctx->save();
  ctx->beginPath();
  ctx->setLineWidth(width);
  ctx->setStrokeColor(colorFromArgb(argb));
  ctx->moveTo(static_cast<float>(x0), static_cast<float>(y0));
  ctx->lineTo(static_cast<float>(x1), static_cast<float>(y1));
  ctx->stroke();
  ctx->closePath();
  ctx->restore();
}

// With m_y 0 and m_height 20 the ticks run from 7 to 14 and the horizontal line lies at 13;
// flipped, they run from -14 to -7 with the line at -8.
void MapWidgetScaleLineOverlayItem::drawBar(canvas_2d::ICanvasContext* ctx) {
  const int32_t ax = m_x + m_logoOffsetX;
  const int32_t length = m_scaleLineLength;
  const int32_t half = m_height / 2;
  int32_t xl = 0;
  int32_t xr = 0;
  int32_t yt = 0;
  int32_t yb = 0;
  if (!m_flipped) {
    xl = ax;
    xr = ax + length;
    yt = m_y + half - kScaleLineTickUp;
    yb = m_y + half + kScaleLineTickDown;
  } else {
    xr = ax - kScaleLineFlippedGap;
    xl = xr - length;
    yt = m_y - half - kScaleLineTickDown;
    yb = m_y - half + kScaleLineTickUp;
  }
  // By day a pass in colorA lies under the lines as a halo, so it must be drawn before them. By
  // night colorA is the line colour itself.
  if (m_day) {
    drawSegment(ctx, m_param.haloWidth, m_param.colorA, xl, yt, xl, yb + 1);
    drawSegment(ctx, m_param.haloWidth, m_param.colorA, xr, yt, xr, yb + 1);
    drawSegment(ctx, m_param.haloWidth, m_param.colorA, xr - 1, yb - 1, xl, yb - 1);
  }
  const uint32_t color = m_day ? m_param.colorB : m_param.colorA;
  drawSegment(ctx, m_param.lineWidth, color, xl, yt, xl, yb);
  drawSegment(ctx, m_param.lineWidth, color, xr, yt, xr, yb);
  drawSegment(ctx, m_param.lineWidth, color, xr - 1, yb - 1, xl, yb - 1);
}

}  // namespace veld
