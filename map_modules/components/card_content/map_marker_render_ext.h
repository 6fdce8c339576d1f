// An optional render feature of a card marker: the frame buffer, a
// parameter extension or element rotations. The hooks do nothing unless
// an extension overrides them.
#pragma once

namespace vitrel {
class Framework;
}  // namespace vitrel

#include <string>

namespace veld {

struct MapCardControl;
struct MapMarkerRenderCtx;

class MapMarkerRenderExt {
 public:
  MapMarkerRenderExt() = default;
  virtual ~MapMarkerRenderExt() = default;
  MapMarkerRenderExt(const MapMarkerRenderExt&) = delete;
  MapMarkerRenderExt& operator=(const MapMarkerRenderExt&) = delete;

  // Once per drawn node, with the node's element name.
  virtual void applyToNode(const std::string& element, MapCardControl* control, MapMarkerRenderCtx* ctx) {
    (void)element;
    (void)control;
    (void)ctx;
  }
  // At the start of each card render.
  virtual void onFrame(vitrel::Framework* framework) { (void)framework; }
};

}  // namespace veld
