// The camera side of the SDK map-engine wrapper: the wrapper's own map
// state and view size seen as the overlay dispatcher's map owner and
// viewport, and the camera queries of the engine interface computed on
// them.
//
// Threads: the wrapper's (no lock, as the wrapper has none).
#pragma once

#include <stdint.h>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "engine/orvo_engine_interfaces.h"
#include "engine/sdk/orvo_sdk_map_state.h"

class GLOverlayDispatcher;

class OrvoSdkMapCamera : public OverlayContainerOwner, public SdkViewportInterface {
 public:
  // Over the wrapper's state (not owned).
  explicit OrvoSdkMapCamera(OrvoSdkMapState* state) : state_(state) {}

  void SetViewSize(double width, double height);
  void SetDispatcher(GLOverlayDispatcher* dispatcher) { dispatcher_ = dispatcher; }
  OrvoSize2D ViewSize() const { return OrvoSize2D{viewWidth_, viewHeight_}; }

  // The engine interface's camera queries.
  OrvoRect2D VisibleWorldRect() const;
  OrvoQuad2D VisibleWorldQuad() const;
  OrvoMatrix4 ViewMatrix() const;
  OrvoMatrix4 ProjectionMatrix() const;
  OrvoMatrix4 ViewProjectionMatrix() const;

  // OverlayContainerOwner.
  void GetScreenSize(double* width, double* height) override;
  void GetMapCenter(double* x, double* y) override;
  float GetMapZoomer() override;
  float GetCameraDegree() override;
  float GetMapAngle() override;
  const float* GetViewMatrix() override;
  const float* GetProjectionMatrix() override;
  const float* GetViewProjectionMatrix() override;
  float GetFieldOfView() override;
  void ScreenToWorld(float x, float y, double* worldX, double* worldY) override;
  void WorldToScreen(double x, double y, double z, double* screenX, double* screenY) override;
  float GetGLUnitWithWin(float pixels, float zoom) override;
  // The wrapper is always SDK-embedded: its own zoom.
  float GetEngineZoom() override;
  bool GetTerrainAltitude(float* altitude, int32_t x, int32_t y, int32_t level) override;
  void GetVisibleQuad(double quad[8]) override;
  // The wrapper's vector tile layer styles and density scale; none and 1
  // until the wrapper is set.
  void SetEngine(IOrvoEngine* engine) { engine_ = engine; }
  orvo_common::VectorLayerStyleStore* GetVectorLayerStyles() override {
    return engine_ != nullptr ? engine_->getCustomLayerStyleHolder() : nullptr;
  }
  float GetScaleFactor() override { return engine_ != nullptr ? engine_->getDeviceFloat() : 1.0f; }

  // SdkViewportInterface: the camera sample (eye x, eye y, eye height), the
  // view size and the sky height.
  void GetViewportOrigin(float* x, float* y, int32_t* mode) override;
  void GetViewportSize(double* width, double* height) override;
  float GetHorizonHeight() override;

 private:
  OrvoSdkMapState* state_;
  IOrvoEngine* engine_ = nullptr;
  GLOverlayDispatcher* dispatcher_ = nullptr;
  double viewWidth_ = 0.0;
  double viewHeight_ = 0.0;
  float viewProjection_[orvo_common::kSdkMatrixFloats] = {};
};
