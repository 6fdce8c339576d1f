// The point style overlay (type 24): style-driven card points with
// clustering. It hands each of its items a style record and expands or
// collapses clusters.
//
// Placeholder: clustering and the style documents the records come from
// are not built; the overlay holds its items like the default overlay and
// keeps the focus-style switch its items ask for (off until set).
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "map_modules/business/overlay/map_base_overlay.h"

namespace veld {

inline constexpr int32_t kMapOverlayTypePointStyle = 24;

// What a point style item's card is built from.
struct PointStyleRecord {
  int32_t width = 0;
  int32_t height = 0;
  // One or more layouts separated by "|"; the card takes the first.
  std::string templateText;
  std::string secondTemplateText;
  double lon = 0.0;
  double lat = 0.0;
  double height3 = 0.0;
  int32_t state = 0;
  bool display = true;
  float scale = 1.0f;
  // Extra card parameters, in the order they are given.
  std::vector<std::pair<std::string, std::string>> params;
  float pairA[2] = {0.0f, 0.0f};
  float pairB[2] = {0.0f, 0.0f};
  int32_t extraInt = 0;
  std::string text;
};

class MapPointStyleOverlay : public MapBaseOverlay {
 public:
  explicit MapPointStyleOverlay(bool threadSafe) : MapBaseOverlay(kMapOverlayTypePointStyle, threadSafe) {}
  // Whether focus changes switch the style state of the items' cards.
  void setFocusStyleEnabled(bool on) { m_focusStyle = on; }
  bool isFocusStyleEnabled() const { return m_focusStyle; }

 private:
  bool m_focusStyle = false;
};

}  // namespace veld
