// OrvoEngineMapStates: the map states and the camera of one engine object's
// view. It makes and takes back the host's own map-state objects, copies a
// state into the view, and answers the camera queries from the current map
// state of the engine's own id: centre, zoom, angles, matrices, the screen
// corners in world coordinates and world units per pixel. Without a map
// state every query answers zeros.
#pragma once

#include <stdint.h>

#include "engine/orvo_engine_interfaces.h"

class OrvoEngineViewBinding;

class OrvoEngineMapStates {
 public:
  // Reads the hub, view and view size of `binding`, which belongs to the
  // same engine object and outlives this part.
  explicit OrvoEngineMapStates(const OrvoEngineViewBinding& binding);
  OrvoEngineMapStates(const OrvoEngineMapStates&) = delete;
  OrvoEngineMapStates& operator=(const OrvoEngineMapStates&) = delete;

  // ---- the host's map-state objects ----
  orvo_app::MapStateAccessor* newMapState(int32_t engineId);
  void destroyMapState(orvo_app::MapStateAccessor* state);
  orvo_app::MapStateAccessor* getCurrentMapState(int32_t engineId);
  void setMapState(int32_t engineId, orvo_app::MapStateAccessor* state);
  void setProjectionCenter(int32_t engineId, float x, float y);

  // ---- camera queries of the engine's own view ----
  OrvoSize2D getViewSize();
  OrvoRect2D getVisibleWorldRect();
  OrvoQuad2D getVisibleWorldQuad();
  OrvoPoint2D getMapCenter();
  float getMapZoomer();
  float getCameraDegree();
  float getMapAngle();
  float getFieldOfView();
  OrvoMatrix4 getViewMatrix();
  OrvoMatrix4 getProjectionMatrix();
  OrvoMatrix4 getViewProjectionMatrix();
  void screenToP20Point(float screenX, float screenY, double* outX, double* outY);
  void p20ToScreenPoint(double x, double y, double z, float* outX, float* outY);
  float getGLUnitWithWin(int32_t pixels, float zoom);

 private:
  // The current map state of the engine's own engine id, or null.
  orvo_app::MapStateAccessor* ownState();

  const OrvoEngineViewBinding& m_binding;
};
