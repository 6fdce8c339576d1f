// The view's colour-pick controller. Clients file pick requests (screen
// points and a callback); while the colour-pick layout node lays out its
// children, every pickable feature draws itself into a half-size off-screen
// target in a flat colour that encodes a pick id (GetPickColor); the render
// thread reads the target back and decodes the pixels under the request
// points; the next Execute on the logic thread hands each request's callback
// the items that the decoded ids stand for.
//
// Threads: AddPickRequest and Execute run on the logic thread; the begin and
// end steps, GetPickColor and IsPickMissed on the thread that lays out the
// colour-pick node; the read-back on the render thread. The request lists
// and the pick target are shared between the logic and the layout thread and
// are guarded by the controller's mutex: the begin step takes the mode's
// requests out of its list under that mutex, and the pass then owns them. A
// finished pass reaches the logic thread through the event queue (its own
// mutex); whoever hands a pass on no longer touches it.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map_base/core/node/color_pick_layout_node.h"
#include "map_base/core/node/render_commands.h"
#include "map_base/pick/pick_types.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/math/math.h"
#include "render/system/render_system.h"

namespace vitrel {
class Camera;
class LayoutParameter;
}  // namespace vitrel

namespace maco {

class FboTarget;
class LightShadowStyle;

class PickControler;
// The controller's key in the view's service table.
inline constexpr vitrel::ServiceKey<PickControler> kPickControlerService{vitrel::ServiceSlot::kPickControler};
// The first pick id of a pass (opaque black) and the clear colour of the
// target (opaque white; no feature ever holds it).
inline constexpr uint32_t kFirstPickId = 0xFF000000u;
inline constexpr uint32_t kPickClearId = 0xFFFFFFFFu;
// The pick target is this fraction of the screen in each direction.
inline constexpr float kPickSizeFactor = 0.5f;
// Target and pixel buffer are released after this long without a request.
inline constexpr int64_t kPickIdleReleaseMs = 3000;
inline constexpr int32_t kPickBytesPerPixel = 4;

// The read-back memory of a pass: width x height RGBA pixels, bottom row
// first.
class PickPixelBuffer : public vitrel::RefCounted {
 public:
  PickPixelBuffer(int32_t width, int32_t height);
  ~PickPixelBuffer() override {}

  int32_t GetX() const { return 0; }
  int32_t GetY() const { return 0; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  size_t GetByteSize() const { return pixels_.size(); }
  uint8_t* GetPixels() { return pixels_.data(); }

 private:
  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> pixels_;
};

// One answered request of a pass.
struct PickResult {
  PickCallback callback;
  vitrel::SmartPtr<vitrel::RefCounted> user_object;
  std::unordered_set<uint32_t> colors;
};

class PickEventQueue;

// One pass: its requests, the ids it gave out and, after the read-back, its
// results.
class PickReadFbo : public vitrel::RefCounted {
 public:
  PickReadFbo() = default;
  ~PickReadFbo() override {}

  // What the read-back context carries to the render thread.
  struct Context {
    vitrel::SmartPtr<PickPixelBuffer> pixels;
    vitrel::SmartPtr<PickEventQueue> queue;
    vitrel::SmartPtr<PickReadFbo> fbo;
  };

  // Render thread: decodes the pixels of `result` under every request point
  // into the pass's results, then hands the pass to the context's queue.
  // Frees `user_data` (a Context).
  static void ReadPixelCallback(const vitrel::ReadPixelResult& result, void* user_data);

  // The id of a pixel with bytes R, G, B, A in memory order.
  static uint32_t PixelToId(const uint8_t* rgba);

  std::vector<PickRequest> requests;
  std::vector<PickResult> results;
  std::unordered_map<uint32_t, PickItem> color_map;
  std::unordered_map<int64_t, uint32_t> guid_maps[2];
  float point_scale = 1.0f;
  // The truncated zoom level of the view when the pass was laid out: the
  // level under which the pass's picked styles are recorded.
  int32_t level = 0;
};

using PickReadContext = PickReadFbo::Context;

// Finished passes on their way from the render to the logic thread.
class PickEventQueue : public vitrel::RefCounted {
 public:
  PickEventQueue() = default;
  ~PickEventQueue() override {}
  void Push(vitrel::SmartPtr<PickReadFbo> fbo);
  // The oldest pass, or null.
  vitrel::SmartPtr<PickReadFbo> Pop();

 private:
  qtk::Mutex mutex_;
  std::deque<vitrel::SmartPtr<PickReadFbo>> queue_;
};

// The read-back command of a pass: reads the pick target into the pass's
// pixel buffer on the render thread and calls the pass's callback. A command
// destroyed before it ran frees its context, and the pass is never answered.
class PickReadNode : public TargetRenderObj {
 public:
  PickReadNode(int32_t x, int32_t y, int32_t width, int32_t height, std::unique_ptr<PickReadContext> context);
  ~PickReadNode() override;
  void Render(vitrel::RenderDrawParameter* parameter) override;

 private:
  int32_t x_;
  int32_t y_;
  int32_t width_;
  int32_t height_;
  std::unique_ptr<PickReadContext> context_;
};

class PickControler : public vitrel::RegistryObject, public ColorPickSteps {
 public:
  // `now_ms` is the logic thread's clock in milliseconds (qtk's monotonic
  // clock by default).
  explicit PickControler(vitrel::Framework* framework = nullptr, std::function<int64_t()> now_ms = nullptr);
  ~PickControler() override;

  // The controller registered under kPickControlerService, or null.
  static vitrel::SmartPtr<PickControler> Find(vitrel::Framework* framework);

  // Keeps the framework and hands the controller to the colour-pick nodes.
  void Attach(vitrel::Framework* framework, const std::vector<ColorPickLayoutNode*>& nodes);

  // Logic thread.
  void AddPickRequest(const PickRequest& request, PickMode mode);
  // Answers the finished passes, then releases the target when idle.
  void Execute(int32_t unused);
  void Update(int32_t budget_ms) override { Execute(budget_ms); }
  void ReleaseIfIdle();

  // The view's screen scale factor (physical pixels per logical unit of the
  // request points); 1 until set.
  void SetScreenScaleFactor(float factor);

  // Layout thread of the colour-pick node.
  bool HasPendingPick(int32_t mode) override;
  void LayoutBeginNode(int32_t mode, vitrel::LayoutParameter* lp) override;
  void LayoutEndNode(int32_t mode, vitrel::LayoutParameter* lp) override;
  // The draw colour (r, g, b, a) of `item` in the open pass; opaque white
  // (the clear colour) outside a pass.
  vitrel::Vector4f GetPickColor(const PickItem& item);
  // True when no ray through a point of the open pass's requests crosses the
  // box (minimum and maximum corner, world units).
  bool IsPickMissed(const vitrel::AABBox3d& box);

  // The light-shadow style of the picked object `id` for `mode` (the
  // truncated zoom level), or null: the style the last answered pass laid
  // out at that level picked for the id, else the style set for every level
  // with SetPickResult.
  vitrel::SmartPtr<LightShadowStyle> GetPickResult(int32_t id, int32_t mode);
  // Records (null forgets) the light-shadow style of `id` for every level.
  void SetPickResult(int32_t id, LightShadowStyle* style);

  // State for tests and diagnostics.
  bool HasTarget();
  int32_t GetPickWidth();
  int32_t GetPickHeight();
  vitrel::SmartPtr<PickEventQueue> GetEventQueue() const { return events_; }

 private:
  vitrel::SmartPtr<PickEventQueue> events_;
  // Layout thread: the open pass.
  vitrel::SmartPtr<PickReadFbo> current_;
  vitrel::Camera* pass_camera_ = nullptr;
  // Layout thread: the target and pixel buffer of the open pass (the idle
  // release on the logic thread may drop the controller's own references
  // while a pass is open).
  vitrel::SmartPtr<FboTarget> pass_target_;
  vitrel::SmartPtr<PickPixelBuffer> pass_pixels_;

  // Under mutex_: the target, the pixel buffer, the requests and the scale.
  qtk::Mutex mutex_;
  vitrel::SmartPtr<FboTarget> target_;
  int16_t target_width_ = 1;
  int16_t target_height_ = 1;
  vitrel::SmartPtr<PickPixelBuffer> pixels_;
  std::vector<PickRequest> requests_[2];
  float screen_scale_ = 1.0f;

  float pick_size_factor_ = kPickSizeFactor;
  // Layout thread: the viewport command of the open pass.
  vitrel::SmartPtr<ViewportRenderObj> viewport_;
  vitrel::Framework* framework_;
  std::function<int64_t()> now_ms_;
  // Logic thread.
  int64_t last_request_ms_ = 0;
  int64_t last_execute_ms_ = 0;
  // Layout thread.
  uint32_t next_id_ = kFirstPickId;
  int32_t mode_ = 0;
  // Records the styles of the items a pass picked under the pass's level,
  // replacing what an earlier pass picked at that level (logic thread).
  void RecordPickedStyles(const PickReadFbo& pass, const std::vector<const PickInfo*>& answers);

  // Under mutex_: light-shadow styles by pick id, for every level (set by
  // the host) and by level and id (from the answered passes).
  std::unordered_map<int32_t, vitrel::SmartPtr<LightShadowStyle>> pick_styles_;
  std::unordered_map<int32_t, std::unordered_map<int32_t, vitrel::SmartPtr<LightShadowStyle>>> picked_styles_;
};

}  // namespace maco
