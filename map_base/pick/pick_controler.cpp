/*
 * Finds what lies under screen points by drawing pickable items in unique colours and reading the
 * pixels back. LayoutBeginNode takes the waiting requests and binds a cleared target; while the
 * pass is open, IsPickMissed culls boxes and GetPickColor hands out colours. LayoutEndNode commits
 * a read-back command, whose Render turns pixels into ids and pushes the pass to the event queue.
 * Execute pops it, maps ids to items and runs the callbacks. The requests, the id maps and the
 * results travel together in one PickReadFbo, and a mutex guards the state shared between these
 * steps.
 */
#include "map_base/pick/pick_controler.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "map_base/core/node/render_command_keys.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/node/render_target_base.h"
#include "map_base/core/style/light_shadow_style.h"
#include "qtk/clock.h"
#include "render/base/log.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/math/color.h"

namespace maco {

namespace {

constexpr char kPickLogTag[] = "maps";
constexpr float kArgbScale = 255.0f;

// The slab test of the ray start + t * direction (t >= 0) against the box.
bool RayHitsBox(const vitrel::Vector3d& start, const vitrel::Vector3d& direction, const vitrel::AABBox3d& box) {
  const double s[3] = {start.x, start.y, start.z};
  const double d[3] = {direction.x, direction.y, direction.z};
  const double lo[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
  const double hi[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
  // t_min starts at 0, so a box wholly behind the start is a miss; a start inside the box is a
  // hit. There is no upper end, so the far plane does not limit the ray.
  double t_min = 0.0;
  double t_max = INFINITY;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this pair of faces never crosses them, so it can hit only if it starts
    // between them. Handling it here also avoids dividing by zero.
    if (d[i] == 0.0) {
      if (s[i] < lo[i] || s[i] > hi[i]) return false;
      continue;
    }
    double t0 = (lo[i] - s[i]) / d[i];
    double t1 = (hi[i] - s[i]) / d[i];
    // A negative direction meets the maximum face first; the swap keeps t0 as the entry and t1 as
    // the exit.
    if (t0 > t1) std::swap(t0, t1);
    t_min = std::max(t_min, t0);
    t_max = std::min(t_max, t1);
    // The ray is inside the box only where the intervals of the three axes overlap, so an empty
    // overlap ends the test.
    if (t_min > t_max) return false;
  }
  return true;
}

// The size must be at least 1; ReadPixelCallback checks this before it asks for an index.
int32_t ClampIndex(int32_t value, int32_t size) {
  if (value < 0) return 0;
  if (value > size - 1) return size - 1;
  return value;
}

}  // namespace

uint32_t ColorToArgb32(float r, float g, float b, float a) {
  // The fraction is cut off, not rounded: 1.0 gives 255 and 0.5 gives 127.
  const auto byte = [](float v) { return static_cast<uint32_t>(v * kArgbScale) & 0xFFu; };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// --- pixel buffer, pass and queue ----------------------------------------------

PickPixelBuffer::PickPixelBuffer(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * kPickBytesPerPixel) {
}

// Rebuilds the ARGB id from bytes stored in the order R, G, B, A: {1, 2, 3, 255} gives 0xFF010203.
// This must match the byte order GetPickColor uses when it turns an id into a colour.
uint32_t PickReadFbo::PixelToId(const uint8_t* rgba) {
  return static_cast<uint32_t>(rgba[3]) << 24 | static_cast<uint32_t>(rgba[0]) << 16 |
         static_cast<uint32_t>(rgba[1]) << 8 | static_cast<uint32_t>(rgba[2]);
}

void PickReadFbo::ReadPixelCallback(const vitrel::ReadPixelResult& result, void* user_data) {
  // Takes ownership of user_data at once, so the context is freed on every return path.
  std::unique_ptr<PickReadContext> context(static_cast<PickReadContext*>(user_data));
  if (context == nullptr || !context->fbo) return;
  PickReadFbo* fbo = context->fbo.Get();
  VITREL_LOGI(kPickLogTag, "PickPixel Begin");
  const int32_t width = result.width;
  const int32_t height = result.height;
  // A stride of 0 or less stands for tightly packed rows.
  const int32_t stride = result.stride > 0 ? result.stride : width * kPickBytesPerPixel;
  // The last row needs no padding. With width 100, height 50 and stride 512, 512 * 49 + 400 =
  // 25488 bytes are enough. If the pixels are too few, each request still gets an answer, with no
  // colours.
  const bool readable = width > 0 && height > 0 &&
                        result.pixels.size() >= static_cast<size_t>(stride) * static_cast<size_t>(height - 1) +
                                                    static_cast<size_t>(width) * kPickBytesPerPixel;
  for (PickRequest& request : fbo->requests) {
    PickResult answer;
    answer.colors.max_load_factor(1.0f);
    if (readable) {
      for (const auto& point : request.points) {
        // Scales the request point to target pixels and cuts off the fraction: with a point_scale
        // of 1.5, x 41 reads column 61. Points beyond the edge read the nearest edge pixel.
        const int32_t tx = ClampIndex(static_cast<int32_t>(fbo->point_scale * static_cast<float>(point.first)), width);
        const int32_t ty =
            ClampIndex(static_cast<int32_t>(fbo->point_scale * static_cast<float>(point.second)), height);
        // The rows are stored bottom up while request points count from the top, so in a target 50
        // rows high a ty of 0 reads row 49.
        const size_t at = static_cast<size_t>(height - 1 - ty) * static_cast<size_t>(stride) +
                          static_cast<size_t>(tx) * kPickBytesPerPixel;
        // The ids form a set, so several points on one feature report it once.
        answer.colors.insert(PixelToId(&result.pixels[at]));
      }
    }
    VITREL_LOGI(kPickLogTag, "PickPixel Color Size: %d\n", static_cast<int32_t>(answer.colors.size()));
    answer.callback = std::move(request.callback);
    fbo->results.push_back(std::move(answer));
  }
  VITREL_LOGI(kPickLogTag, "PickPixel End");
  // Pushed after the results are complete, because Execute may take the pass as soon as it is in
  // the queue.
  if (context->queue) context->queue->Push(context->fbo);
}

void PickEventQueue::Push(vitrel::SmartPtr<PickReadFbo> fbo) {
  qtk::AutoLock lock(mutex_);
  queue_.push_back(std::move(fbo));
}

vitrel::SmartPtr<PickReadFbo> PickEventQueue::Pop() {
  qtk::AutoLock lock(mutex_);
  // Null means the queue is empty and ends the loop in Execute. Passes leave in the order they
  // were pushed.
  if (queue_.empty()) return nullptr;
  vitrel::SmartPtr<PickReadFbo> front = std::move(queue_.front());
  queue_.pop_front();
  return front;
}

// --- read-back command ------------------------------------------------------------

PickReadNode::PickReadNode(int32_t x, int32_t y, int32_t width, int32_t height,
                           std::unique_ptr<PickReadContext> context)
    : x_(x), y_(y), width_(width), height_(height), context_(std::move(context)) {}

PickReadNode::~PickReadNode() = default;

void PickReadNode::Render(vitrel::RenderDrawParameter* parameter) {
  // The context is handed over after a successful read, so a further Render of the same node stops
  // here and cannot answer twice.
  if (!target_ || context_ == nullptr) return;
  vitrel::ReadPixelResult result;
  vitrel::RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  if (!target_->Read(rs, result, x_, y_, width_, height_) || !result.ok) return;
  // The pass's pixel buffer keeps the last read-back.
  PickPixelBuffer* buffer = context_->pixels.Get();
  // The buffer has no stride of its own, so the copy is made only when the sizes agree and the
  // rows are tightly packed. The answers do not depend on it, as they are read from result.
  if (buffer != nullptr && buffer->GetWidth() == result.width && buffer->GetHeight() == result.height &&
      result.stride == result.width * kPickBytesPerPixel && result.pixels.size() >= buffer->GetByteSize()) {
    std::copy(result.pixels.begin(), result.pixels.begin() + static_cast<ptrdiff_t>(buffer->GetByteSize()),
              buffer->GetPixels());
  }
  // The callback becomes the owner of the released context and deletes it.
  PickReadFbo::ReadPixelCallback(result, context_.release());
}

// --- controller ---------------------------------------------------------------------

PickControler::PickControler(vitrel::Framework* framework, std::function<int64_t()> now_ms)
    : events_(vitrel::MakeSmart<PickEventQueue>()), framework_(framework), now_ms_(std::move(now_ms)) {
  if (!now_ms_) now_ms_ = [] { return qtk::MonotonicMillis(); };
}

PickControler::~PickControler() = default;

// Looks first among the styles recorded by the last pass at this level, then among those given to
// SetPickResult. The mode argument is compared with the pass's level, the whole-number zoom, and
// not with a PickMode value.
vitrel::SmartPtr<LightShadowStyle> PickControler::GetPickResult(int32_t id, int32_t mode) {
  qtk::AutoLock guard(&mutex_);
  auto level = picked_styles_.find(mode);
  if (level != picked_styles_.end()) {
    auto picked = level->second.find(id);
    if (picked != level->second.end()) return picked->second;
  }
  auto found = pick_styles_.find(id);
  return found == pick_styles_.end() ? nullptr : found->second;
}

void PickControler::RecordPickedStyles(const PickReadFbo& pass, const std::vector<const PickInfo*>& answers) {
  std::unordered_map<int32_t, vitrel::SmartPtr<LightShadowStyle>> styles;
  for (const PickInfo* info : answers) {
    for (const PickItem& item : info->items) {
      // Items with a negative style id or without a style are left out; for a repeated id the last
      // item wins.
      if (item.style_id >= 0 && item.style) styles[item.style_id] = item.style;
    }
  }
  qtk::AutoLock guard(&mutex_);
  // A pass replaces all styles of its level. One that picked nothing styled removes the level, so
  // styles of an earlier pick do not linger; other levels are untouched.
  if (styles.empty()) {
    picked_styles_.erase(pass.level);
  } else {
    picked_styles_[pass.level] = std::move(styles);
  }
}

void PickControler::SetPickResult(int32_t id, LightShadowStyle* style) {
  qtk::AutoLock guard(&mutex_);
  if (style == nullptr) {
    pick_styles_.erase(id);
  } else {
    pick_styles_[id] = style;
  }
}

vitrel::SmartPtr<PickControler> PickControler::Find(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kPickControlerService);
}

void PickControler::Attach(vitrel::Framework* framework, const std::vector<ColorPickLayoutNode*>& nodes) {
  framework_ = framework;
  for (ColorPickLayoutNode* node : nodes) {
    if (node != nullptr) node->SetPickControler(this);
  }
}

void PickControler::AddPickRequest(const PickRequest& request, PickMode mode) {
  // The mode is used as an index into requests_, so other values are turned away first.
  if (mode != kPickModeNormal && mode != kPickModeNoHeight) return;
  {
    qtk::AutoLock lock(mutex_);
    requests_[mode].push_back(request);
  }
  // Stamped with the time of the last Execute, not the current time. The idle span in
  // ReleaseIfIdle is therefore counted from that Execute.
  last_request_ms_ = last_execute_ms_;
}

void PickControler::SetScreenScaleFactor(float factor) {
  qtk::AutoLock lock(mutex_);
  // Zero and negative factors are ignored, because IsPickMissed divides by this value.
  if (factor > 0.0f) screen_scale_ = factor;
}

bool PickControler::HasPendingPick(int32_t mode) {
  if (mode != kPickModeNormal && mode != kPickModeNoHeight) return false;
  qtk::AutoLock lock(mutex_);
  return !requests_[mode].empty();
}

void PickControler::LayoutBeginNode(int32_t mode, vitrel::LayoutParameter* lp) {
  if (mode != kPickModeNormal && mode != kPickModeNoHeight) return;
  mode_ = mode;
  // Ids start over with each pass. They have a meaning only together with the color_map of the
  // same pass, which is why the map travels with it.
  next_id_ = kFirstPickId;
  current_ = vitrel::MakeSmart<PickReadFbo>();
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  if (states != nullptr && states->IsValidId(vitrel::kStateTableFloat, vitrel::kFloatStateZoom)) {
    // The zoom is cut to a whole level: 17.8 gives 17. RecordPickedStyles files the styles under
    // it.
    current_->level = static_cast<int32_t>(states->GetFloat(vitrel::kFloatStateZoom));
  }
  pass_camera_ = lp != nullptr ? lp->GetCamera() : nullptr;
  int16_t width = 1;
  int16_t height = 1;
  if (pass_camera_ != nullptr) {
    const vitrel::CameraViewport& viewport = pass_camera_->GetViewport();
    width = static_cast<int16_t>(pick_size_factor_ * viewport.width);
    height = static_cast<int16_t>(pick_size_factor_ * viewport.height);
  }
  // Without a camera, or with a tiny viewport, the target is still at least 1 by 1.
  width = std::max<int16_t>(width, 1);
  height = std::max<int16_t>(height, 1);

  vitrel::SmartPtr<FboTarget> target;
  {
    qtk::AutoLock lock(mutex_);
    // The pass owns the requests from here on; later requests wait for the
    // next pass.
    current_->requests = std::move(requests_[mode]);
    // A moved-from vector has an unspecified content, so it is cleared to start the next list
    // empty.
    requests_[mode].clear();
    // The target and its pixel buffer are reused while the size stays the same and are always
    // replaced together, so their sizes agree.
    if (!target_ || target_width_ != width || target_height_ != height) {
      target_ = nullptr;
      target_ = vitrel::MakeSmart<FboTarget>(width, height, false, true);
      target_width_ = width;
      target_height_ = height;
      pixels_ = vitrel::MakeSmart<PickPixelBuffer>(width, height);
    }
    target = target_;
    // The pass holds its own references. If ReleaseIfIdle drops target_ before LayoutEndNode, the
    // pass still has its target and buffer.
    pass_target_ = target_;
    pass_pixels_ = pixels_;
  }

  // The target is bound before the clear is committed, so the clear and the items drawn afterwards
  // land in it.
  auto bind = vitrel::MakeSmart<TargetBeginRenderObj>();
  bind->SetTarget(target.Get());
  bind->CommitTo(lp);
  vitrel::RenderObjectCommiter commiter(lp);
  auto clear = vitrel::MakeSmart<ClearRenderObj>();
  clear->mask = kClearMaskColor | kClearMaskDepth | kClearMaskStencil;
  clear->target_count = 1;
  // White is also the colour GetPickColor gives to items that cannot be picked. It reads back as
  // 0xFFFFFFFF, and Execute skips ids that have no entry in color_map.
  clear->colors[0] = vitrel::Vector4f{1.0f, 1.0f, 1.0f, 1.0f};
  clear->depth = 1.0f;
  clear->stencil = 0;
  clear->Commit(&commiter, kTargetCommandKey);
  if (!viewport_) {
    viewport_ = vitrel::MakeSmart<ViewportRenderObj>();
    ViewportRect rect;
    rect.width = width;
    rect.height = height;
    viewport_->SetViewport(rect);
    viewport_->Begin(&commiter);
  }
  VITREL_LOGI(kPickLogTag, "[this=%p]PickMode: %d, width: %d, height: %d", static_cast<void*>(this), mode,
              static_cast<int32_t>(width), static_cast<int32_t>(height));
}

void PickControler::LayoutEndNode(int32_t mode, vitrel::LayoutParameter* lp) {
  // Without a matching LayoutBeginNode there is no pass to end.
  if (!current_) return;
  vitrel::RenderObjectCommiter commiter(lp);
  if (viewport_) {
    // Undoes the viewport set at the start and drops it, so the next pass makes one with its own
    // size.
    viewport_->End(&commiter);
    viewport_ = nullptr;
  }
  vitrel::SmartPtr<FboTarget> target = std::move(pass_target_);
  vitrel::SmartPtr<PickPixelBuffer> pixels = std::move(pass_pixels_);
  pass_target_ = nullptr;
  pass_pixels_ = nullptr;
  float scale = 1.0f;
  {
    qtk::AutoLock lock(mutex_);
    // Copied under the lock and used below for point_scale. With a size factor of 0.5 and a screen
    // scale of 3 it is 1.5, so a logical x of 100 reads target column 150.
    scale = screen_scale_;
  }
  auto unbind = vitrel::MakeSmart<TargetEndRenderObj>();
  unbind->SetTarget(target.Get());
  // The target is unbound before the read-back is committed, so the read follows all drawing of
  // the pass.
  unbind->CommitTo(lp);

  auto context = std::make_unique<PickReadContext>();
  context->pixels = pixels;
  context->queue = events_;
  context->fbo = current_;
  // Request points are in logical screen units, the target in half pixels.
  current_->point_scale = pick_size_factor_ * scale;
  // The context now keeps the pass alive. With current_ empty, GetPickColor answers white and
  // IsPickMissed answers true until the next pass begins.
  current_ = nullptr;
  pass_camera_ = nullptr;

  const int32_t width = pixels ? pixels->GetWidth() : 0;
  const int32_t height = pixels ? pixels->GetHeight() : 0;
  auto read = vitrel::MakeSmart<PickReadNode>(0, 0, width, height, std::move(context));
  read->SetTarget(target.Get());
  read->CommitTo(lp);
  VITREL_LOGI(kPickLogTag, "[this=%p]PickMode: %d, width: %d, height: %d", static_cast<void*>(this), mode, width,
              height);
}

vitrel::Vector4f PickControler::GetPickColor(const PickItem& item) {
  if (!current_ || (item.kind != kPickKindBuilding && item.kind != kPickKindModel)) {
    return vitrel::Vector4f{1.0f, 1.0f, 1.0f, 1.0f};
  }
  // The maps are separate for each kind, so a building and a model with the same guid get
  // different ids. Several parts drawn with one kind and guid share an id, and the first item seen
  // stands for them.
  auto& guids = current_->guid_maps[item.kind];
  auto found = guids.find(item.guid);
  uint32_t id = 0;
  if (found != guids.end()) {
    id = found->second;
  } else {
    id = next_id_++;
    guids.emplace(item.guid, id);
    current_->color_map.emplace(id, item);
  }
  float rgba[4];
  // The id itself is the colour, alpha included, so the drawing must write it unchanged for
  // PixelToId to get the same id back.
  veld::ColorARGBToVector4f(id, rgba);
  return vitrel::Vector4f{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// True means no ray through a requested point meets the box, so the item need not be drawn.
// Outside a pass, or without a camera, there is nothing to hit and the answer is also true.
bool PickControler::IsPickMissed(const vitrel::AABBox3d& box) {
  if (!current_ || pass_camera_ == nullptr) return true;
  vitrel::Camera* camera = pass_camera_;
  // Brings the matrices up to date before the inverse view-projection matrix is read below.
  camera->UpdateMatrices();
  float scale = 1.0f;
  {
    qtk::AutoLock lock(mutex_);
    scale = screen_scale_;
  }
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  // The viewport is brought to the logical units of the request points: 1080 pixels at scale 3 are
  // 360 units.
  const double x0 = viewport.x / scale;
  const double y0 = viewport.y / scale;
  const double w = viewport.width / scale;
  const double h = viewport.height / scale;
  if (w <= 0.0 || h <= 0.0) return true;
  const vitrel::Vector3d origin = camera->GetOrigin();
  for (const PickRequest& request : current_->requests) {
    for (const auto& point : request.points) {
      // Maps the point to the range -1 to 1. With x0 = 0 and w = 360, x 90 gives -0.5. The y axis
      // is turned round, since screen y grows downward: with h = 800, y 200 gives 0.5.
      const float nx = static_cast<float>(2.0 * (point.first - x0) / w - 1.0);
      const float ny = static_cast<float>(1.0 - 2.0 * (point.second - y0) / h);
      const vitrel::Vector3f near_point = vitrel::Matrix4x4f::ProjectPoint(
          camera->GetInvViewProjMatrix(), vitrel::Vector3f(nx, ny, viewport.min_depth));
      const vitrel::Vector3f far_point = vitrel::Matrix4x4f::ProjectPoint(camera->GetInvViewProjMatrix(),
                                                                          vitrel::Vector3f(nx, ny, viewport.max_depth));
      // The unprojected points are relative to the camera origin, so it is added back in double
      // precision to reach the coordinates of the box. The direction is a difference of two such
      // points and needs no origin.
      const vitrel::Vector3d start(origin.x + near_point.x, origin.y + near_point.y, origin.z + near_point.z);
      const vitrel::Vector3d direction(static_cast<double>(far_point.x) - near_point.x,
                                       static_cast<double>(far_point.y) - near_point.y,
                                       static_cast<double>(far_point.z) - near_point.z);
      if (RayHitsBox(start, direction, box)) return false;
    }
  }
  return true;
}

void PickControler::Execute(int32_t unused) {
  (void)unused;
  while (vitrel::SmartPtr<PickReadFbo> pass = events_->Pop()) {
    VITREL_LOGI(kPickLogTag, "[this=%p]Process Pick Event begin!", static_cast<void*>(this));
    // One entry per result at the same index. The vector is not resized afterwards, so the
    // pointers collected in answers stay valid.
    std::vector<PickInfo> infos(pass->results.size());
    for (size_t i = 0; i < pass->results.size(); ++i) {
      // The colours come from an unordered set, so with several points the order of the items is
      // not fixed. A request with one point yields at most one item.
      for (uint32_t id : pass->results[i].colors) {
        auto found = pass->color_map.find(id);
        if (found != pass->color_map.end()) infos[i].items.push_back(found->second);
      }
    }
    // The styles are in place before the callbacks run, so a callback that
    // asks for the picked look finds it.
    std::vector<const PickInfo*> answers;
    answers.reserve(infos.size());
    for (const PickInfo& info : infos) answers.push_back(&info);
    RecordPickedStyles(*pass, answers);
    for (size_t i = 0; i < pass->results.size(); ++i) {
      PickResult& result = pass->results[i];
      VITREL_LOGI(kPickLogTag, "[this=%p]Process Pick Event ColorSet Size: %d", static_cast<void*>(this),
                  static_cast<int32_t>(result.colors.size()));
      // No lock is held here, so a callback may add a new request or ask for a style without
      // blocking on the mutex.
      if (result.callback) result.callback(infos[i], result.user_object);
    }
    VITREL_LOGI(kPickLogTag, "[this=%p]Process Pick Event end!", static_cast<void*>(this));
  }
  ReleaseIfIdle();
}

void PickControler::ReleaseIfIdle() {
  last_execute_ms_ = now_ms_();
  // At exactly kPickIdleReleaseMs the buffers are still kept. Once released, they are made again
  // by the next LayoutBeginNode, which sees that target_ is empty.
  if (last_execute_ms_ - last_request_ms_ <= kPickIdleReleaseMs) return;
  qtk::AutoLock lock(mutex_);
  target_ = nullptr;
  pixels_ = nullptr;
}

bool PickControler::HasTarget() {
  qtk::AutoLock lock(mutex_);
  return static_cast<bool>(target_);
}

int32_t PickControler::GetPickWidth() {
  qtk::AutoLock lock(mutex_);
  // The stored size outlives the target, so the target is checked first and 0 is returned after a
  // release.
  return target_ ? target_width_ : 0;
}

int32_t PickControler::GetPickHeight() {
  qtk::AutoLock lock(mutex_);
  return target_ ? target_height_ : 0;
}

}  // namespace maco
