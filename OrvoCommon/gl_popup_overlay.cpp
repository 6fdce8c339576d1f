/*
 * Keeps one information window over a map point and draws it as an upright textured rectangle.
 * ShowFor binds a point, records its place and fetches the host's image; Update and the timed
 * RefreshCheck repeat that work later. Draw, on the render thread, turns the current image into a
 * texture, projects the point, places the rectangle and stores it for HitTest. State shared by the
 * threads sits behind mutex_, which is not recursive, so methods copy what they need and unlock
 * before calling the host, the point finder or another locking method.
 */
#include "OrvoCommon/gl_popup_overlay.h"

#include <math.h>
#include <string.h>

#include <chrono>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_point_overlay.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"

namespace {

// The image's top row at the window's top edge.
constexpr float kPopupTextureCoords[kPopupVertices * 2] = {0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0};
// The orthographic projection's depth range.
constexpr float kPopupOrthoNear = 1.0f;
constexpr float kPopupOrthoFar = -1.0f;

}  // namespace

GLPopupOverlayOptions::GLPopupOverlayOptions() : GLOverlayOptions(orvo_common::kTypePopup) {
  SetLevel(orvo_common::kPopupOverlayLevel);
}

// The window is placed in screen pixels, so the map rectangle is ignored and the flag set by
// ShowFor and Hide decides alone.
bool GLPopupOverlayOptions::IntersectsView(const Rect&) const { return IsShown(); }

// The anchor is the fraction of the window that sits on the point. With the point at (400, 300),
// no offset, anchor (0.5, 1) and a 200 x 100 window, the left edge is 300, the bottom 300 and the
// top 200. On false, rect is left untouched. The range test is negated so that a NaN coordinate
// fails it as well.
bool PlacePopupWindow(double sx, double sy, int32_t offsetX, int32_t offsetY, float anchorX, float anchorY, int32_t w,
                      int32_t h, int32_t screenW, int32_t screenH, GLPopupWindowRect* rect) {
  if (w <= 0 || h <= 0) return false;
  const double leftEdge = sx + offsetX - static_cast<double>(anchorX * static_cast<float>(w));
  const double bottomEdge = sy + offsetY + static_cast<double>((1.0f - anchorY) * static_cast<float>(h));
  // A point projected beyond the int range is far off every screen.
  if (!(fabs(leftEdge) < orvo_common::kInt32Limit) || !(fabs(bottomEdge) < orvo_common::kInt32Limit)) return false;
  // In 64 bits: the edges and sizes below do not wrap around.
  const int64_t left = static_cast<int64_t>(leftEdge);
  const int64_t bottom = static_cast<int64_t>(bottomEdge);
  const int64_t far = orvo_common::kPopupOffScreenSizes;
  // Leaves slack around the screen. To the right, a 200 pixel window on an 800 pixel screen is
  // still accepted with its left edge at 1000 but refused at 1001.
  if (left < -far * w || left - w > screenW || bottom < -far * h || bottom - h > screenH) return false;
  rect->left = static_cast<int32_t>(left);
  rect->top = static_cast<int32_t>(bottom - h);
  rect->width = w;
  rect->height = h;
  return true;
}

// The result must not be negative, because RefreshCheck compares it as unsigned. An answer of 40
// gives 100, and 250 stays 250.
int64_t PopupRefreshIntervalMs(bool answered, int64_t millis) {
  if (!answered || millis < 1) return orvo_common::kPopupNeverRefreshMs;
  return millis <= orvo_common::kPopupRefreshFloorMs ? orvo_common::kPopupRefreshFloorMs : millis;
}

// The wall clock can be set back, which is why RefreshCheck measures the distance in either
// direction.
int64_t PopupWallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

GLPopupOverlay::GLPopupOverlay() : anchorX_(orvo_common::kPopupAnchorX), anchorY_(orvo_common::kPopupAnchorY) {
  GLMatrixArray::SetIdentity(matrix_, 0);
}

GLPopupOverlay::~GLPopupOverlay() = default;

void GLPopupOverlay::SetInfoWindowProvider(std::shared_ptr<GLInfoWindowProvider> provider) {
  std::lock_guard<std::mutex> lock(mutex_);
  provider_ = std::move(provider);
}

std::shared_ptr<GLInfoWindowProvider> GLPopupOverlay::InfoWindowProvider() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return provider_;
}

void GLPopupOverlay::SetPointFinder(PointFinder finder) {
  std::lock_guard<std::mutex> lock(mutex_);
  finder_ = std::move(finder);
}

void GLPopupOverlay::SetClock(int64_t (*clock)()) {
  std::lock_guard<std::mutex> lock(mutex_);
  // clock_ is never null, so RefreshCheck calls it without a test.
  clock_ = clock != nullptr ? clock : PopupWallClockMs;
}

// With a finder set, the fallback pointer is never returned, not even for an empty id, since that
// point may have been deleted. The finder is copied and called after unlocking, so it may take
// other locks or call back into the pop-up.
GLPointOverlay* GLPopupOverlay::FindPoint(GLPointOverlay* fallback, const std::string& id) const {
  PointFinder finder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finder = finder_;
  }
  if (!finder) return fallback;
  return id.empty() ? nullptr : finder(id);
}

// Pointer and id are read under one lock so that they belong to the same point. The pointer
// returned is not owned.
GLPointOverlay* GLPopupOverlay::BoundOverlay() const {
  GLPointOverlay* point = nullptr;
  std::string id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    point = point_;
    id = pointId_;
  }
  if (point == nullptr) return nullptr;
  return FindPoint(point, id);
}

std::string GLPopupOverlay::BoundId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pointId_;
}

bool GLPopupOverlay::Shown() const {
  {
    // The lock ends before BoundOverlay, which takes the same mutex and would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shown_) return false;
  }
  return BoundOverlay() != nullptr;
}

bool GLPopupOverlay::HasWindowImage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_ != nullptr;
}

std::shared_ptr<GLOverlayImage> GLPopupOverlay::WindowImage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_;
}

GLPopupWindowRect GLPopupOverlay::HitRect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hitRect_;
}

int32_t GLPopupOverlay::TexturesMade() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texturesMade_;
}

// The point's own screen offset and its window offset are added into one pixel offset, which
// PlacePopupWindow applies after projection. Callers read x and y before taking the lock.
void GLPopupOverlay::PlaceOverLocked(GLPointOverlay* point, double x, double y) {
  positionX_ = x;
  positionY_ = y;
  height_ = point->GetHeight();
  offsetX_ = point->GetScreenX() + point->GetInfoWindowOffsetX();
  offsetY_ = point->GetScreenY() + point->GetInfoWindowOffsetY() + orvo_common::kPopupOffsetYPad;
}

void GLPopupOverlay::ShowFor(GLPointOverlay* point) {
  if (point == nullptr || !point->IsInfoWindowEnabled()) return;
  const GLOverlayOptions* options = point->GetOptions();
  const std::string id = options != nullptr ? options->GetName() : std::string();
  GLPointOverlay* held = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held = point_;
  }
  // held is only compared, never dereferenced, as its point may be gone. Hide drops the old
  // images, so the new point cannot appear with the previous window.
  if (held != nullptr && held != point) Hide();
  point->SetInfoWindowShown(true);
  double x = 0.0;
  double y = 0.0;
  point->GetPosition(&x, &y);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    point_ = point;
    pointId_ = id;
    // The window stands over the point from its first frame, not only after
    // the host asks for a redraw.
    PlaceOverLocked(point, x, y);
    shown_ = true;
  }
  // Called unlocked, because it asks the host and then takes the mutex itself.
  FetchContent(point);
  if (auto* popupOptions = dynamic_cast<GLPopupOverlayOptions*>(GetOptions())) popupOptions->SetShown(true);
  RequestRedraw();
}

// Asks for the window image first and for the contents image when that is null or empty. If
// neither has pixels, the image already held stays.
void GLPopupOverlay::FetchContent(GLPointOverlay* point) {
  std::shared_ptr<GLInfoWindowProvider> provider = InfoWindowProvider();
  std::shared_ptr<GLOverlayImage> image;
  if (provider != nullptr) {
    image = provider->GetInfoWindow(point);
    if (image == nullptr || image->empty()) image = provider->GetInfoContents(point);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (image != nullptr && !image->empty()) window_ = image;
  // An empty image changes nothing; the same image again keeps its texture.
  if (window_ == nullptr || window_->empty()) return;
  // Images are compared by id. A new object with the same id replaces window_ but not current_, so
  // no texture is made again; a changed id clears textureCurrent_ and the next Draw builds one.
  if (current_ != nullptr && current_->id == window_->id) return;
  current_ = window_;
  textureCurrent_ = false;
}

// Without current_ Draw submits nothing, and the next image counts as new even if its id is the
// same. The bound point stays, so visibility has to be asked through Shown, not BoundOverlay.
void GLPopupOverlay::Hide() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_.reset();
    window_.reset();
    shown_ = false;
  }
  // The cast gives null both for missing options and for options of another type.
  if (auto* popupOptions = dynamic_cast<GLPopupOverlayOptions*>(GetOptions())) popupOptions->SetShown(false);
  RequestRedraw();
}

void GLPopupOverlay::Update() {
  GLPointOverlay* point = BoundOverlay();
  if (point == nullptr) return;
  const GLOverlayOptions* options = point->GetOptions();
  GLOverlayOptions::Rect view;
  bool hasView = false;
  {
    // The map context's camera state is the render thread's; the view of
    // the last draw is kept here for the layer's thread.
    std::lock_guard<std::mutex> lock(mutex_);
    view = lastView_;
    hasView = hasView_;
  }
  // Until the first Draw has stored a view, the test is skipped and the update goes ahead.
  if (options != nullptr && hasView && !options->IntersectsView(view)) return;
  if (!point->IsInfoWindowEnabled()) return;
  double x = 0.0;
  double y = 0.0;
  point->GetPosition(&x, &y);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    PlaceOverLocked(point, x, y);
  }
  FetchContent(point);
  RequestRedraw();
}

// Uses the rectangle in screen pixels with y downwards, so taps compare directly. With left 300
// and width 200, x from 300 to 499 hits and 500 misses. A window whose point has been removed
// takes no taps.
bool GLPopupOverlay::HitTest(int32_t x, int32_t y) const {
  GLPopupWindowRect r;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_ || !shown_) return false;
    r = hitRect_;
  }
  if (r.width <= 0 || r.height <= 0 || BoundOverlay() == nullptr) return false;
  // 64-bit sums: a window at the edge of the int range does not wrap.
  return x >= r.left && static_cast<int64_t>(x) < static_cast<int64_t>(r.left) + r.width && y >= r.top &&
         static_cast<int64_t>(y) < static_cast<int64_t>(r.top) + r.height;
}

void GLPopupOverlay::OnOverlayRemoved(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (point_ == nullptr || id != pointId_) return;
  // With point_ null BoundOverlay returns null, so Shown and HitTest answer false from here on.
  point_ = nullptr;
  pointId_.clear();
}

void GLPopupOverlay::SetScreenRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Negative sizes become 0, which HitTest treats as no window.
  hitRect_ = GLPopupWindowRect{left, top, width > 0 ? width : 0, height > 0 ? height : 0};
}

// Shows the bound point's window again once the host's interval has passed. The first check that
// gets through only records the time: with interval 250 and a clock at 5000 it stores 5000, at
// 5250 nothing happens, and at 5251 ShowFor runs.
void GLPopupOverlay::RefreshCheck() {
  GLPointOverlay* point = BoundOverlay();
  std::shared_ptr<GLInfoWindowProvider> provider = InfoWindowProvider();
  int64_t interval = 0;
  if (provider != nullptr) {
    int64_t millis = 0;
    const bool answered = point != nullptr && provider->GetInfoWindowUpdateOffsetTime(point, &millis);
    interval = PopupRefreshIntervalMs(answered, millis);
  }
  bool fire = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = clock_();
    // The difference in unsigned: clocks far apart do not overflow.
    const uint64_t since = now >= lastRefreshMs_ ? static_cast<uint64_t>(now) - static_cast<uint64_t>(lastRefreshMs_)
                                                 : static_cast<uint64_t>(lastRefreshMs_) - static_cast<uint64_t>(now);
    if (since <= static_cast<uint64_t>(interval)) return;
    fire = lastRefreshMs_ != 0;
    lastRefreshMs_ = now;
  }
  if (fire && point != nullptr) ShowFor(point);
}

void GLPopupOverlay::Draw() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_) return;
  }
  // Runs before the image is looked at below, so refreshed content is drawn in the same frame. The
  // lock above is already released, since this call takes it again.
  RefreshCheck();
  GLOverlayMapContext* context = GetMapContext();
  if (context == nullptr) return;
  GLRenderContext* render = context->GetRenderContext();
  // A point still there may have moved, or laid out its icon (which sets
  // its window offset), since it was shown.
  if (GLPointOverlay* point = BoundOverlay()) {
    double x = 0.0;
    double y = 0.0;
    point->GetPosition(&x, &y);
    std::lock_guard<std::mutex> lock(mutex_);
    PlaceOverLocked(point, x, y);
  }
  std::shared_ptr<GLTexture> texture;
  float vertices[kPopupVertices * kPopupFloatsPerVertex];
  {
    // Held from here through the matrix, so that image, texture, place and hit rectangle belong to
    // the same state even if the layer's thread calls ShowFor or Hide meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    const double* v = context->GetVisibleBounds();
    // Stored before the return for a missing image, so Update can test the view even when no
    // window is drawn.
    lastView_ = GLOverlayOptions::Rect{v[0], v[1], v[2], v[3]};
    hasView_ = true;
    // The texture is made here because Draw is on the render thread. Without a render context the
    // flag stays false and a later frame tries again.
    if (!textureCurrent_ && current_ != nullptr && render != nullptr) {
      if (std::shared_ptr<GLTextureManager> textures = render->GetTextureManager()) {
        texture_ = textures->GetImageTexture(current_);
        ++texturesMade_;
      }
      textureCurrent_ = true;
    }
    if (current_ == nullptr) return;
    const double* screen = context->GetScreenSize();
    const int32_t screenW = static_cast<int32_t>(screen[0]);
    const int32_t screenH = static_cast<int32_t>(screen[1]);
    double sx = 0.0;
    double sy = 0.0;
    context->WorldToScreen(positionX_, positionY_, static_cast<double>(height_), &sx, &sy);
    GLPopupWindowRect rect;
    if (!PlacePopupWindow(sx, sy, offsetX_, offsetY_, anchorX_, anchorY_, static_cast<int32_t>(current_->width),
                          static_cast<int32_t>(current_->height), screenW, screenH, &rect)) {
      return;
    }
    // Drawable pixels have their origin at the bottom left.
    const float l = static_cast<float>(rect.left);
    const float r = static_cast<float>(rect.left + rect.width);
    // Flips y: on a 600 pixel high screen, top 200 and height 100 give b = 300 and t = 400.
    const float b = static_cast<float>(screenH - (rect.top + rect.height));
    const float t = b + static_cast<float>(rect.height);
    // The corner order must match kPopupTextureCoords: the corners at t take v = 0, those at b
    // take v = 1.
    const float corners[kPopupVertices][2] = {{l, b}, {r, b}, {r, t}, {l, b}, {r, t}, {l, t}};
    for (int32_t i = 0; i < kPopupVertices; ++i) {
      vertices[i * kPopupFloatsPerVertex] = corners[i][0];
      vertices[i * kPopupFloatsPerVertex + 1] = corners[i][1];
      vertices[i * kPopupFloatsPerVertex + 2] = 0.0f;
    }
    // Keeps the unflipped rectangle, the form in which HitTest receives taps.
    hitRect_ = rect;
    // This copy keeps the texture alive through SubmitDraw, which runs unlocked, even if texture_
    // is reset meanwhile.
    texture = texture_;
    GLMatrixArray::Ortho(matrix_, 0, 0.0f, static_cast<float>(screenW), 0.0f, static_cast<float>(screenH),
                         kPopupOrthoNear, kPopupOrthoFar);
  }
  // The member array outlives this call, and so does the pointer handed to SetAttribute.
  memcpy(vertices_, vertices, sizeof(vertices_));
  SubmitDraw(vertices_, matrix_, texture.get());
}

void GLPopupOverlay::SubmitDraw(const float* vertices, const float* matrix, GLTexture* texture) {
  if (texture == nullptr) return;
  GLOverlayMapContext* context = GetMapContext();
  GLRenderContext* render = context != nullptr ? context->GetRenderContext() : nullptr;
  if (render == nullptr) return;
  GLShaderManager* shaders = render->GetShaderManager();
  GLRenderDevice* device = render->GetRenderDevice();
  if (shaders == nullptr || device == nullptr) return;
  shaders->GetProgram(gl_program_name::kPopupOverlay);
  // Starts from defaults so that nothing set for the previous frame carries over.
  command_ = GLDrawCommand();
  command_.primitive = kGLPrimitiveTriangles;
  command_.vertexCount = kPopupVertices;
  command_.programName = gl_program_name::kPopupOverlay;
  command_.texture0 = texture;
  // Depth is neither tested nor written, so map content drawn earlier cannot hide the window.
  command_.depthTest = false;
  command_.depthWrite = false;
  command_.SetAttribute("aVertex", vertices, 0);
  command_.SetAttribute("aTextureCoord", kPopupTextureCoords, 0);
  command_.SetMat4("aMVP", matrix);
  command_.SetVec4("uColor", 1.0f, 1.0f, 1.0f, 1.0f);
  command_.SetSampler("aTextureUnit0", 0);
  device->draw(command_);
}

void GLPopupOverlay::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  texture_.reset();
  // Needed with the reset: current_ is kept, and the cleared flag makes the next Draw build its
  // texture again instead of submitting none.
  textureCurrent_ = false;
}
