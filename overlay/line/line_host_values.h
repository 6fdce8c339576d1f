// The records the line and arrow items share: texture-coordinate
// rectangles, the item style pair, the host bridge's own values of the line
// items it drives and the arrow item's drawing properties.
#pragma once

#include <stdint.h>

#include <mutex>

namespace veld {

// A texture-coordinate rectangle.
struct OverlayRegion {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

inline bool operator==(const OverlayRegion& a, const OverlayRegion& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct OverlayItemStyle {
  int32_t first = 0;
  int32_t second = 0;
  int32_t reserved[4] = {0, 0, 0, 0};
};

// The host bridge's own values of the line items it drives (the polyline
// and the 3D arrow overlay's first items, and the route's line items):
// capability words, a style pair and item flags 1 to 5. Kept beside the
// line item's own state; the line items do not read them.
class MapLineHostValues {
 public:
  virtual ~MapLineHostValues() = default;

  // Capability words of the item (route items use bits 22 and 10).
  void setCapabilities(uint32_t first, uint32_t second) {
    std::lock_guard<std::mutex> lock(m_hostMutex);
    m_capabilities[0] = first;
    m_capabilities[1] = second;
  }
  uint32_t getCapability(int index) const {
    std::lock_guard<std::mutex> lock(m_hostMutex);
    return (index == 0 || index == 1) ? m_capabilities[index] : 0;
  }
  void setStyle(const OverlayItemStyle& style) {
    std::lock_guard<std::mutex> lock(m_hostMutex);
    m_style = style;
  }
  OverlayItemStyle getStyle() const {
    std::lock_guard<std::mutex> lock(m_hostMutex);
    return m_style;
  }
  // Item flags 1 to 5; other indices are ignored (read as 0).
  void setItemFlag(int32_t index, uint8_t value) {
    if (index < 1 || index > 5) return;
    std::lock_guard<std::mutex> lock(m_hostMutex);
    m_flags[index - 1] = value;
  }
  uint8_t getItemFlag(int32_t index) const {
    if (index < 1 || index > 5) return 0;
    std::lock_guard<std::mutex> lock(m_hostMutex);
    return m_flags[index - 1];
  }

 protected:
  mutable std::mutex m_hostMutex;  // the host values' own lock

 private:
  uint32_t m_capabilities[2] = {0, 0};
  OverlayItemStyle m_style;
  uint8_t m_flags[5] = {0, 0, 0, 0, 0};
};

// Animation record of an arrow item.
struct ArrowAnimation {
  int32_t period = 0;
  float speed = 0.0f;
};

// The arrow item's drawing properties beyond the line's.
struct ArrowItemProperties {
  int32_t fillMode = 0;
  int32_t blendFactors[2] = {0, 0};
  int32_t capStyles[3] = {0, 0, 0};
  ArrowAnimation animation;
  int32_t textureIndex = 0;
  double alpha = 0.0;
  int32_t offset[3] = {0, 0, 0};
  int32_t depthMode = 0;
  int32_t arrowStyle = 0;
  OverlayRegion arrowRegion;
  OverlayRegion bodyRegion;
  OverlayRegion tailRegion;
  OverlayRegion headRegion;
  float headValue = 0.0f;
  uint8_t headFlag = 0;
};

}  // namespace veld
