// The map status report: a one-line JSON snapshot of a map view and its
// render device (EGL and surface state, render pause history, the view's
// last render and cull figures, camera and shown layers), for diagnosing
// blank or frozen maps.
#pragma once

#include <stddef.h>

namespace veld {

class CZvOrvoController;
class IMapView;

// Room of a native handle's or a counter's text in the report.
inline constexpr size_t kStatusHandleTextSize = 32;

// Writes the report of `view` and its render device into the std::string at
// `valueOut`; false only for a null valueOut. Safe on any thread: the view's
// part is the status record its threads last published.
bool getMapStatus(CZvOrvoController* controller, IMapView* view, void* valueOut);

}  // namespace veld
