#include "OrvoCommon/gl_overlay_container.h"

#include <algorithm>

#include "OrvoCommon/core/gl_overlay_worker.h"
#include "OrvoCommon/gl_overlay_constants.h"

GLOverlayRenderSettings& GetGLOverlayRenderSettings() {
  static GLOverlayRenderSettings settings;
  return settings;
}

GLOverlayContainer::GLOverlayContainer(OverlayContainerOwner* owner, SdkViewportInterface* viewport)
    : renderContext_(std::make_unique<GLRenderContext>()),
      mapContext_(std::make_unique<GLOverlayMapContext>(owner, viewport, &vectorStyle_)) {
  mapContext_->SetRenderContext(renderContext_.get());
  vectorStyle_.SetImageCache(&imageCache_);
  // Asked once: the owner answers from the flag its map was made with.
  if (owner != nullptr && owner->WantsWorker()) {
    auto worker = std::make_shared<OverlayWorker>(kOverlayContainerWorkerThreads);
    // Placeholder: the first task builds the SDK's two process-wide style
    // readers (custom style rules, POI and icon styles) on the worker's
    // thread; neither reader is in this build, so it has nothing to build.
    worker->Post([] {});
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
  std::lock_guard<std::recursive_mutex> lock(lock_);
  mapContext_->SetListener(listener);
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
  std::lock_guard<std::recursive_mutex> lock(lock_);
  joinedListeners_.erase(std::remove(joinedListeners_.begin(), joinedListeners_.end(), listener),
                         joinedListeners_.end());
  if (mapContext_->GetListener() != listener) return;
  mapContext_->SetListener(joinedListeners_.empty() ? nullptr : joinedListeners_.back());
}

void GLOverlayContainer::SetAddObserver(GLOverlayAddObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  addObserver_ = observer;
}

GLOverlayAddObserver* GLOverlayContainer::GetAddObserver() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return addObserver_;
}

bool GLOverlayContainer::Add(GLOverlayOptions* options, GLOverlay* overlay) {
  if (options == nullptr) return false;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto present =
      std::find_if(entries_.begin(), entries_.end(), [options](const Entry& e) { return e.options == options; });
  if (present != entries_.end()) return false;
  entries_.push_back(Entry{options, nullptr});
  GLOverlayListener* listener = mapContext_->GetListener();
  if (listener != nullptr) {
    if (overlay == nullptr) overlay = listener->CreateOverlay(options);
    if (overlay != nullptr) {
      overlay->SetMapContext(mapContext_.get());
      overlay->SetAnimationEvents(&animationEvents_);
      if (overlay->GetOptions() == nullptr) overlay->SetOptions(options);
      const bool mapped = overlays_.emplace(options, overlay).second;
      if (mapped) entries_.back().overlay = overlay;
      if (mapped && addObserver_ != nullptr) addObserver_->OnOverlaysAdded(std::vector<GLOverlay*>{overlay});
    }
  }
  dirty_ = true;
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

bool GLScreenShotReader::read(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  return reader_.Read(buffer, x, y, width, height);
}
