/*
 * Routes the host's per-point data to the single property that the constructor creates: traffic
 * statuses with their palettes, or plain colours. Since the other pointer stays null, the null
 * check in each setter doubles as the test for the line's kind, and a call of the wrong kind has
 * no effect. Points must reach the line before the values added for them. After release() both
 * pointers are null and the queries answer false.
 */
#include "overlay/route/items/gradient_line_colors.h"

#include "overlay/line/map_polyline_overlay_item.h"

namespace veld {

// Declares a lock object that lives until the end of the enclosing scope, so the property call
// after it runs while the object exists. The fixed variable name allows one lock per scope, and
// __LINE__ expands to the line where the macro is used.
#define LINE_COLORS_LOCKED() MapBaseOverlayItem::ItemLock lineColorsLock_(&m_line, __LINE__)
#define LINE_COLORS_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock lineColorsLock_(&m_line, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

GradientLineColors::GradientLineColors(MapPolylineOverlayItem& line, MapPolyline3D* store, bool useColorProperty)
    : m_line(line) {
  if (useColorProperty) {
    m_colorProperty = std::make_unique<MapPolylineColorProperty>(&line, store);
  } else {
    m_statusProperty = std::make_unique<MapPolylineStatusProperty>(&line, store);
  }
}

GradientLineColors::~GradientLineColors() = default;

// Pointers handed out earlier by colorProperty() or statusProperty() dangle after this call.
void GradientLineColors::release() {
  m_statusProperty.reset();
  m_colorProperty.reset();
}

void GradientLineColors::setStatus(const int32_t* status, int32_t numPoint) {
  LINE_COLORS_LOCKED();
  if (m_statusProperty) m_statusProperty->setStatus(status, numPoint);
}

// The values belong to the newest points: with 10 points in the line and 3 statuses, entries 7 to
// 9 are written. More statuses than points are refused.
void GradientLineColors::addStatus(const int32_t* status, int32_t numPoint) {
  LINE_COLORS_LOCKED();
  if (m_statusProperty) m_statusProperty->addStatus(status, numPoint);
}

void GradientLineColors::setStatus3D(const int32_t* status, int32_t numPoint) {
  LINE_COLORS_LOCKED();
  if (m_statusProperty) m_statusProperty->setStatus3D(status, numPoint);
}

void GradientLineColors::addStatus3D(const int32_t* status, int32_t numPoint) {
  LINE_COLORS_LOCKED();
  if (m_statusProperty) m_statusProperty->addStatus3D(status, numPoint);
}

// `sideColors` may be null, and then only the main colours are replaced.
void GradientLineColors::setColors(const int32_t* colors, const int32_t* sideColors, int32_t numPoint) {
  LINE_COLORS_LOCKED();
  if (m_colorProperty) m_colorProperty->setColors(colors, sideColors, numPoint);
}

void GradientLineColors::addColors(const int32_t* colors, const int32_t* sideColors, int32_t numPoint) {
  LINE_COLORS_LOCKED();
  if (m_colorProperty) m_colorProperty->addColors(colors, sideColors, numPoint);
}

void GradientLineColors::setColors3D(const int32_t* colors, const int32_t* sideColors, int32_t numPoint) {
  LINE_COLORS_LOCKED();
  if (m_colorProperty) m_colorProperty->setColors3D(colors, sideColors, numPoint);
}

void GradientLineColors::addColors3D(const int32_t* colors, const int32_t* sideColors, int32_t numPoint) {
  LINE_COLORS_LOCKED();
  if (m_colorProperty) m_colorProperty->addColors3D(colors, sideColors, numPoint);
}

void GradientLineColors::setNeedColorGradient(bool need) {
  LINE_COLORS_LOCKED();
  if (m_statusProperty) {
    m_statusProperty->needColorGradient = need;
  } else if (m_colorProperty) {
    m_colorProperty->needColorGradient = need;
  }
}

bool GradientLineColors::getNeedColorGradient() const {
  LINE_COLORS_LOCKED_READ();
  if (m_statusProperty) return m_statusProperty->needColorGradient;
  if (m_colorProperty) return m_colorProperty->needColorGradient;
  return false;
}

void GradientLineColors::setNeedColorGradient3D(bool need) {
  LINE_COLORS_LOCKED();
  if (m_statusProperty) {
    m_statusProperty->needColorGradient3D = need;
  } else if (m_colorProperty) {
    m_colorProperty->needColorGradient3D = need;
  }
}

void GradientLineColors::setColorIndex(int32_t index) {
  LINE_COLORS_LOCKED();
  if (m_statusProperty) m_statusProperty->colorIndex = index;
}

// The first setThemedColor() can clear this flag, because it builds the themed copy through
// resetThemedPalette(). Switch the themed palette on after its colours are set.
void GradientLineColors::setUseThemedPalette(bool use) {
  if (m_statusProperty) m_statusProperty->useThemedPalette = use;
}

void GradientLineColors::setThemedColor(int32_t index, const float* fill, const float* side,
                                        const float* unselectedFill, const float* unselectedSide) {
  if (m_statusProperty) m_statusProperty->setThemedColor(index, fill, side, unselectedFill, unselectedSide);
}

// Also switches the themed palette off, besides copying the plain colours back over it.
void GradientLineColors::resetThemedPalette() {
  if (m_statusProperty) m_statusProperty->resetThemedPalette();
}

void GradientLineColors::setPalette(const float* fill, const float* side, const float* unselectedFill,
                                    const float* unselectedSide, int32_t count) {
  if (m_statusProperty) m_statusProperty->setPalette(fill, side, unselectedFill, unselectedSide, count);
}

// Tests the array pointer, which stays null until a set or add call has stored at least one value.
bool GradientLineColors::has2DColorData() const {
  if (m_statusProperty) return m_statusProperty->status().data() != nullptr;
  if (m_colorProperty) return m_colorProperty->colors().data() != nullptr;
  return false;
}

bool GradientLineColors::has3DColorData() const {
  if (m_statusProperty) return m_statusProperty->status3D().data() != nullptr;
  if (m_colorProperty) return m_colorProperty->colors3D().data() != nullptr;
  return false;
}

}  // namespace veld
