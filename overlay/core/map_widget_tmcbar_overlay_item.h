// The traffic bar: a vertical rounded bar of coloured segments, one per
// stretch of the route ahead with its traffic status, a car picture at the
// current position, an outline and, for a while after a tap, a label below
// the bar naming the display mode. In whole mode the bar stands for the
// whole route and the remaining part fills its share; in the other mode
// the remaining route fills the bar. A tap on the label switches the modes
// with a short animation.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

#include "overlay/core/map_widget_overlay.h"

namespace veld {

inline constexpr uint32_t kTMCBarDefaultBorderColor = 0xFFFFFFFFu;
inline constexpr uint32_t kTMCBarDefaultBackgroundColor = 0xFF9EB5CAu;
inline constexpr uint32_t kTMCBarDefaultBorderWidth = 6;
inline constexpr uint32_t kTMCBarDefaultCarWidth = 64;
inline constexpr uint32_t kTMCBarDefaultCarHeight = 64;
inline constexpr uint32_t kTMCBarDefaultTextGap = 12;
inline constexpr uint32_t kTMCBarDefaultTextWidth = 56;
inline constexpr uint32_t kTMCBarDefaultTextHeight = 34;
inline constexpr int32_t kTMCBarAnimDurationMs = 225;
inline constexpr int64_t kTMCBarLabelShowMs = 30000;
// The car may reach this share of its height beyond the bar.
inline constexpr double kTMCBarCarOverhang = 0.22;
// With the car inset the bar is shortened by this share of the car height.
inline constexpr double kTMCBarCarInsetShare = 0.56;
inline constexpr int32_t kTMCBarLabelPictures = 4;
// Tap areas around the bar and the label.
inline constexpr int32_t kTMCBarHitLeft = 15;
inline constexpr int32_t kTMCBarHitRight = 24;
inline constexpr int32_t kTMCBarHitBelow = 20;
inline constexpr int32_t kTMCBarLabelHitLeft = 11;
inline constexpr int32_t kTMCBarLabelHitRight = 28;
inline constexpr int32_t kTMCBarLabelHitVertical = 15;
inline constexpr int32_t kTMCBarLabelOffset = 4;

struct WidgetTMCBarParam {
  std::map<int32_t, uint32_t> statusColors;
  WidgetTexParam carImage;
  WidgetTexParam spareImage;
  WidgetTexParam wholeTextImage;
  uint32_t borderColor = kTMCBarDefaultBorderColor;
  uint32_t backgroundColor = kTMCBarDefaultBackgroundColor;
  uint32_t borderWidth = kTMCBarDefaultBorderWidth;
  uint32_t carWidth = kTMCBarDefaultCarWidth;
  uint32_t carHeight = kTMCBarDefaultCarHeight;
  uint32_t textGap = kTMCBarDefaultTextGap;
  uint32_t textWidth = kTMCBarDefaultTextWidth;
  uint32_t textHeight = kTMCBarDefaultTextHeight;
  int32_t reserved = 0;
};

struct TMCSegment {
  int32_t status = 0;
  uint32_t length = 0;
};

struct TMCBarData {
  uint32_t total = 0;
  uint32_t remain = 0;
  std::vector<TMCSegment> segments;
};

struct TMCBarRect {
  int32_t left = 0;
  int32_t right = 0;
  int32_t top = 0;
  int32_t bottom = 0;
};

struct TMCSegmentRect {
  int32_t x0 = 0;
  int32_t x1 = 0;
  int32_t y0 = 0;
  int32_t y1 = 0;
  canvas_2d::Vector4f color;
};

class TMCBarListener {
 public:
  virtual ~TMCBarListener() {}
  virtual void onBarRect(TMCBarRect& rect) = 0;
  virtual void onCarPosition(int32_t x, int32_t y) = 0;
  virtual void onDisplayModeChanged(bool isWholeMode) = 0;
};

class MapWidgetTMCBarOverlayItem : public MapWidgetOverlayItem {
 public:
  // Milliseconds; tests install their own clocks.
  using Clock = int64_t (*)();

  MapWidgetTMCBarOverlayItem(int32_t priority, bool lock);
  ~MapWidgetTMCBarOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  void resetWidget() override;
  void releaseWidgetTextures() override;
  void onWidgetClick(float x, float y) override;

  void setListener(TMCBarListener* listener);
  void setWholeTextEnabled(bool enabled);
  void setParam(const std::map<WidgetStyleMode, WidgetTMCBarParam>& params, bool replace);
  void setTMCData(const TMCBarData& data);
  void setDisplayMode(bool whole, bool animate);
  bool isWholeMode() const { return m_wholeMode.load(); }
  void requestCarTextureUpdate();
  void enableCarInset();
  void setDrawCar(bool draw);

  // Null restores the engine's clocks.
  void setClocks(Clock wallClock, Clock monotonicClock);

  // Layout results.
  TMCBarRect getBarRect() const;
  TMCBarRect getSegmentArea() const;
  TMCBarRect getCarRect() const;
  std::vector<TMCSegmentRect> getSegmentRects() const;
  bool isAnimating() const override;
  bool isWholeTextVisible() const;
  WidgetTMCBarParam getCurrentParam() const;

 private:
  void layoutBar();
  void stepAnimation();
  void drawCar(canvas_2d::ICanvasContext* ctx);
  void drawWholeText(canvas_2d::ICanvasContext* ctx);
  void releaseTextures();
  int64_t wallNow() const;
  int64_t monotonicNow() const;

  std::map<WidgetStyleMode, WidgetTMCBarParam> m_params;
  WidgetTMCBarParam m_param;
  MapWidgetTexParam m_carTexture;
  MapWidgetTexParam m_wholeTextureInfo;
  TMCBarData m_data;
  std::vector<TMCSegmentRect> m_segmentRects;
  TMCBarRect m_barRect;
  TMCBarRect m_segmentArea;
  TMCBarRect m_carRect;
  TMCBarListener* m_listener = nullptr;
  bool m_animating = false;
  std::atomic<bool> m_wholeMode{true};
  bool m_carInset = false;
  bool m_carTextureDirty = true;
  bool m_wholeTextEnabled = true;
  bool m_wholeTextVisible = false;
  bool m_carDrawingEnabled = true;
  float m_animValue = 0.0f;
  int64_t m_lastClickTime = 0;
  int64_t m_animStart = 0;
  int32_t m_animDuration = kTMCBarAnimDurationMs;
  float m_animFrom = 0.0f;
  float m_animTo = 0.0f;
  Clock m_wallClock = nullptr;
  Clock m_monotonicClock = nullptr;
};

}  // namespace veld
