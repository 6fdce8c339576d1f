// The plain line options of MapPolylineOverlayItem (PolylineLineOptions), kept
// with the item that holds them and marking its queues dirty; the class is
// declared below the item, its body built on it.
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/polyline_line_options.h"

namespace veld {

#define OPTIONS_LOCKED() MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__)
#define OPTIONS_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

void PolylineLineOptions::setPatternSpacing(int32_t spacing) {
  OPTIONS_LOCKED();
  m_values.patternSpacing = spacing;
}

void PolylineLineOptions::setFlagD(bool flag) { m_flagD.store(flag); }
bool PolylineLineOptions::getFlagD() const { return m_flagD.load(); }

void PolylineLineOptions::setFillColorFlag(bool flag) {
  OPTIONS_LOCKED();
  if (flag != m_values.fillColorFlag) m_item.markQueuesDirty();
  m_values.fillColorFlag = flag;
}

bool PolylineLineOptions::getFillColorFlag() const {
  OPTIONS_LOCKED_READ();
  return m_values.fillColorFlag;
}

void PolylineLineOptions::setFlagB(bool flag) {
  OPTIONS_LOCKED();
  m_values.flagB = flag;
}

bool PolylineLineOptions::getFlagB() const {
  OPTIONS_LOCKED_READ();
  return m_values.flagB;
}

void PolylineLineOptions::setExtraDistance(double distance) {
  OPTIONS_LOCKED();
  m_values.extraDistance = distance;
}

double PolylineLineOptions::getExtraDistance() const {
  OPTIONS_LOCKED_READ();
  return m_values.extraDistance;
}

bool PolylineLineOptions::getFlagC() const {
  OPTIONS_LOCKED_READ();
  return m_values.flagC;
}

void PolylineLineOptions::setHitWidth(int32_t width) {
  OPTIONS_LOCKED();
  m_values.hitWidth = width;
}

int32_t PolylineLineOptions::getHitWidth() const { return m_values.hitWidth; }

void PolylineLineOptions::setHitWidthMode(int32_t mode) {
  OPTIONS_LOCKED();
  m_values.hitWidthMode = mode;
}

void PolylineLineOptions::setFlatLineBuilder(bool flat) {
  OPTIONS_LOCKED();
  m_values.flatLineBuilder = flat;
}

}  // namespace veld
