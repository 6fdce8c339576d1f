// The view transition of a map view: the view framework's fade transition,
// kept in the base view's object registry under id 5.
#pragma once

#include "map_modules/framework/view_framework/controllers/zv_fade_transition_controler.h"

namespace veld {

using MapViewTransition = ::FadeTransitionControler;

}  // namespace veld
