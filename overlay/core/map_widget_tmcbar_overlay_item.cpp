/*
 * Draws a vertical traffic bar: coloured segments from the top down, a border, a car picture at
 * the segments' lower end and, for a while after a tap, a label below. setTMCData only stores data
 * and marks it dirty; the next Layout turns it into rectangles through layoutBar, advances the
 * animation and draws. In whole mode the segments take the remaining share of the bar, otherwise
 * they fill it. onWidgetClick first brings up the label, and a further tap while it shows switches
 * the mode, which stepAnimation then animates by repeating layoutBar.
 */
#include "overlay/core/map_widget_tmcbar_overlay_item.h"

#include <math.h>

#include <algorithm>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr char kTMCBarTag[] = "overlay.tmcbar";

#define TMCBAR_LOCKED() ItemLock itemLock_(this, __LINE__)
#define TMCBAR_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

bool Within(float v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

MapWidgetTMCBarOverlayItem::MapWidgetTMCBarOverlayItem(int32_t priority, bool lock)
    : MapWidgetOverlayItem(priority, lock) {
  addItemType(kMapOverlayItemTypeWidgetTMCBar);
}

MapWidgetTMCBarOverlayItem::~MapWidgetTMCBarOverlayItem() { releaseTextures(); }

// Either clock may be null, which selects the platform clock. The wall clock times the label, the
// monotonic clock the animation, so a change of system time does not disturb a running animation.
void MapWidgetTMCBarOverlayItem::setClocks(Clock wallClock, Clock monotonicClock) {
  TMCBAR_LOCKED();
  m_wallClock = wallClock;
  m_monotonicClock = monotonicClock;
}

int64_t MapWidgetTMCBarOverlayItem::wallNow() const {
  return m_wallClock != nullptr ? m_wallClock() : qtk::WallClockMillis();
}

int64_t MapWidgetTMCBarOverlayItem::monotonicNow() const {
  return m_monotonicClock != nullptr ? m_monotonicClock() : qtk::MonotonicMillis();
}

// The listener must stay valid until it is replaced: layoutBar calls it while Layout holds the
// item lock, and onWidgetClick calls it on taps.
void MapWidgetTMCBarOverlayItem::setListener(TMCBarListener* listener) {
  TMCBAR_LOCKED();
  m_listener = listener;
}

void MapWidgetTMCBarOverlayItem::setWholeTextEnabled(bool enabled) {
  TMCBAR_LOCKED();
  m_wholeTextEnabled = enabled;
}

// With `replace` false the stored map is kept and only the choice for the current m_styleMode is
// made again. When the style has no entry, m_param keeps its former values.
void MapWidgetTMCBarOverlayItem::setParam(const std::map<WidgetStyleMode, WidgetTMCBarParam>& params, bool replace) {
  TMCBAR_LOCKED();
  if (replace) m_params = params;
  auto it = m_params.find(m_styleMode);
  if (it == m_params.end()) {
    VELD_LOGI(kTMCBarTag, "[this=%p]No find correct TMCBar styleParam!!", static_cast<void*>(this));
    return;
  }
  m_param = it->second;
}

void MapWidgetTMCBarOverlayItem::setTMCData(const TMCBarData& data) {
  TMCBAR_LOCKED();
  m_data = data;
  m_dirty = true;
}

void MapWidgetTMCBarOverlayItem::setDisplayMode(bool whole, bool animate) {
  TMCBAR_LOCKED();
  if (whole == m_wholeMode.load()) return;
  VELD_LOGI(kTMCBarTag, "[this=%p]oldmode:%d newmode:%d", static_cast<void*>(this), m_wholeMode.load() ? 1 : 0,
            whole ? 1 : 0);
  m_wholeMode.store(whole);
  m_animating = animate;
  m_animStart = 0;
  // Without a total the remaining share is taken as none.
  const float share = m_data.total != 0 ? static_cast<float>(m_data.remain) / static_cast<float>(m_data.total) : 0.0f;
  m_animFrom = whole ? 1.0f : share;
  m_animTo = whole ? share : 1.0f;
}

// Only sets a flag: drawCar swaps the texture during a layout pass, where it has the canvas
// context.
void MapWidgetTMCBarOverlayItem::requestCarTextureUpdate() {
  TMCBAR_LOCKED();
  m_carTextureDirty = true;
}

void MapWidgetTMCBarOverlayItem::enableCarInset() {
  TMCBAR_LOCKED();
  m_carInset = true;
}

void MapWidgetTMCBarOverlayItem::setDrawCar(bool draw) {
  TMCBAR_LOCKED();
  m_carDrawingEnabled = draw;
}

void MapWidgetTMCBarOverlayItem::resetWidget() {
  MapWidgetOverlayItem::resetWidget();
  TMCBAR_LOCKED();
  // The rectangles must be cleared here too: with a total of 0 layoutBar returns before it touches
  // them, and Layout would go on drawing the old ones. Empty rectangles make Layout stop before
  // drawing.
  m_data.segments.clear();
  m_segmentRects.clear();
  m_data.total = 0;
  m_data.remain = 0;
}

void MapWidgetTMCBarOverlayItem::releaseTextures() {
  if (getOwnerUnlocked() == nullptr) return;
  canvas_2d::ICanvasContext* ctx = canvasContext();
  delWidgetImg(ctx, m_carTexture);
  delWidgetImg(ctx, m_wholeTextureInfo);
}

void MapWidgetTMCBarOverlayItem::releaseWidgetTextures() { releaseTextures(); }

// Computes the bar, segment and car rectangles. The early return also guards the division by the
// total. The bar leaves room for the label: height 400, text height 40 and gap 10 give a bar 350
// high.
void MapWidgetTMCBarOverlayItem::layoutBar() {
  if (m_width == 0 || m_height == 0 || m_data.total == 0) return;
  const WidgetTMCBarParam& b = m_param;
  const int32_t textHeight = static_cast<int32_t>(b.textHeight);
  const int32_t textGap = static_cast<int32_t>(b.textGap);
  const int32_t carWidth = static_cast<int32_t>(b.carWidth);
  const int32_t carHeight = static_cast<int32_t>(b.carHeight);
  const int32_t borderWidth = static_cast<int32_t>(b.borderWidth);
  m_barRect = {m_x, m_x + m_width, m_y, m_y + m_height - textHeight - textGap};
  m_segmentArea = m_barRect;
  // Reported while the segment area still equals the full bar; it is shortened further down.
  if (m_listener != nullptr) m_listener->onBarRect(m_segmentArea);
  // The car is centred across the bar: car width 40 on a bar of 20 reaches 10 beyond each side,
  // and a narrower car gives a negative value that insets it.
  const int32_t carHalfOver = (carWidth - m_width) / 2;
  m_carRect.left = m_barRect.left - carHalfOver;
  m_carRect.right = m_barRect.right + carHalfOver;

  m_segmentRects.clear();
  const bool whole = m_wholeMode.load();
  float share = 1.0f;
  if (m_animating) {
    share = m_animValue;
  } else if (whole) {
    share = static_cast<float>(m_data.remain) / static_cast<float>(m_data.total);
  }
  int32_t length = m_segmentArea.bottom - m_segmentArea.top;
  if (whole && !m_animating && m_carInset) {
    const double shortened = static_cast<double>(length) - kTMCBarCarInsetShare * carHeight + borderWidth / 2;
    length = std::max(0, static_cast<int32_t>(trunc(shortened)));
  }
  const int32_t top = m_segmentArea.top;
  // A bar 350 high with a share of 0.4 gets segments down to 140 below its top.
  m_segmentArea.bottom = static_cast<int32_t>(static_cast<float>(top) + static_cast<float>(length) * share);
  const int32_t span = m_segmentArea.bottom - top;
  float sum = 0.0f;
  // The running sum gives both edges, so one segment ends where the next begins. With span 140,
  // remain 400 and lengths 100 and 300, they cover 0 to 35 and 35 to 140. They fill the span
  // exactly when the lengths add up to the remain value.
  for (const TMCSegment& segment : m_data.segments) {
    TMCSegmentRect rect;
    rect.x0 = m_segmentArea.left;
    rect.x1 = m_segmentArea.right;
    // Shares of the remaining length; with nothing remaining every segment
    // is empty at the top.
    if (m_data.remain == 0) {
      rect.y0 = top;
      rect.y1 = top;
    } else {
      const float remain = static_cast<float>(m_data.remain);
      rect.y0 = static_cast<int32_t>(static_cast<float>(top) + (sum / remain) * static_cast<float>(span));
      sum += static_cast<float>(segment.length);
      rect.y1 = static_cast<int32_t>(static_cast<float>(top) + (sum / remain) * static_cast<float>(span));
    }
    // A status without an entry keeps the default colour of TMCSegmentRect.
    auto color = b.statusColors.find(segment.status);
    if (color != b.statusColors.end()) rect.color = colorFromArgb(color->second);
    m_segmentRects.push_back(rect);
  }

  const int32_t bottom = m_segmentArea.bottom;
  if (m_carInset && whole) {
    m_carRect.top =
        static_cast<int32_t>(trunc(static_cast<double>(bottom) - kTMCBarCarOverhang * carHeight + borderWidth / 2));
  } else {
    // The car straddles the segments' lower end, raised by the border: bottom 350, border 4 and
    // height 40 put it from 326 to 366.
    m_carRect.top = bottom - borderWidth - carHeight / 2;
  }
  m_carRect.bottom = m_carRect.top + carHeight;
  // The car may pass either end of the bar by this much at most. Its opposite edge is computed
  // anew each time, so its height is kept.
  const double overhang = kTMCBarCarOverhang * carHeight;
  if (static_cast<double>(m_barRect.bottom) + overhang < static_cast<double>(m_carRect.bottom)) {
    m_carRect.bottom = static_cast<int32_t>(trunc(m_barRect.bottom + overhang));
    m_carRect.top = m_carRect.bottom - carHeight;
  } else if (static_cast<double>(m_barRect.top) - overhang > static_cast<double>(m_carRect.top)) {
    m_carRect.top = static_cast<int32_t>(trunc(m_barRect.top - overhang));
    m_carRect.bottom = m_carRect.top + carHeight;
  }
  if (m_listener != nullptr) {
    m_listener->onCarPosition(m_carRect.left + (m_carRect.right - m_carRect.left) / 2,
                              m_carRect.top + (m_carRect.bottom - m_carRect.top) / 2);
  }
}

// Interpolates linearly: halfway from 1.0 to 0.4 the share is 0.7. At the end m_animating is
// cleared before layoutBar runs, so the last layout uses the resting share and, where enabled, the
// car inset.
void MapWidgetTMCBarOverlayItem::stepAnimation() {
  if (!m_animating) return;
  const int64_t now = monotonicNow();
  if (m_animStart == 0) m_animStart = now;
  const float t = static_cast<float>(now - m_animStart) / static_cast<float>(m_animDuration);
  if (t <= 1.0f) {
    m_animValue = m_animFrom + (m_animTo - m_animFrom) * t;
  } else {
    m_animValue = m_animTo;
    m_animating = false;
  }
  layoutBar();
}

void MapWidgetTMCBarOverlayItem::Layout(vitrel::LayoutParameter* /*layout*/) {
  TMCBAR_LOCKED();
  if (m_width == 0 || m_height == 0) return;
  // Done before the visibility test, so the getters and the listener get new geometry even while
  // the widget is hidden. The animation, in contrast, advances only in frames that draw.
  if (m_dirty) {
    layoutBar();
    m_dirty = false;
  }
  if (m_segmentRects.empty() || !m_shown || !m_enabled) return;
  canvas_2d::ICanvasContext* ctx = canvasContext();
  if (ctx == nullptr) return;
  stepAnimation();
  const float left = static_cast<float>(m_barRect.left);
  const float top = static_cast<float>(m_barRect.top);
  const int32_t w = m_barRect.right - m_barRect.left;
  const int32_t h = m_barRect.bottom - m_barRect.top;
  const float radius = static_cast<float>(w / 2);
  // The background is needed only where the segments may leave part of the bar uncovered.
  if (m_animating || m_wholeMode.load()) {
    ctx->save();
    ctx->beginPath();
    ctx->translate(left, top);
    ctx->roundedRect(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), radius);
    ctx->setFillColor(colorFromArgb(m_param.backgroundColor));
    ctx->fill();
    ctx->closePath();
    ctx->restore();
  }
  // The clip gives the square segment rectangles the bar's rounded ends. The restore must come
  // before the border and car, which reach outside the bar and would be cut off.
  ctx->save();
  ctx->beginPath();
  ctx->translate(left, top);
  ctx->roundedRect(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), radius);
  ctx->closePath();
  ctx->clip();
  for (const TMCSegmentRect& rect : m_segmentRects) {
    ctx->beginPath();
    ctx->rect(static_cast<float>(rect.x0 - m_barRect.left), static_cast<float>(rect.y0 - m_barRect.top),
              static_cast<float>(rect.x1 - rect.x0), static_cast<float>(rect.y1 - rect.y0));
    ctx->setFillColor(rect.color);
    ctx->fill();
    ctx->closePath();
  }
  ctx->restore();
  const int32_t borderWidth = static_cast<int32_t>(m_param.borderWidth);
  ctx->save();
  ctx->beginPath();
  // Border 4 on a bar 20 wide gives an outline that starts 2 further left and is 24 wide; top and
  // height stay the bar's.
  ctx->translate(static_cast<float>(m_barRect.left - borderWidth / 2), top);
  ctx->roundedRect(0.0f, 0.0f, static_cast<float>(w + borderWidth), static_cast<float>(h), radius);
  ctx->setStrokeColor(colorFromArgb(m_param.borderColor));
  ctx->setLineWidth(static_cast<float>(m_param.borderWidth));
  ctx->stroke();
  ctx->closePath();
  ctx->restore();
  if (m_carDrawingEnabled) drawCar(ctx);
  drawWholeText(ctx);
}

// Giving the old texture back resets its id to 0, which triggers the reload just below. While the
// id stays 0, later frames try again.
void MapWidgetTMCBarOverlayItem::drawCar(canvas_2d::ICanvasContext* ctx) {
  if (m_carTextureDirty) {
    VELD_LOGI(kTMCBarTag, "[this=%p]update TMCBar car texture", static_cast<void*>(this));
    delWidgetImg(ctx, m_carTexture);
    m_carTextureDirty = false;
  }
  if (m_carTexture.textureID == 0) getWidgetImg(ctx, m_param.carImage, m_carTexture);
  if (m_carTexture.textureID == 0) return;
  drawTexture(ctx, m_carTexture, m_carRect.left, m_carRect.top, m_carRect.right - m_carRect.left,
              m_carRect.bottom - m_carRect.top, 1.0f, 1.0f);
}

void MapWidgetTMCBarOverlayItem::drawWholeText(canvas_2d::ICanvasContext* ctx) {
  if (!m_wholeTextEnabled || !m_wholeTextVisible) return;
  if (wallNow() - m_lastClickTime >= kTMCBarLabelShowMs) {
    m_wholeTextVisible = false;
    return;
  }
  if (m_wholeTextureInfo.textureID == 0) {
    getWidgetImg(ctx, m_param.wholeTextImage, m_wholeTextureInfo);
    VELD_LOGI(kTMCBarTag, "[this=%p]TMC wholeTextureInfo width:%d, height:%d", static_cast<void*>(this),
              m_wholeTextureInfo.imageWidth, m_wholeTextureInfo.imageHeight);
  }
  if (m_wholeTextureInfo.textureID == 0) return;
  const int32_t stripWidth = m_wholeTextureInfo.imageWidth;
  const int32_t stripHeight = m_wholeTextureInfo.imageHeight;
  const int32_t cell = stripWidth / kTMCBarLabelPictures;
  if (cell == 0 || stripHeight == 0) return;
  // The strip's pictures lie side by side: 0 and 1 for day, 2 and 3 for night, the even one for
  // whole mode. Night outside whole mode takes picture 3.
  const int32_t index = (isDayTime() ? 0 : 2) + (m_wholeMode.load() ? 0 : 1);
  const int32_t textWidth = static_cast<int32_t>(m_param.textWidth);
  drawTextureRegion(ctx, m_wholeTextureInfo, static_cast<float>(cell), static_cast<float>(stripHeight),
                    static_cast<float>(m_barRect.left + m_width - textWidth + kTMCBarLabelOffset),
                    static_cast<float>(m_barRect.bottom + static_cast<int32_t>(m_param.textGap)),
                    static_cast<float>(cell * index), 0.0f, static_cast<float>(textWidth) / static_cast<float>(cell),
                    1.0f);
}

// Tests the tap itself, since taps reach it wherever they land. The label state is read before
// m_lastClickTime is overwritten, as it would otherwise count as recent after any tap. The first
// hit only shows the label; one made while it shows also toggles the mode.
void MapWidgetTMCBarOverlayItem::onWidgetClick(float x, float y) {
  const int64_t now = wallNow();
  // The label is on screen only within its showing time after the last
  // tap, whether or not a frame has hidden it since.
  const bool labelShown = m_wholeTextVisible && now - m_lastClickTime < kTMCBarLabelShowMs;
  m_lastClickTime = now;
  VELD_LOGI(kTMCBarTag, "[this=%p]x:%f, y:%f, left:%d, leftw:%d, top:%d, topw:%d", static_cast<void*>(this), x, y, m_x,
            m_x + m_width + kTMCBarHitBelow, m_y, m_y + m_height + kTMCBarHitBelow);
  bool hit = Within(x, m_x - kTMCBarHitLeft, m_x + m_width + kTMCBarHitRight) &&
             Within(y, m_y, m_y + m_height + kTMCBarHitBelow);
  // The label's own area, widened by margins, counts only while the label shows.
  if (!hit && labelShown) {
    const int32_t d = m_barRect.left + m_width - static_cast<int32_t>(m_param.textWidth);
    const int32_t e = m_barRect.bottom + static_cast<int32_t>(m_param.textGap);
    hit = Within(x, d - kTMCBarLabelHitLeft, d + m_wholeTextureInfo.imageWidth / 2 + kTMCBarLabelHitRight) &&
          Within(y, e - kTMCBarLabelHitVertical, e + m_wholeTextureInfo.imageHeight + kTMCBarLabelHitVertical);
  }
  if (!hit) return;
  if (labelShown) setDisplayMode(!m_wholeMode.load(), true);
  // The listener hears of each hit, with the mode in force after any toggle, even when the mode
  // did not change.
  if (m_listener != nullptr) m_listener->onDisplayModeChanged(m_wholeMode.load());
  VELD_LOGI(kTMCBarTag, "[this=%p]clicked, isWholeTextVisible:%d, isWholeMode:%d", static_cast<void*>(this),
            labelShown ? 1 : 0, m_wholeMode.load() ? 1 : 0);
  m_wholeTextVisible = true;
}

// Like the getters below, returns a copy made under the read lock, so callers can use it after the
// next layout.
TMCBarRect MapWidgetTMCBarOverlayItem::getBarRect() const {
  TMCBAR_LOCKED_READ();
  return m_barRect;
}

TMCBarRect MapWidgetTMCBarOverlayItem::getSegmentArea() const {
  TMCBAR_LOCKED_READ();
  return m_segmentArea;
}

TMCBarRect MapWidgetTMCBarOverlayItem::getCarRect() const {
  TMCBAR_LOCKED_READ();
  return m_carRect;
}

std::vector<TMCSegmentRect> MapWidgetTMCBarOverlayItem::getSegmentRects() const {
  TMCBAR_LOCKED_READ();
  return m_segmentRects;
}

bool MapWidgetTMCBarOverlayItem::isAnimating() const {
  TMCBAR_LOCKED_READ();
  return m_animating;
}

bool MapWidgetTMCBarOverlayItem::isWholeTextVisible() const {
  TMCBAR_LOCKED_READ();
  return m_wholeTextVisible;
}

WidgetTMCBarParam MapWidgetTMCBarOverlayItem::getCurrentParam() const {
  TMCBAR_LOCKED_READ();
  return m_param;
}

}  // namespace veld
