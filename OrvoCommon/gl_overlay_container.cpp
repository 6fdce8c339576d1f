#include "OrvoCommon/gl_overlay_container.h"

#include <GLES2/gl2.h>
#include <string.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <thread>

#include "OrvoCommon/core/gl_overlay_worker.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/style/poi_icon_style.h"
#include "OrvoCommon/style/style_rule_cards.h"
#include "platform/log.h"

GLOverlayContainer::GLOverlayContainer(OverlayContainerOwner* owner, SdkViewportInterface* viewport)
    : renderContext_(std::make_unique<GLRenderContext>()),
      mapContext_(std::make_unique<GLOverlayMapContext>(owner, viewport, &vectorStyle_)) {
  mapContext_->SetRenderContext(renderContext_.get());
  vectorStyle_.SetImageCache(&imageCache_);
  // Asked once: the owner answers from the flag its map was made with.
  if (owner != nullptr && owner->WantsWorker()) {
    auto worker = std::make_shared<OverlayWorker>(kOverlayContainerWorkerThreads);
    // The first task builds the SDK's two process-wide style readers (the
    // custom style rules, the POI and icon styles) on the worker's thread,
    // so that no draw pays for reading the style files; nobody waits for it.
    worker->Post([] {
      (void)orvo_common::styleRuleFile();
      (void)orvo_common::poiIconStyleTable();
    });
    mapContext_->SetWorker(std::move(worker));
  }
}

GLOverlayContainer::~GLOverlayContainer() {
  mapContext_->SetRenderContext(nullptr);
  renderContext_.reset();
  // Work posted for the render thread still runs once; the overlays are
  // neither released nor deleted.
  mapContext_->GetPendingTasks()->RunAll();
  // The worker's thread stops once no one else holds it.
  mapContext_->SetWorker(nullptr);
}

void GLOverlayContainer::SetListener(GLOverlayListener* listener) {
  GLOverlayListener* before = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    before = mapContext_->GetListener();
    mapContext_->SetListener(listener);
  }
  if (before != nullptr && before != listener) WaitForListenerCalls(before);
}

void GLOverlayContainer::JoinListener(GLOverlayListener* listener) {
  if (listener == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  joinedListeners_.erase(std::remove(joinedListeners_.begin(), joinedListeners_.end(), listener),
                         joinedListeners_.end());
  joinedListeners_.push_back(listener);
  mapContext_->SetListener(listener);
}

void GLOverlayContainer::LeaveListener(GLOverlayListener* listener) {
  if (listener == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    joinedListeners_.erase(std::remove(joinedListeners_.begin(), joinedListeners_.end(), listener),
                           joinedListeners_.end());
    if (mapContext_->GetListener() == listener) {
      mapContext_->SetListener(joinedListeners_.empty() ? nullptr : joinedListeners_.back());
    }
  }
  // An Add that took the listener before it left may still be calling it.
  WaitForListenerCalls(listener);
}

void GLOverlayContainer::SetAddObserver(GLOverlayAddObserver* observer) {
  GLOverlayAddObserver* before = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    before = addObserver_;
    addObserver_ = observer;
  }
  if (before != nullptr && before != observer) WaitForListenerCalls(before);
}

GLOverlayAddObserver* GLOverlayContainer::GetAddObserver() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return addObserver_;
}

void GLOverlayContainer::BeginListenerCall(const void* callee) {
  std::lock_guard<std::mutex> lock(callsMutex_);
  calls_.push_back(ListenerCall{callee, std::this_thread::get_id()});
}

void GLOverlayContainer::EndListenerCall(const void* callee) {
  {
    std::lock_guard<std::mutex> lock(callsMutex_);
    auto it = std::find_if(calls_.begin(), calls_.end(), [callee](const ListenerCall& c) {
      return c.callee == callee && c.thread == std::this_thread::get_id();
    });
    if (it != calls_.end()) calls_.erase(it);
  }
  callsDone_.notify_all();
}

void GLOverlayContainer::WaitForListenerCalls(const void* callee) {
  std::unique_lock<std::mutex> lock(callsMutex_);
  const std::thread::id self = std::this_thread::get_id();
  // A call on this thread (the callee leaving from inside its own call)
  // ends after the caller returns: it is not waited for.
  callsDone_.wait(lock, [&] {
    return std::none_of(calls_.begin(), calls_.end(),
                        [&](const ListenerCall& c) { return c.callee == callee && c.thread != self; });
  });
}

bool GLOverlayContainer::Add(GLOverlayOptions* options, GLOverlay* overlay) {
  if (options == nullptr) return false;
  GLOverlayListener* listener = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    auto present =
        std::find_if(entries_.begin(), entries_.end(), [options](const Entry& e) { return e.options == options; });
    if (present != entries_.end()) return false;
    entries_.push_back(Entry{options, nullptr});
    dirty_ = true;
    listener = mapContext_->GetListener();
    if (listener == nullptr) return true;
    // Held until the call below ends: a listener that leaves meanwhile
    // waits for it.
    if (overlay == nullptr) BeginListenerCall(listener);
  }
  // The listener takes its own lock: it is called with the container's
  // released, so that a layer holding its lock may add to the container
  // while the container asks another layer for an overlay.
  if (overlay == nullptr) {
    overlay = listener->CreateOverlay(options);
    EndListenerCall(listener);
  }
  if (overlay == nullptr) return true;
  GLOverlayAddObserver* observer = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The key may have been removed (and added again) meanwhile: the
    // overlay goes only to the entry this call added.
    auto entry = std::find_if(entries_.begin(), entries_.end(),
                              [options](const Entry& e) { return e.options == options && e.overlay == nullptr; });
    if (entry == entries_.end() || overlays_.count(options) != 0) return true;
    overlay->SetMapContext(mapContext_.get());
    overlay->SetAnimationEvents(&animationEvents_);
    if (overlay->GetOptions() == nullptr) overlay->SetOptions(options);
    overlays_.emplace(options, overlay);
    entry->overlay = overlay;
    observer = addObserver_;
    if (observer != nullptr) BeginListenerCall(observer);
  }
  if (observer != nullptr) {
    observer->OnOverlaysAdded(std::vector<GLOverlay*>{overlay});
    EndListenerCall(observer);
  }
  return true;
}

bool GLOverlayContainer::Remove(GLOverlayOptions* options) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto key = std::find_if(entries_.begin(), entries_.end(), [options](const Entry& e) { return e.options == options; });
  if (key == entries_.end()) return false;
  auto mapped = overlays_.find(options);
  if (mapped != overlays_.end()) {
    mapped->second->Release();
    overlays_.erase(mapped);
  }
  entries_.erase(key);  // keeps the others in order
  return true;
}

std::vector<GLOverlayOptions*> GLOverlayContainer::KeysLocked() const {
  std::vector<GLOverlayOptions*> keys;
  keys.reserve(entries_.size());
  for (const Entry& e : entries_) keys.push_back(e.options);
  return keys;
}

std::vector<GLOverlayOptions*> GLOverlayContainer::Keys() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return KeysLocked();
}

std::vector<GLOverlayOptions*> GLOverlayContainer::SortedKeys() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  SortLocked();
  return KeysLocked();
}

GLOverlay* GLOverlayContainer::Find(GLOverlayOptions* options) const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto mapped = overlays_.find(options);
  return mapped != overlays_.end() ? mapped->second : nullptr;
}

void GLOverlayContainer::MarkDirty() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  dirty_ = true;
}

void GLOverlayContainer::UpdateMapState() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  mapContext_->UpdateMapState();
}

int32_t GLOverlayContainer::Draw(int32_t pass) {
  int32_t drawn = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (pass != orvo_common::kTaskPass && entries_.empty()) return 0;
    // GL names of textures dropped on any thread since the last pass.
    if (std::shared_ptr<GLTextureManager> textures = renderContext_->GetTextureManager())
      textures->DeletePendingTextures();
    SortLocked();
    mapContext_->UpdateMapState();
    if (pass != orvo_common::kTaskPass) {
      // Without an owner there is no camera and nothing to cull against.
      const bool cull = mapContext_->GetOwnerEngine() != nullptr;
      const double* v = mapContext_->GetVisibleBounds();
      const GLOverlayOptions::Rect view{v[0], v[1], v[2], v[3]};
      GLOverlayListener* listener = mapContext_->GetListener();
      for (const Entry& e : entries_) {
        if (e.options->GetLevel() != pass || e.overlay == nullptr) continue;
        if (cull && !e.options->IntersectsView(view)) continue;
        // Contour lines are drawn whatever the listener says.
        if (listener != nullptr && e.options->TypeCode() != orvo_common::kTypeContourLine &&
            listener->VetoDraw(e.overlay))
          continue;
        e.overlay->Draw();
        ++drawn;
      }
    }
  }
  mapContext_->GetPendingTasks()->RunAll();
  return drawn;
}

size_t GLOverlayContainer::size() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return entries_.size();
}

void GLOverlayContainer::SortLocked() {
  if (!dirty_) return;
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& x, const Entry& y) {
    const GLOverlayOptions* a = x.options;
    const GLOverlayOptions* b = y.options;
    if (a->GetLevel() != b->GetLevel()) return a->GetLevel() < b->GetLevel();
    if (a->GetZIndex() != b->GetZIndex()) return a->GetZIndex() < b->GetZIndex();
    return a->GetSubOrder() < b->GetSubOrder();
  });
  dirty_ = false;
}

namespace {

// 5- and 6-bit channels widened to bytes (rounded), 4- and 1-bit ones.
uint8_t Widen5(uint32_t v) { return static_cast<uint8_t>((v * 255u + 15u) / 31u); }
uint8_t Widen6(uint32_t v) { return static_cast<uint8_t>((v * 255u + 31u) / 63u); }
uint8_t Widen4(uint32_t v) { return static_cast<uint8_t>(v * 17u); }

uint32_t Short(const uint8_t* p) {
  uint16_t v = 0;
  memcpy(&v, p, sizeof v);
  return v;
}

constexpr uint32_t kBytesPerRgbaPixel = 4;
const char kScreenShotLogTag[] = "overlay";

}  // namespace

uint32_t ScreenShotPixelBytes(uint32_t format, uint32_t type) {
  if (type == GL_UNSIGNED_BYTE) {
    if (format == GL_RGBA || format == GL_BGRA_EXT) return 4;
    if (format == GL_RGB) return 3;
    return 0;
  }
  if (type == GL_UNSIGNED_SHORT_5_6_5) return format == GL_RGB ? 2 : 0;
  if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1) return format == GL_RGBA ? 2 : 0;
  return 0;
}

bool ConvertScreenShotPixels(uint32_t format, uint32_t type, const uint8_t* pixels, size_t count, uint8_t* rgba) {
  const uint32_t size = ScreenShotPixelBytes(format, type);
  if (size == 0 || (count != 0 && (pixels == nullptr || rgba == nullptr))) return false;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* in = pixels + i * size;
    uint8_t* out = rgba + i * kBytesPerRgbaPixel;
    if (type == GL_UNSIGNED_BYTE) {
      const bool bgra = format == GL_BGRA_EXT;
      out[0] = in[bgra ? 2 : 0];
      out[1] = in[1];
      out[2] = in[bgra ? 0 : 2];
      out[3] = size == 4 ? in[3] : 255;
    } else if (type == GL_UNSIGNED_SHORT_5_6_5) {
      const uint32_t v = Short(in);
      out[0] = Widen5(v >> 11);
      out[1] = Widen6((v >> 5) & 0x3Fu);
      out[2] = Widen5(v & 0x1Fu);
      out[3] = 255;
    } else if (type == GL_UNSIGNED_SHORT_4_4_4_4) {
      const uint32_t v = Short(in);
      out[0] = Widen4(v >> 12);
      out[1] = Widen4((v >> 8) & 0xFu);
      out[2] = Widen4((v >> 4) & 0xFu);
      out[3] = Widen4(v & 0xFu);
    } else {
      const uint32_t v = Short(in);
      out[0] = Widen5(v >> 11);
      out[1] = Widen5((v >> 6) & 0x1Fu);
      out[2] = Widen5((v >> 1) & 0x1Fu);
      out[3] = (v & 1u) != 0 ? 255 : 0;
    }
  }
  return true;
}

bool GLScreenShotReader::read(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (buffer == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0) return false;
  if (!vitrel::GlPixelReader::CanReadPixels()) return reader_.Read(buffer, x, y, width, height);
  GLint format = 0;
  GLint type = 0;
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
  const uint32_t f = static_cast<uint32_t>(format);
  const uint32_t t = static_cast<uint32_t>(type);
  // RGBA bytes (and a context that names no format of its own, which every
  // context reads as RGBA bytes): straight into the caller's buffer.
  if ((f == GL_RGBA && t == GL_UNSIGNED_BYTE) || format == 0 || type == 0) {
    if (!reader_.Read(buffer, x, y, width, height)) return false;
    lastFormat_ = GL_RGBA;
    lastType_ = GL_UNSIGNED_BYTE;
    return true;
  }
  const uint32_t size = ScreenShotPixelBytes(f, t);
  if (size == 0) {
    platform::LogPrint(platform::kLogError, kScreenShotLogTag,
                       "screen shot: the surface's read format 0x%x/0x%x is not converted to RGBA", f, t);
    return false;
  }
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (count * kBytesPerRgbaPixel > vitrel::kGlPixelReaderMaxBytes) return false;
  staging_.resize(static_cast<size_t>(count * size));
  if (!reader_.ReadInFormat(staging_.data(), x, y, width, height, f, t, size)) return false;
  ConvertScreenShotPixels(f, t, staging_.data(), static_cast<size_t>(count), buffer);
  // The shot's copy is not kept between shots.
  std::vector<uint8_t>().swap(staging_);
  lastFormat_ = f;
  lastType_ = t;
  return true;
}
