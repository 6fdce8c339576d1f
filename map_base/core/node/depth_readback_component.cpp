/*
 * Answers visibility queries from an earlier read-back of the depth image and routes screen hit
 * tests to registered services. The first user hangs OnRenderFrame in the source; that method
 * decides when a read is due and has it fill back_, and OnReadDone swaps the result into current_,
 * from which IsPointVisible takes a reference. State that crosses the logic and render threads is
 * copied under mutex_, and the source is called with that mutex released. HitTest uses none of the
 * capture state: it walks a process-wide table of addresses that has a lock of its own.
 */
#include "map_base/core/node/depth_readback_component.h"

#include <math.h>
#include <string.h>

#include <mutex>
#include <utility>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "qtk/clock.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

constexpr int32_t kBytesPerPixel = 4;
// Byte weights of the depth encoding: red / 255^3 + green / 255^2 + blue / 255.
constexpr float kDepthGreenWeight = 1.5378702e-5f;
constexpr float kDepthBlueWeight = 0.003921569f;
constexpr float kDepthRedWeight = kDepthGreenWeight * kDepthBlueWeight;
constexpr uint8_t kAlphaTopBit = 0x80;

// A count equal to the bias is taken as one remaining reference, the caller's own, so the object
// may be overwritten.
bool HeldOnlyByUs(const vitrel::RefCounted* object) {
  return object != nullptr && object->GetRefCount() == vitrel::kRefCountBias;
}

}  // namespace

DepthCapture::DepthCapture(int32_t x, int32_t y, int32_t width, int32_t height)
    : x_(x), y_(y), width_(width), height_(height) {
  // A size of zero or less leaves pixels_ empty, so GetPixels answers null. The casts widen before
  // multiplying, which keeps the byte count out of int32_t arithmetic.
  if (width > 0 && height > 0) {
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * kBytesPerPixel, 0);
  }
}

DepthReadbackComponent::DepthReadbackComponent(vitrel::Framework* framework, DepthCaptureSource* source,
                                               std::function<int64_t()> now_ms)
    : framework_(framework), source_(source), now_ms_(std::move(now_ms)) {
  if (!now_ms_) now_ms_ = [] { return qtk::WallClockMillis(); };
}

DepthReadbackComponent::~DepthReadbackComponent() {
  // The installed callback captures this, so it must not outlive the component.
  if (capturing_ && source_ != nullptr) source_->RemoveRenderCallback();
}

void DepthReadbackComponent::AddUser(int32_t id) {
  bool install = false;
  {
    qtk::AutoLock lock(mutex_);
    // Set before the callback is installed, because OnRenderFrame returns early while capturing_
    // is false.
    install = !capturing_;
    capturing_ = true;
  }
  if (install && source_ != nullptr) source_->InstallRenderCallback([this] { OnRenderFrame(); });
  // A set, not a count: adding the same id twice still takes a single RemoveUser to drop it.
  users_.insert(id);
}

void DepthReadbackComponent::RemoveUser(int32_t id) {
  users_.erase(id);
  if (!users_.empty()) return;
  bool remove = false;
  {
    qtk::AutoLock lock(mutex_);
    remove = capturing_;
    if (remove) {
      // Dropping the capture makes later queries answer kPointNoCapture instead of judging by an
      // old image. Clearing capturing_ also makes OnReadDone discard a read that finishes after
      // this.
      current_.Reset();
      capturing_ = false;
    }
  }
  if (remove && source_ != nullptr) source_->RemoveRenderCallback();
}

bool DepthReadbackComponent::IsCapturing() {
  qtk::AutoLock lock(mutex_);
  return capturing_;
}

void DepthReadbackComponent::RequestCapture() {
  qtk::AutoLock lock(mutex_);
  // With a last time of 0 the elapsed time is the whole clock value, so the next frame finds the
  // interval exceeded.
  last_capture_ms_ = 0;
}

void DepthReadbackComponent::SetCaptureInterval(float milliseconds) {
  qtk::AutoLock lock(mutex_);
  capture_interval_ms_ = milliseconds;
}

vitrel::SmartPtr<DepthCapture> DepthReadbackComponent::GetCurrentCapture() {
  qtk::AutoLock lock(mutex_);
  return current_;
}

bool DepthReadbackComponent::IsAlphaTestOn() {
  qtk::AutoLock lock(mutex_);
  return alpha_test_;
}

// Stores just the value that fired and leaves the others, so slow drifts add up until they pass
// their step. If zoom and rotation jump together, one call reports the zoom and the next the
// rotation.
bool DepthReadbackComponent::CameraMoved(const CaptureView& view) {
  if (view.capture_mode != kDepthCaptureOnCameraModeValue) return false;
  if (fabsf(view.zoom - camera_zoom_) > kCaptureZoomStep) {
    camera_zoom_ = view.zoom;
    return true;
  }
  if (fabsf(view.elevation - camera_elevation_) > kCaptureAngleStepDegrees) {
    camera_elevation_ = view.elevation;
    return true;
  }
  if (fabsf(view.rotation - camera_rotation_) > kCaptureAngleStepDegrees) {
    camera_rotation_ = view.rotation;
    return true;
  }
  const double dx = view.target.x - camera_target_.x;
  const double dy = view.target.y - camera_target_.y;
  const double dz = view.target.z - camera_target_.z;
  // The stored zoom is cut to a whole level: 18.7 gives 2^(18 - 20) = 0.25 and a scale of about
  // 1.675, so the target must move more than about 3.35 world units to trigger.
  const double scale = kCaptureWorldUnitsPerMetre *
                       pow(2.0, static_cast<double>(static_cast<int32_t>(camera_zoom_) - kCaptureReferenceZoom));
  if (sqrt(dx * dx + dy * dy + dz * dz) / scale > kCaptureMoveLimit) {
    camera_target_ = view.target;
    return true;
  }
  return false;
}

void DepthReadbackComponent::OnRenderFrame() {
  if (source_ == nullptr) return;
  CaptureView view;
  if (!source_->GetCaptureView(&view)) return;
  const int64_t now = now_ms_();
  int64_t last = 0;
  float interval = 0.0f;
  {
    qtk::AutoLock lock(mutex_);
    if (!capturing_) return;
    last = last_capture_ms_;
    interval = capture_interval_ms_;
  }
  // At an interval of 400, 400 ms elapsed still waits and 401 reads. CameraMoved is not run once
  // the interval has passed, so its stored values date from the last move that fired, not from the
  // last capture.
  if (static_cast<float>(now - last) <= interval && !CameraMoved(view)) return;

  const int32_t width = static_cast<int32_t>(static_cast<float>(view.width) * view.scale_x * view.density);
  const int32_t height = static_cast<int32_t>(static_cast<float>(view.height) * view.scale_y * view.density);
  // Returns before the time is stamped, so the interval does not restart for an empty target.
  if (width <= 0 || height <= 0) return;

  if (view.capture_mode != kDepthCaptureOffValue && !read_pending_) {
    // The back capture: reused only while no reader holds it and its size
    // still fits; a published capture is never written again.
    {
      qtk::AutoLock lock(mutex_);
      // Readers get their references through current_, so the count of a back capture can fall but
      // not rise through them; once it is down to ours, reuse is decided for good.
      if (!back_ || !HeldOnlyByUs(back_.Get()) || back_->GetWidth() != width || back_->GetHeight() != height) {
        back_ = vitrel::MakeSmart<DepthCapture>(view.x, view.y, width, height);
      }
    }
    vitrel::SmartPtr<CameraSnapshot> snapshot = vitrel::MakeSmart<CameraSnapshot>();
    snapshot->target = view.target;
    memcpy(snapshot->view_proj, view.view_proj, sizeof(snapshot->view_proj));
    vitrel::SmartPtr<DepthCapture> target = back_;
    // Must be set before the call: a source may run the completion inside ReadPixels, and setting
    // the flag afterwards would leave it true and block later reads.
    read_pending_ = true;
    const bool asked = source_->ReadPixels(0, 0, width, height, target->GetPixels(),
                                           [this, target, snapshot](bool ok) { OnReadDone(target, snapshot, ok); });
    // A refused read never calls its completion, so the flag is cleared here.
    if (!asked) read_pending_ = false;
    qtk::AutoLock lock(mutex_);
    alpha_test_ = (view.settings_flags & kCaptureAlphaTestBit) != 0;
  }
  qtk::AutoLock lock(mutex_);
  // Stamped also when the mode is off, a read is pending or the source refused, so the next try
  // waits for the interval or a camera move.
  last_capture_ms_ = now;
}

void DepthReadbackComponent::OnReadDone(vitrel::SmartPtr<DepthCapture> capture,
                                        vitrel::SmartPtr<CameraSnapshot> snapshot, bool ok) {
  read_pending_ = false;
  // After a failed read current_ stays as it was, and queries go on using the previous capture.
  if (!ok) return;
  // Attached before publishing, so a reader never sees new pixels with an older camera.
  capture->SetSnapshot(snapshot.Get());
  qtk::AutoLock lock(mutex_);
  if (!capturing_) return;
  // Publish: the finished capture becomes current and the old current the
  // next back capture (replaced there when a reader still holds it).
  back_ = current_;
  // After the first read back_ takes the null current_, so the next frame allocates a second
  // capture; from then on the two trade places while size and readers allow.
  current_ = capture;
}

int32_t DepthReadbackComponent::IsPointVisible(const vitrel::Vector3d& point, bool clamp, float tolerance) {
  vitrel::SmartPtr<DepthCapture> capture;
  bool alpha_test = true;
  {
    qtk::AutoLock lock(mutex_);
    // This reference keeps the pixels alive during the query and also stops the render thread from
    // reusing the capture.
    capture = current_;
    alpha_test = alpha_test_;
  }
  const CameraSnapshot* snapshot = capture ? capture->GetSnapshot() : nullptr;
  if (snapshot == nullptr) return kPointNoCapture;

  const float* m = snapshot->view_proj;
  // The matrix is applied to coordinates relative to the camera target. Subtracting in double
  // first keeps the small differences that large world coordinates would lose in float.
  const float x = static_cast<float>(point.x - snapshot->target.x);
  const float y = static_cast<float>(point.y - snapshot->target.y);
  const float z = static_cast<float>(point.z - snapshot->target.z);
  const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
  const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
  const float cz = m[2] * x + m[6] * y + m[10] * z + m[14];
  const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
  if (cw == 0.0f) return kPointOutsideCapture;
  const float nx = cx / cw;
  const float ny = cy / cw;
  const float nz = cz / cw;

  const float width = static_cast<float>(capture->GetWidth());
  const float height = static_cast<float>(capture->GetHeight());
  float px = (nx + 1.0f) * 0.5f * width;
  // Screen y runs downwards: ny = 1 gives py = 0 and ny = -1 gives py = height.
  float py = (1.0f - (ny + 1.0f) * 0.5f) * height;
  if (clamp) {
    px = px < 0.0f ? 0.0f : (px > width ? width : px);
    py = py < 0.0f ? 0.0f : (py > height ? height : py);
  }
  // Written as a negated range test so that a NaN coordinate, which fails each comparison, also
  // counts as outside.
  if (!(px >= 0.0f && px <= width && py >= 0.0f && py <= height)) return kPointOutsideCapture;
  const uint8_t* pixels = capture->GetPixels();
  if (pixels == nullptr) return kPointOutsideCapture;

  int32_t column = static_cast<int32_t>(floorf(px + 0.5f));
  const int32_t row = static_cast<int32_t>(floorf(py + 0.5f));
  const int32_t w = capture->GetWidth();
  const int32_t h = capture->GetHeight();
  // Rounding can reach the width itself: with w = 200, px = 199.5 gives column 200, which becomes
  // 199.
  if (column >= w) column = w - 1;
  // Stored rows run bottom up: screen row r is stored row h - r; row 0 (the
  // top edge) is the last stored row.
  int32_t stored_row = row == 0 ? h - 1 : h - row;
  if (stored_row < 0) stored_row = 0;
  if (stored_row > h - 1) stored_row = h - 1;
  const uint8_t* pixel =
      pixels +
      (static_cast<size_t>(stored_row) * static_cast<size_t>(w) + static_cast<size_t>(column)) * kBytesPerPixel;
  const float depth = pixel[0] * kDepthRedWeight + pixel[1] * kDepthGreenWeight + pixel[2] * kDepthBlueWeight;
  // With the alpha test on, a pixel with alpha below 128 does not hide what is behind it.
  const bool alpha_lets_through = alpha_test && (pixel[3] & kAlphaTopBit) == 0;
  // A depth of 0 hides nothing. For nz = 0.5 and tolerance 0.01 the limit is 0.49: a pixel with
  // blue 100 alone decodes to about 0.392 and hides the point, blue 126 to about 0.494 and does
  // not.
  if (depth > 0.0f && depth < nz - tolerance && !alpha_lets_through) return kPointHidden;
  return kPointVisible;
}

void DepthReadbackComponent::HitTest(const vitrel::Vector2f& screen_point, std::vector<vitrel::Vector3d>* results) {
  if (results == nullptr || framework_ == nullptr) return;
  auto* camera = dynamic_cast<MapCoreCamera*>(framework_->GetCamera());
  // The view's component table, as the core user parameters keep it.
  auto* core = dynamic_cast<CoreUserParameter*>(GetCullServices(framework_));
  vitrel::ComponentTable* table = core != nullptr ? core->GetPointLights().GetComponentTable() : nullptr;
  if (camera == nullptr || table == nullptr) return;
  vitrel::Vector3d origin;
  vitrel::Vector3d direction;
  camera->ScreenRay(screen_point.x, screen_point.y, origin, direction);
  // The loop ends at the first service that adds a point, so results are not merged across
  // services, and a vector that arrives non-empty asks none.
  for (int32_t slot = 0; slot < kHitTestSlotCount && results->empty(); ++slot) {
    HitTestAddress address;
    if (!FindHitTestService(static_cast<HitTestSlot>(slot), &address)) continue;
    // The book spans all views, so an address may name a host this view's table lacks; that slot
    // is then skipped.
    vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(address.component_id);
    auto* service = host ? dynamic_cast<ScreenHitTestService*>(host->GetComponent(address.key)) : nullptr;
    if (service != nullptr) service->HitTestRay(origin, direction, results);
  }
}

// --- the address book of the hit tests ---------------------------------------------------

namespace {

struct HitTestBook {
  std::mutex mutex;
  HitTestAddress addresses[kHitTestSlotCount];
  // Kept apart from the addresses, so an all-zero address is not mistaken for an empty slot.
  bool present[kHitTestSlotCount] = {};
};

HitTestBook& Book() {
  static HitTestBook* book = new HitTestBook();  // never destroyed: read at exit
  return *book;
}

// The enum can carry any int32_t through a cast, so the index is checked before it reaches the
// arrays.
bool ValidSlot(HitTestSlot slot) {
  const int32_t index = static_cast<int32_t>(slot);
  return index >= 0 && index < kHitTestSlotCount;
}

}  // namespace

void RegisterHitTestService(HitTestSlot slot, const HitTestAddress& address) {
  if (!ValidSlot(slot)) return;
  HitTestBook& book = Book();
  std::lock_guard<std::mutex> lock(book.mutex);
  book.addresses[static_cast<int32_t>(slot)] = address;
  book.present[static_cast<int32_t>(slot)] = true;
}

void UnregisterHitTestService(HitTestSlot slot) {
  if (!ValidSlot(slot)) return;
  HitTestBook& book = Book();
  std::lock_guard<std::mutex> lock(book.mutex);
  // Clears the flag alone; the old address stays in the array but FindHitTestService no longer
  // hands it out.
  book.present[static_cast<int32_t>(slot)] = false;
}

// Copies the address out under the lock, so the caller can run the hit test without holding the
// book. On false, address is left untouched.
bool FindHitTestService(HitTestSlot slot, HitTestAddress* address) {
  if (!ValidSlot(slot) || address == nullptr) return false;
  HitTestBook& book = Book();
  std::lock_guard<std::mutex> lock(book.mutex);
  if (!book.present[static_cast<int32_t>(slot)]) return false;
  *address = book.addresses[static_cast<int32_t>(slot)];
  return true;
}

}  // namespace maco
