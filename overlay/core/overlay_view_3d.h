// Whether a map view draws overlay items with their 3D geometry: the 3D
// turn arrow, the 3D polyline and navigation line, the coloured 3D lines
// and the arrow overlay's draw ratio switch between their 2D and their 3D
// point lists on this answer, asked once per frame.
//
// The view draws in 3D while its HD-mode display state is set (boolean
// engine state kBoolStateHdModeShow, which the host switches through view
// state MAP_STATE_IS_HD_MODE_SHOW_ON). A view without a state machine, or
// whose state machine has no such entry, draws in 2D.
//
// Any thread that may read the view's state machine (the logic thread in
// layouts, host threads in setters); the state machine locks itself.
#pragma once

namespace veld {

class IMapView;

bool ViewDrawsOverlaysIn3D(IMapView* view);

}  // namespace veld
