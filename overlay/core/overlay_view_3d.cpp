/*
 * Reads one boolean state of the view; a null view, a missing state machine or an unknown entry
 * yields false before GetBool runs.
 */
#include "overlay/core/overlay_view_3d.h"

#include "map_modules/base_api/i_map_view.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {

bool ViewDrawsOverlaysIn3D(IMapView* view) {
  vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateHdModeShow) &&
         states->GetBool(vitrel::kBoolStateHdModeShow);
}

}  // namespace veld
