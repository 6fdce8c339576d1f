// The point style overlay (type 24): style-driven card points with
// clustering. It hands each of its items a style record and expands or
// collapses clusters.
//
// Placeholder: clustering and the style documents the records come from
// are not built; the overlay holds its items like the default overlay and
// keeps the focus-style switch its items ask for (off until set).
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/business/overlay/map_base_overlay.h"
#include "map_modules/business/overlay/map_overlay_type_codes.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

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

// What a style overlay's update is given.
struct OverlayStyleParam {
  vitrel::Framework* framework = nullptr;
  const void* camera = nullptr;
  int32_t zoomLevel = 0;
  bool styleChanged = false;
};

// The style-driven overlays (codes 24 and 25): the scene hands them the
// style state when the whole-number zoom or the style changes, and the
// engine parameter they listen to.
// Placeholder: keeps the last update and parameter value with their
// counts; restyles no item yet.
// What the overlay scene drives in the style overlays: re-styling when the
// whole-number zoom or the style changes, and the engine parameter the
// overlays that ask for it listen to.
class PointStyleOverlayOperations {
 public:
  virtual ~PointStyleOverlayOperations() = default;
  virtual bool wantsParameterUpdates() const = 0;
  virtual void onParameterChanged(vitrel::Framework* framework, int32_t value) = 0;
  virtual void UpdateStyleData(const OverlayStyleParam& param, bool zoomChanged) = 0;
};

// The style operations of an overlay; null for an overlay of another kind.
inline PointStyleOverlayOperations* PointStyleOperationsOf(MapBaseOverlay* overlay) {
  return dynamic_cast<PointStyleOverlayOperations*>(overlay);
}

class MapStyleOverlayBase : public MapBaseOverlay, public PointStyleOverlayOperations {
 public:
  MapStyleOverlayBase(int32_t type, bool lock) : MapBaseOverlay(type, lock) {}
  // The kind takes every parameter change (it keeps them).
  bool wantsParameterUpdates() const override { return true; }
  void onParameterChanged(vitrel::Framework* framework, int32_t value) override;
  void UpdateStyleData(const OverlayStyleParam& param, bool zoomChanged) override;

  struct StyleRecord {
    int32_t updates = 0;
    OverlayStyleParam lastParam;
    bool lastZoomChanged = false;
    int32_t parameterChanges = 0;
    int32_t lastParameter = 0;
  };
  StyleRecord getStyleRecord() const;

 private:
  mutable std::mutex m_styleMutex;
  StyleRecord m_record;
};

class MapPointStyleOverlay : public MapStyleOverlayBase {
 public:
  explicit MapPointStyleOverlay(bool threadSafe) : MapStyleOverlayBase(kMapOverlayTypePointStyle, threadSafe) {}
  // Whether focus changes switch the style state of the items' cards.
  void setFocusStyleEnabled(bool on) { m_focusStyle = on; }
  bool isFocusStyleEnabled() const { return m_focusStyle; }

 private:
  bool m_focusStyle = false;
};

}  // namespace veld
