// The plain options of a polyline that the host sets and the layout reads:
// the pattern step, the fill colour flag, the B, C and D switches, the
// extra distance, the hit width and its mode, and the flat line builder.
// The setters and getters take the item's lock (the D switch is an atomic
// read and written without it); the layout on the logic thread reads
// values() as they are.
// The body reads the item that holds it: map_polyline_overlay_item_options.cpp.
#pragma once

#include <stdint.h>

#include <atomic>

#include "overlay/line/polyline_constants.h"

namespace veld {

class MapPolylineOverlayItem;

struct PolylineLineSwitches {
  int32_t patternSpacing = 0;
  bool fillColorFlag = false;
  bool flagB = true;
  bool flagC = false;
  double extraDistance = kPolylineDefaultExtraDistance;
  int32_t hitWidth = 0;
  int32_t hitWidthMode = 0;
  bool flatLineBuilder = false;
};

class PolylineLineOptions {
 public:
  explicit PolylineLineOptions(MapPolylineOverlayItem& item) : m_item(item) {}
  PolylineLineOptions(const PolylineLineOptions&) = delete;
  PolylineLineOptions& operator=(const PolylineLineOptions&) = delete;

  // The values as they are, without the lock (the logic thread's layout).
  const PolylineLineSwitches& values() const { return m_values; }

  void setPatternSpacing(int32_t spacing);  // locked
  void setFlagD(bool flag);
  bool getFlagD() const;
  // Locked; a change refills the queued passes.
  void setFillColorFlag(bool flag);
  bool getFillColorFlag() const;           // locked
  void setFlagB(bool flag);                // locked
  bool getFlagB() const;                   // locked
  void setExtraDistance(double distance);  // locked
  double getExtraDistance() const;         // locked
  // Stores the C switch (the item's setFlagC, which kinds extend, holds
  // the lock).
  void storeFlagC(bool flag) { m_values.flagC = flag; }
  bool getFlagC() const;               // locked
  void setHitWidth(int32_t width);     // locked
  int32_t getHitWidth() const;         // unlocked
  void setHitWidthMode(int32_t mode);  // locked
  void setFlatLineBuilder(bool flat);  // locked

 private:
  MapPolylineOverlayItem& m_item;
  PolylineLineSwitches m_values;
  std::atomic<bool> m_flagD{true};
};

}  // namespace veld
