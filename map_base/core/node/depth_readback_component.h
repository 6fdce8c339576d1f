// The depth read-back: lets code on the logic thread ask whether a world
// point is hidden behind what the map has drawn. While it has users it reads
// back, on the render thread, the frame's depth-encoded colour pixels (at
// least once per capture interval, and in between when the camera moved),
// together with a snapshot of the camera they were drawn with.
//
// Threads: AddUser, RemoveUser, IsPointVisible and HitTest run on the logic
// thread; the render callback and the read-back completion on the render
// thread. Captures are double-buffered: the render thread reads pixels into
// a back capture that no reader can reach, and publishes it (with its camera
// snapshot) under the component's mutex once the read completed. A
// published capture is never written again; the render thread takes a new
// back capture instead of one a reader still holds.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
}

namespace maco {

// Answers of IsPointVisible.
inline constexpr int32_t kPointOutsideCapture = 0;
inline constexpr int32_t kPointVisible = 1;
inline constexpr int32_t kPointHidden = 2;
inline constexpr int32_t kPointNoCapture = 3;

// Capture interval of a new read-back (milliseconds).
inline constexpr float kDefaultCaptureIntervalMs = 400.0f;

// Camera moves that trigger a capture between intervals.
inline constexpr float kCaptureZoomStep = 0.1f;
inline constexpr float kCaptureAngleStepDegrees = 1.0f;
inline constexpr double kCaptureMoveLimit = 2.0;
// World units per metre of the move test's scale.
inline constexpr double kCaptureWorldUnitsPerMetre = 6.698324;
inline constexpr int32_t kCaptureReferenceZoom = 20;

// Values of the capture mode (integer engine state 30): 1 also captures
// when the camera moved, 2 never reads back.
inline constexpr int32_t kDepthCaptureOnCameraModeValue = 1;
inline constexpr int32_t kDepthCaptureOffValue = 2;

// Bit of the render settings' flag byte that turns the alpha test on.
inline constexpr uint8_t kCaptureAlphaTestBit = 0x10;

// The camera a capture was drawn with.
class CameraSnapshot : public vitrel::RefCounted {
 public:
  CameraSnapshot() = default;
  ~CameraSnapshot() override {}
  vitrel::Vector3d target;
  float view_proj[16] = {};
};

// One read-back: RGBA rows, bottom row first.
class DepthCapture : public vitrel::RefCounted {
 public:
  DepthCapture(int32_t x, int32_t y, int32_t width, int32_t height);
  ~DepthCapture() override {}

  int32_t GetX() const { return x_; }
  int32_t GetY() const { return y_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  size_t GetByteSize() const { return pixels_.size(); }
  uint8_t* GetPixels() { return pixels_.empty() ? nullptr : pixels_.data(); }
  const uint8_t* GetPixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  const CameraSnapshot* GetSnapshot() const { return snapshot_.Get(); }
  void SetSnapshot(CameraSnapshot* snapshot) { snapshot_ = snapshot; }

 private:
  int32_t x_;
  int32_t y_;
  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> pixels_;
  vitrel::SmartPtr<CameraSnapshot> snapshot_;
};

// What the render callback reads of the view at a frame.
struct CaptureView {
  // The camera's viewport (pixels).
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 0;
  int16_t height = 0;
  // Scale of the render target, and the render settings' density.
  float scale_x = 1.0f;
  float scale_y = 1.0f;
  float density = 1.0f;
  // The camera: target point, view-projection matrix (column-major), zoom,
  // elevation and rotation in degrees.
  vitrel::Vector3d target;
  float view_proj[16] = {};
  float zoom = 0.0f;
  float elevation = 0.0f;
  float rotation = 0.0f;
  // Integer engine state 30 (capture mode) and the render settings' flag byte.
  int32_t capture_mode = 0;
  uint8_t settings_flags = 0;
};

// The view side of the read-back: where the render callback hangs, what it
// reads of the view, and the pixel read.
class DepthCaptureSource {
 public:
  // Completion of a read: true when the pixels arrived.
  using ReadDone = std::function<void(bool ok)>;

  virtual ~DepthCaptureSource() = default;
  // Logic thread: installs / removes the per-frame render-thread callback.
  virtual bool InstallRenderCallback(std::function<void()> callback) = 0;
  virtual void RemoveRenderCallback() = 0;
  // Render thread: the view at this frame; false when there is none.
  virtual bool GetCaptureView(CaptureView* view) = 0;
  // Render thread: reads the w x h area at (x, y) of the frame into `out`
  // (w * h * 4 bytes, bottom row first) and calls `done`, now or later on
  // the render thread. False (and `done` is never called) when refused.
  virtual bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, ReadDone done) = 0;
};

// A scene's hit test: the world points where a world ray meets what the
// scene draws, nearest first. The read-back's HitTest asks the services of
// the address book below in its order.
class ScreenHitTestService {
 public:
  virtual ~ScreenHitTestService() = default;
  // Appends the points; false when the ray meets nothing of the scene.
  virtual bool HitTestRay(const vitrel::Vector3d& origin, const vitrel::Vector3d& direction,
                          std::vector<vitrel::Vector3d>* results) = 0;
};

// The hit tests the read-back asks, in this order: those of the collision
// kinds 128 and 1024, then the building plugin's.
enum class HitTestSlot : int32_t { kCollisionKind128 = 0, kCollisionKind1024 = 1, kBuildings = 2 };
inline constexpr int32_t kHitTestSlotCount = 3;

// Where a hit test lives in a view: (component host id, component key).
struct HitTestAddress {
  int32_t component_id = 0;
  uint32_t key = 0;
};

// The process-wide address book of the hit tests (component ids are
// process-wide); a later registration of a slot replaces the earlier one.
void RegisterHitTestService(HitTestSlot slot, const HitTestAddress& address);
void UnregisterHitTestService(HitTestSlot slot);
bool FindHitTestService(HitTestSlot slot, HitTestAddress* address);

// The map core's scene component: a component with the scene services of
// the common component host.
class SceneComponent : public vitrel::Component {
 public:
  SceneComponent() = default;
  ~SceneComponent() override {}

  virtual void Attach() = 0;
  virtual int32_t IsPointVisible(const vitrel::Vector3d& point, bool clamp, float tolerance) = 0;
  virtual void HitTest(const vitrel::Vector2f& screen_point, std::vector<vitrel::Vector3d>* results) = 0;
  virtual void AddUser(int32_t id) = 0;
  virtual void RemoveUser(int32_t id) = 0;
  virtual bool IsCapturing() = 0;
  virtual void RequestCapture() = 0;
  virtual void SetCaptureInterval(float milliseconds) = 0;
};

class DepthReadbackComponent : public SceneComponent {
 public:
  // Key of the component in the common component host.
  static constexpr uint32_t kKey = 0x4D430205u;

  // `source` (not owned) outlives the component; `now_ms` is the wall clock
  // in milliseconds (qtk's by default).
  DepthReadbackComponent(vitrel::Framework* framework, DepthCaptureSource* source,
                         std::function<int64_t()> now_ms = nullptr);
  // Removes the render callback when still capturing.
  ~DepthReadbackComponent() override;

  void Attach() override {}
  // 0 outside the capture, 1 visible, 2 hidden, 3 no capture yet.
  int32_t IsPointVisible(const vitrel::Vector3d& point, bool clamp, float tolerance) override;
  // The world ray of the screen point (the framework's map-core camera)
  // goes, while `results` is empty, to the hit tests of the address book in
  // their order, each found in the view's component table; nothing without
  // a map-core camera or a component table.
  void HitTest(const vitrel::Vector2f& screen_point, std::vector<vitrel::Vector3d>* results) override;
  void AddUser(int32_t id) override;
  void RemoveUser(int32_t id) override;
  bool IsCapturing() override;
  void RequestCapture() override;
  void SetCaptureInterval(float milliseconds) override;

  // The render callback (render thread, once per frame while capturing).
  void OnRenderFrame();

  // The published capture (a new reference), or null.
  vitrel::SmartPtr<DepthCapture> GetCurrentCapture();
  bool IsAlphaTestOn();
  vitrel::Framework* GetFramework() const { return framework_; }

 private:
  // The camera test between intervals; stores what moved.
  bool CameraMoved(const CaptureView& view);
  void OnReadDone(vitrel::SmartPtr<DepthCapture> capture, vitrel::SmartPtr<CameraSnapshot> snapshot, bool ok);

  vitrel::Framework* framework_;
  DepthCaptureSource* source_;
  std::function<int64_t()> now_ms_;

  // Logic thread (with the capturing flag, also read under the mutex).
  std::set<int32_t> users_;

  qtk::Mutex mutex_;
  // Under mutex_.
  bool capturing_ = false;
  vitrel::SmartPtr<DepthCapture> current_;
  int64_t last_capture_ms_ = 0;
  float capture_interval_ms_ = kDefaultCaptureIntervalMs;
  bool alpha_test_ = true;
  // Render thread only (and under mutex_ when handed over).
  vitrel::SmartPtr<DepthCapture> back_;
  bool read_pending_ = false;
  vitrel::Vector3d camera_target_;
  float camera_elevation_ = 0.0f;
  float camera_rotation_ = 0.0f;
  float camera_zoom_ = 0.0f;
};

}  // namespace maco
