// The lane overlay registry of a view: the navigation overlays that are
// drawn inside the lane layers rather than in the overlay scene. The lane
// scene's layers ask it to draw every overlay of a type code into the
// layer being drawn; overlays of the overlay framework take part through
// ILaneOverlay.
//
// Threads: overlays are added and removed on the view's logic thread and
// drawn on the render thread. The list is replaced whole on every change
// (copy on write), so a draw reads a snapshot and takes no lock (a replaced
// list lives on until no read holds it).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "qtk/thread/shared_snapshot.h"

namespace vitrel {
class Texture;
}

namespace lane {

// The overlay type codes that the lane layers draw.
inline constexpr int32_t kLaneOverlayCodes[] = {20210407, 20220515, 20221230, 20230130, 20240401,
                                                20250327, 20250731, 20250805, 20251201, 20251222};
// The bus lane path overlay.
inline constexpr int32_t kLanePathBusOverlayCode = 20250327;

// A tint: red, green, blue, alpha.
struct LaneOverlayColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

class ILaneOverlay {
 public:
  virtual ~ILaneOverlay() = default;
  virtual int32_t laneOverlayCode() const = 0;
  // The overlay's render parameter for a lane layer (null: its default).
  virtual const void* laneRenderParameter(int32_t layerId) const = 0;
  // Draws into `target` (the lane layer's render target).
  virtual void drawLaneOverlay(void* target, const void* parameter) = 0;
  // The lane style's textures and tint for the overlay's items; overlays
  // that take none ignore it.
  virtual void applyLaneStyle(vitrel::Texture* first, vitrel::Texture* second, const LaneOverlayColor& color) {
    (void)first;
    (void)second;
    (void)color;
  }
  // Whether the overlay has had its lane style (overlays that take none:
  // always).
  virtual bool laneStyleApplied() const { return true; }
};

class LaneOverlayRegistry {
 public:
  LaneOverlayRegistry();
  virtual ~LaneOverlayRegistry();
  LaneOverlayRegistry(const LaneOverlayRegistry&) = delete;
  LaneOverlayRegistry& operator=(const LaneOverlayRegistry&) = delete;

  // Appends `overlay` (null: nothing).
  void AddOverlay(std::shared_ptr<ILaneOverlay> overlay);
  // False when `overlay` is not listed.
  bool RemoveOverlay(const ILaneOverlay* overlay);
  // The last listed overlay of `code`, or null.
  std::shared_ptr<ILaneOverlay> FindOverlay(int32_t code) const;
  // Prepares the target, then draws every overlay of `code` in list order
  // with its render parameter for `layerId`; the number drawn.
  size_t DrawOverlays(void* target, int32_t code, int32_t layerId);
  size_t Size() const;

 protected:
  // Called once per DrawOverlays before the first overlay draws.
  virtual void PrepareTarget(void* target) { (void)target; }

 private:
  using List = std::vector<std::shared_ptr<ILaneOverlay>>;

  // Never null.
  qtk::SharedSnapshot<List> m_list;
};

}  // namespace lane
