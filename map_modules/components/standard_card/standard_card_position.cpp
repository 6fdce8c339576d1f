/*
 * Converts card positions between degrees and level-20 world units, and decides whether an anchor
 * lies above the horizon line, projecting it through the camera unless a screen y is given.
 */
#include "map_modules/components/standard_card/standard_card_position.h"

#include "app/geo_conversions.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {

vitrel::Vector3d DefaultCardPositionConverter::toWorld(const vitrel::Vector3d& p) const {
  // Points hold longitude in x and latitude in y, while this call takes latitude first.
  const orvo_app::P20Point world = orvo_app::LonLatToP20(p.y, p.x);
  return vitrel::Vector3d{world.x, world.y, metresToWorld(p.z)};
}

vitrel::Vector3d DefaultCardPositionConverter::toLonLat(const vitrel::Vector3d& world) const {
  const orvo_app::LatLonDegrees ll = orvo_app::P20ToLonLat(world.x, world.y);
  return vitrel::Vector3d{ll.longitude, ll.latitude, world.z / kCardWorldUnitsPerMetre};
}

bool CardAboveHorizon(vitrel::Framework* framework, const CardHorizonLine& horizon, const vitrel::Vector3d& world,
                      const float* screenY) {
  if (framework == nullptr) return false;
  vitrel::StateMachine* states = framework->GetStateMachine();
  if (states != nullptr &&
      (states->GetBool(vitrel::kBoolStateGlobe) || states->GetBool(vitrel::kBoolStateExcludesGlobe) ||
       states->GetBool(vitrel::kBoolStateInStateList))) {
    // These view states switch the test off, so the card counts as not above the line.
    return false;
  }
  const float line = horizon ? horizon(framework) : kCardNoHorizonLine;
  if (line <= kCardNoHorizonLine) return false;
  float y = 0.0f;
  if (screenY != nullptr) {
    y = *screenY;
  } else {
    vitrel::Camera* camera = framework->GetCamera();
    if (camera == nullptr) return false;
    const bool tilted = states != nullptr && states->GetFloat(vitrel::kFloatStateCameraPitch) > 0.0f;
    vitrel::Vector3f screen;
    // Without tilt the height is projected as 0. A failed projection also gives false.
    if (!camera->WorldToScreen(screen, vitrel::Vector3d{world.x, world.y, tilted ? world.z : 0.0}, false)) return false;
    y = screen.y;
  }
  // Screen y grows downward: with the line at 200, y 150 is above it and y 200 is not.
  return line > y;
}

}  // namespace veld
