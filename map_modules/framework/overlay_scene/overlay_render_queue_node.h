// The overlay insertion points of the layout tree. Each is a layout node
// (OverlayRenderQueueNode) that the map configuration document places by
// type name ("overlay_background_begin" ... "overlay_earth_label_end"); the
// overlay scene queues overlays at nine of them during culling, and each
// node lays out its queue in the layout pass. The queues hold their
// overlays until the layout tree's per-frame reset (EndFrame) or reset.
//
// Threads: queueing, layout and reset on the logic thread only (a host's
// request to reset the queues is a flag the scene's next culling pass
// honours): a node takes no lock. Each queued overlay lays out under its
// own item lock scope, taken once per overlay.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "overlay/core/map_overlay_types.h"
#include "render/framework/layout/layout_node.h"

namespace veld {

// Ids of the insertion points in the built-in map configuration document.
enum OverlayInsertionPointId : int32_t {
  kOverlayBackgroundBegin = 700,
  kOverlayBackgroundEnd = 710,
  kOverlaySkyBegin = 702,
  kOverlayBuildBegin = 703,
  kOverlayBuildEnd = 704,
  kOverlayLabelBegin = 705,
  kOverlayLabelEnd = 706,
  kOverlayTop = 707,
  kOverlayPolygonEnd = 709,
  kOverlayRoadEnd = 708,
  kOverlayImmersiveGaussianEnd = 890,
  kOverlayBeforeTransparentLrhdRoad = 511,
  kOverlayEarthLabelBegin = 609,
  kOverlayEarthLabelEnd = 610,
};

// The two layout nodes under which the document places most of them.
inline constexpr int32_t kOverlayMapLayoutNode = 40;
inline constexpr int32_t kOverlayLabelLayoutNode = 60;

// The fourteen node type names in registration order.
inline constexpr const char* kOverlayInsertionPointNames[] = {
    "overlay_background_begin",
    "overlay_background_end",
    "overlay_sky_begin",
    "overlay_build_begin",
    "overlay_build_end",
    "overlay_label_begin",
    "overlay_label_end",
    "overlay_top",
    "overlay_polygon_end",
    "overlay_road_end",
    "overlay_immersive_gaussian_end",
    "overlay_before_transparent_lrhd_road",
    "overlay_earth_label_begin",
    "overlay_earth_label_end",
};

// A layout node with a list of layout commands: each runs with the layout
// parameter, in list order (sorted by order first when marked unsorted),
// while boolean engine state 315 is on.
class OverlayLayoutNodeBase : public vitrel::LayoutNode {
 public:
  struct Command {
    int32_t order = 0;
    std::function<void(vitrel::LayoutParameter*)> run;
  };

  OverlayLayoutNodeBase() = default;
  ~OverlayLayoutNodeBase() override;

  // Appends and marks the list unsorted.
  void addCommand(Command command);
  size_t getCommandCount() const { return m_commands.size(); }
  // Runs the commands as above.
  void layoutCommands(vitrel::LayoutParameter* param);
  // Empties the command list.
  virtual void reset();

 private:
  std::vector<Command> m_commands;
  bool m_unsorted = false;
};

class OverlayRenderQueueNode : public OverlayLayoutNodeBase {
 public:
  OverlayRenderQueueNode();
  ~OverlayRenderQueueNode() override;

  // Queues the overlay with a reference.
  void queueOverlay(const MapOverlayWrap& overlay);
  size_t getQueuedCount() const { return m_queue.size(); }
  const MapOverlayWrap& getQueuedAt(size_t index) const { return m_queue[index]; }

  // The commands, the layout objects and children, then Layout of every
  // queued overlay in queue order, each under its own item lock scope.
  void DoLayout(vitrel::LayoutParameter* param) override;
  // Releases the queue (keeping its storage), then the node's own reset.
  void EndFrame() override;
  // Empties the commands and the queue.
  void reset() override;

 private:
  std::vector<MapOverlayWrap> m_queue;
};

// Registers the fourteen insertion-point names with the class registry, each
// making a new OverlayRenderQueueNode (a name registered before keeps its
// creator).
void RegisterOverlayInsertionPoints();

}  // namespace veld
