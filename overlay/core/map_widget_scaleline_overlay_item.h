// The scale line: a horizontal bar with end ticks whose length in pixels is
// a round ground distance taken by zoom level from a table, the distance
// written above it with digit and unit pictures, and a logo beside it.
// Recomputed from the camera every frame; day and night use their own
// pictures and line colours.
#pragma once

#include <stdint.h>

#include "overlay/core/map_widget_overlay.h"

namespace veld {

// Ground distances of the bar in metres, by table index.
inline constexpr int32_t kScaleLineDistanceCount = 22;
inline constexpr int32_t kScaleLineDistances[kScaleLineDistanceCount] = {
    5000000, 2000000, 1000000, 500000, 200000, 100000, 50000, 30000, 20000, 10000, 5000,
    2000,    1000,    500,     200,    100,    50,     25,    10,    5,     2,     1};
// Below this zoom the index stays at kScaleLineLowZoomIndex; indexes below
// kScaleLineFirstDrawnIndex draw nothing.
inline constexpr int32_t kScaleLineLowZoomIndex = 2;
inline constexpr int32_t kScaleLineFirstDrawnIndex = 2;
inline constexpr int32_t kScaleLineMaxLength = 300;
inline constexpr int32_t kScaleLineMaxLengthFlipped = 240;
inline constexpr float kScaleLineDefaultMaxLevel = 20.0f;
inline constexpr int32_t kScaleLineMetresPerKilometre = 1000;
inline constexpr int32_t kScaleLineDigitColumns = 5;
inline constexpr int32_t kScaleLineDigitRows = 2;
inline constexpr int32_t kScaleLineFlippedGap = 12;
inline constexpr int32_t kScaleLineTickUp = 3;
inline constexpr int32_t kScaleLineTickDown = 4;
// The display scale below which the text shrinks: d / 6 + 0.5.
inline constexpr float kScaleLineSmallDisplay = 3.0f;
inline constexpr float kScaleLineDisplayDivisor = 6.0f;
inline constexpr float kScaleLineDisplayBase = 0.5f;
// Web Mercator.
inline constexpr double kScaleLineEarthRadius = 6378137.0;
inline constexpr double kScaleLineEquator = 40075016.68557849;
inline constexpr double kScaleLineHalfEquator = 20037508.342789244;
inline constexpr double kScaleLineTilePixels = 256.0;

struct WidgetScaleLineParam {
  float haloWidth = 0.0f;
  float lineWidth = 0.0f;
  uint32_t colorA = 0xFFFFFFFFu;
  uint32_t colorB = 0xFFFFFFFFu;
  int32_t reservedA = 0;
  int32_t digitOffsetX = 0;
  int32_t textOffsetY = 0;
  int32_t reservedB = 0;
  WidgetTexParam digitsDay;
  WidgetTexParam digitsNight;
  WidgetTexParam meterDay;
  WidgetTexParam meterNight;
  WidgetTexParam kilometerDay;
  WidgetTexParam kilometerNight;
  WidgetTexParam logoDay;
  WidgetTexParam logoNight;
};

// The table index of a zoom level.
int32_t ScaleLineIndex(float zoom);
// The bar length in pixels of `niceDistance` metres at the map centre's
// row; negative when there is no length (a ratio of 0 or below, or values
// that are not finite).
float ComputeScaleLineLength(int32_t niceDistance, float mapMaxLevel, double mapCenterY, float curMapLevel,
                             float zoomScaleRatio);

class MapWidgetScaleLineOverlayItem : public MapWidgetOverlayItem {
 public:
  MapWidgetScaleLineOverlayItem(int32_t priority, bool lock);
  ~MapWidgetScaleLineOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  void releaseWidgetTextures() override;

  void setParam(const WidgetScaleLineParam& param);
  void setLogoEnabled(bool enabled);
  void setLineEnabled(bool enabled);

  // This frame's results.
  int32_t getNiceDistance() const;
  int32_t getScaleLineLength() const;
  bool isTextDrawn() const;

 private:
  enum Picture : int32_t {
    kDigitsDay,
    kDigitsNight,
    kMeterDay,
    kMeterNight,
    kKilometerDay,
    kKilometerNight,
    kLogoDay,
    kLogoNight,
    kPictureCount,
  };

  const WidgetTexParam& pictureParam(int32_t picture) const;
  MapWidgetTexParam* picture(canvas_2d::ICanvasContext* ctx, int32_t which);
  void drawLogo(canvas_2d::ICanvasContext* ctx);
  void drawScaleLineText(canvas_2d::ICanvasContext* ctx);
  void drawBar(canvas_2d::ICanvasContext* ctx);
  void drawSegment(canvas_2d::ICanvasContext* ctx, float width, uint32_t argb, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1);

  WidgetScaleLineParam m_param;
  MapWidgetTexParam m_pictures[kPictureCount];
  bool m_lineEnabled = true;
  bool m_logoEnabled = true;
  bool m_textDrawn = false;
  bool m_day = true;
  int32_t m_logoOffsetX = 0;
  int32_t m_logoOffsetY = 0;
  int32_t m_niceDistance = 0;
  int32_t m_scaleLineLength = 0;
  float m_mapMaxLevel = kScaleLineDefaultMaxLevel;
  float m_mapZoomScaleRatio = 1.0f;
  float m_curMapLevel = 0.0f;
  double m_mapCenterX = 0.0;
  double m_mapCenterY = 0.0;
  float m_displayScale = 1.0f;
};

}  // namespace veld
