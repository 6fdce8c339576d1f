/*
 * Feeds the map core's distance controller with the settings and the camera of one view.
 * SetLodConfig turns two records into two distance sets, and Update samples the current camera
 * each frame and passes it on. The dirty mark lives in the distance controller alone; this class
 * adds copies of the records, a configured flag and a count of recomputations.
 */
#include "map_modules/framework/view_framework/controllers/zv_lod_controler.h"

#include <vector>

#include "map_base/core/layout/lod_distance_controler.h"
#include "map_base/core/param/core_camera_angles.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

// With LodRecord's defaults the entry gets a near fraction of 0.3, a far fraction of 0.15, a
// minimum elevation of 40 degrees and zooms 16 to 19.
LodDistanceEntry LodEntryOf(const LodRecord& record, uint8_t set) {
  LodDistanceEntry entry;
  entry.enabled = record.enable ? 1 : 0;
  entry.set_index = set;
  entry.near_fraction = record.lod1;
  entry.far_fraction = record.lod2;
  entry.min_elevation_degrees = record.minPitch;
  entry.min_zoom = record.minLevel;
  entry.max_zoom = record.maxLevel;
  return entry;
}

}  // namespace

LodControler::LodControler(vitrel::Framework* framework, CZvMapUserParameter* userParam)
    : m_framework(framework), m_userParam(userParam), m_distances(vitrel::MakeSmart<LodDistanceControler>(framework)) {
  vitrel::ServiceTable(framework).Add(kLodDistanceControlerService, m_distances.Get());
}

// The render framework's registry may keep the distance controller longer
// than the view's camera lives: it lets the camera go.
LodControler::~LodControler() { m_distances->UpdateDistances(nullptr, LodViewSample()); }

void LodControler::SetLodConfig(const LodRecord& precision, const LodRecord& display) {
  m_precision = precision;
  m_display = display;
  m_configured = true;
  m_distances->Configure({LodEntryOf(precision, kLodPrecisionSet), LodEntryOf(display, kLodDisplaySet)});
}

void LodControler::MarkDirty() { m_distances->MarkDirty(); }

bool LodControler::IsChanged() const { return m_distances->IsDirty(); }

void LodControler::Update() {
  CZvCameraControlSet* cameras = m_userParam != nullptr ? m_userParam->getCameraControlSet() : nullptr;
  CZvMapCameraControl* control = cameras != nullptr ? cameras->current() : nullptr;
  MapCoreCamera* camera = control != nullptr ? control->getRenderCamera() : nullptr;
  // Without a camera the elevation and zoom keep the sample's defaults, and UpdateDistances is
  // still called, with a null camera as in the destructor.
  LodViewSample sample;
  if (camera != nullptr) {
    sample.elevation_degrees = maco::CameraElevationDegrees(*camera);
    sample.zoom = control->param().zoomLevel;
  }
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  if (states != nullptr) sample.top_row = states->GetFloat(kFloatStateLodTopRow);
  // Asked before UpdateDistances, because a recomputation there can clear the dirty mark and the
  // count would miss it.
  const bool due = m_distances->IsUpdatesEnabled() && m_distances->IsDirty();
  m_distances->UpdateDistances(camera, sample);
  if (due) ++m_recomputes;
}

}  // namespace maco
