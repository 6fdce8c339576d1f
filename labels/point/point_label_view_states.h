// The view states and parameters point labels read and write, and the
// camera projection they share: the label item and its parts read the
// view through these, never through the state machine directly.
//
// Threads: the view's logic thread (the per-thread snapshot of the view's
// states), except MachineBoolState, which reads the machine itself for
// labels made on the tile expansion threads.
#pragma once

#include <stdint.h>

#include "render/math/math.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

namespace veld {

// A boolean view state (false without a view or a snapshot).
bool PointLabelBoolState(vitrel::Framework* framework, int32_t id);
// Labels are also made on the tile expansion threads, where the per-thread
// copy would be taken while the logic thread writes the tables: one entry is
// read from the machine instead.
bool PointLabelMachineBoolState(vitrel::Framework* framework, int32_t id);
void PointLabelSetBoolState(vitrel::Framework* framework, int32_t id, bool value);
// An integer view state (0 without a view or a snapshot).
int32_t PointLabelIntState(vitrel::Framework* framework, int32_t id);
// A float view state or parameter (0 without a view or a snapshot).
float PointLabelFloatState(vitrel::Framework* framework, int32_t id);
float PointLabelFloatParam(vitrel::Framework* framework, int32_t id);
// The card density: float parameter 1, or parameter 10 when that is 0.
float PointLabelCardDensity(vitrel::Framework* framework);
// The camera elevation in degrees (0 on a flat map).
float PointLabelElevationDegrees(vitrel::Framework* framework);
// Whether cards are tested for occlusion: view state 222 is set and the
// camera elevation is at least float parameter 99.
bool PointCardOcclusionWanted(vitrel::Framework* framework);
// A world point projected to the screen (x, y pixels, z depth); false
// without a camera or when the point is not projected.
bool PointLabelProjectToScreen(vitrel::Camera* camera, const vitrel::Vector3d& world, vitrel::Vector3f& out);

}  // namespace veld
