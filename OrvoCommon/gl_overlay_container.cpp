#include "OrvoCommon/gl_overlay_container.h"

#include <algorithm>

#include "OrvoCommon/gl_overlay_constants.h"

GLOverlayRenderSettings& GetGLOverlayRenderSettings() {
  static GLOverlayRenderSettings settings;
  return settings;
}

GLOverlayContainer::GLOverlayContainer(IOrvoEngine* owner, void* /*extra*/) : owner_(owner) {}

void GLOverlayContainer::SetLayer(GLOverlayLayerInterface* layer) {
  std::lock_guard<std::mutex> lock(mutex_);
  layer_ = layer;
}

bool GLOverlayContainer::Add(GLOverlayOptions* options, GLOverlay* overlay) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (layer_ == nullptr || options == nullptr) return false;
  for (const Entry& e : entries_) {
    if (e.options == options) return false;
  }
  if (overlay == nullptr) overlay = layer_->CreateOverlayForOptions(options);
  if (overlay == nullptr) return false;
  overlay->SetMapContext(owner_);
  overlay->SetAnimationEvents(&animationEvents_);
  if (overlay->GetOptions() == nullptr) overlay->SetOptions(options);
  entries_.push_back(Entry{options, overlay, nextOrder_++});
  dirty_ = true;
  return true;
}

bool GLOverlayContainer::Remove(GLOverlayOptions* options) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [options](const Entry& e) { return e.options == options; });
  if (it == entries_.end()) return false;
  entries_.erase(it);  // keeps the others in order
  return true;
}

GLOverlay* GLOverlayContainer::Find(GLOverlayOptions* options) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Entry& e : entries_) {
    if (e.options == options) return e.overlay;
  }
  return nullptr;
}

std::vector<GLOverlayOptions*> GLOverlayContainer::SortedList() {
  std::lock_guard<std::mutex> lock(mutex_);
  SortLocked();
  std::vector<GLOverlayOptions*> list;
  list.reserve(entries_.size());
  for (const Entry& e : entries_) list.push_back(e.options);
  return list;
}

void GLOverlayContainer::MarkDirty() {
  std::lock_guard<std::mutex> lock(mutex_);
  dirty_ = true;
}

int32_t GLOverlayContainer::Draw(int32_t level) {
  if (level < orvo_common::kMinOverlayLevel || level > orvo_common::kMaxOverlayLevel) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  SortLocked();
  int32_t drawn = 0;
  for (const Entry& e : entries_) {
    if (e.options->Level() != level || e.overlay->IsHidden()) continue;
    e.overlay->Draw();
    ++drawn;
  }
  return drawn;
}

size_t GLOverlayContainer::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

void GLOverlayContainer::SortLocked() {
  if (!dirty_) return;
  // In place: the draw path allocates nothing.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    const int32_t za = a.options->GetZIndex();
    const int32_t zb = b.options->GetZIndex();
    return za != zb ? za < zb : a.order < b.order;
  });
  dirty_ = false;
}

bool GLScreenShotReader::read(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  return reader_.Read(buffer, x, y, width, height);
}
