// One frame of a map card: its resource gate, the control's update from
// the card's position and the frame's context, the depth and layer limits,
// the auto-scale factor, the highlight alpha and the drawing of its render
// nodes between the render features' begin and end hooks (which stay
// balanced whenever the begin ran).
#pragma once

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class CMapCardComponent;
struct MapMarkerRenderCtx;

// Auto-scale factors below this stop the card's frame (compared in double
// precision).
inline constexpr double kCardMinAutoScale = 0.1;

// True when the card's nodes were drawn this frame.
bool RunCardLayoutPass(CMapCardComponent& card, vitrel::LayoutParameter* layout, MapMarkerRenderCtx& ctx);

}  // namespace veld
