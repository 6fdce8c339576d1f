// What the render controller reads and tells outside the view's state
// machine. The base answers as a view without scenes, components, binders
// or listeners would (nothing there: each check skips its step); the view
// framework's links (CZvViewControlerLinks) reach its render framework, its
// user parameters and its binders. The same object is the state machine
// controller's host.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace maco {
class TileGroup;
}  // namespace maco

class CZvRenderLinks {
 public:
  virtual ~CZvRenderLinks() {}

  // Clocks, milliseconds: monotonic and wall clock.
  virtual int64_t MonotonicMs();
  virtual int64_t WallClockMs();
  virtual int32_t GetEngineId() const { return -1; }
  // Whether the view's "[engineid=%d]" lines are written.
  virtual bool IsLogOn() const { return false; }

  // Scenes: code `code` with `argument` to scene `scene`; false without the
  // scene.
  virtual bool NotifyScene(int32_t scene, int32_t code, void* argument) {
    (void)scene;
    (void)code;
    (void)argument;
    return false;
  }
  virtual bool HasScene(int32_t scene) {
    (void)scene;
    return false;
  }
  // The tile group of the scene's tile manager; null without one.
  virtual vitrel::SmartPtr<maco::TileGroup> GetSceneTiles(int32_t scene);
  // The common scene's mask layer: the show flag and the colour; false
  // without the common scene.
  virtual bool SetMaskLayer(bool show) {
    (void)show;
    return false;
  }
  virtual bool SetMaskLayerColor(const float color[4]) {
    (void)color;
    return false;
  }

  // The user parameters' frame request (LowerStillCount of the main map's
  // frame-buffer control).
  virtual void RequestFrames(int32_t count) { (void)count; }
  // The camera manager's camera mode, and the user parameters' switch flag.
  virtual int32_t GetCameraMode() { return 0; }
  virtual void SetCameraModeSwitch(bool switched) { (void)switched; }
  // In the first screen the render framework's camera updates itself.
  virtual void UpdateCamera() {}
  // The six post-effect parameters of the current render queue set.
  virtual void SetLightStyle(const float values[6]) { (void)values; }
  // The performance controller's per-frame LOD update.
  virtual void UpdateLod() {}

  // The user parameters' layer switches (1, 19, 35), enabled keys and
  // debug query.
  virtual bool IsLayerOn(int32_t layer) {
    (void)layer;
    return false;
  }
  virtual bool IsKeyEnabled(int32_t key) {
    (void)key;
    return false;
  }

  // The label component of the user parameters: present; its item list
  // empty; its state; its completion query; whether all labels are
  // processed.
  virtual bool HasLabelComponent() { return false; }
  virtual bool LabelItemsEmpty() { return true; }
  virtual int32_t LabelComponentState() { return 0; }
  virtual bool LabelComponentComplete() { return false; }
  virtual bool AllLabelsProcessed() { return false; }
  // Data loading: queued data-load tasks of task proxy 0, and the label
  // collector's item count (-1 without the collector).
  virtual int32_t QueuedDataLoadTasks() { return 0; }
  virtual int32_t LabelCollectorItems() { return -1; }

  // The indoor component: present; its shown query; whether it has an
  // indoor building; its tile group 2.
  virtual bool HasIndoorComponent() { return false; }
  virtual bool IndoorShown() { return false; }
  virtual bool IndoorHasBuilding() { return false; }
  virtual vitrel::SmartPtr<maco::TileGroup> GetIndoorTiles();

  // The render status listener of the user parameters: (engine id, status).
  virtual void NotifyRenderStatus(int64_t status) { (void)status; }
  // The observer binder raises `event` (with task proxy 0 held); false
  // without the binder.
  virtual bool RaiseMapEvent(int32_t event) {
    (void)event;
    return false;
  }
  // The event track manager's first-frame duration and GLES records.
  virtual void SendFirstFrameRecords(const char* duration, const char* gles) {
    (void)duration;
    (void)gles;
  }
  // The render framework's start time (wall clock, milliseconds).
  virtual int64_t GetStartTimeMs() { return 0; }
  // The render device information: valid; context type; minor version.
  virtual bool GetDeviceInfo(int32_t* contextType, int32_t* minorVersion) {
    (void)contextType;
    (void)minorVersion;
    return false;
  }
  virtual int32_t GetGlContextType() { return 0; }
  // The tracker's effects reach the user parameters when the first screen
  // completes.
  virtual void ApplyFirstScreenEffects(uint32_t initialFlags, bool sceneEffect, bool sceneOption) {
    (void)initialFlags;
    (void)sceneEffect;
    (void)sceneOption;
  }
};
