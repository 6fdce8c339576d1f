#include "map_modules/business/overlay/line/overlay_line_renderer.h"

namespace veld {

// Placeholder: the renderers are not written yet; nothing is drawn.
void DrawLineMesh(IMapView* view, vitrel::LayoutParameter* layout, vitrel::RefQueueSet* queues,
                  const OverlayLineMesh& mesh, const OverlayLinePass& pass, const vitrel::CommandToken& token) {
  (void)view;
  (void)layout;
  (void)queues;
  (void)mesh;
  (void)pass;
  (void)token;
}

}  // namespace veld
