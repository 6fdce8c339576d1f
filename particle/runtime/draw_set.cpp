/*
 * Keeps a flat, handle-sorted list of what is playing and runs the draw passes over it. Rebuild
 * refills the list from the manager's map, and the public draw calls then take the lock, pick
 * entries and end in DrawLayers or in a draw of the root node. Only DrawAll records how much each
 * entry drew, which is what WasDrawn reads back.
 */
#include "particle/runtime/draw_set.h"

#include <algorithm>

#include "particle/runtime/node_container.h"

namespace particle {

// Both pointers are kept, not copied, so the lock and the clock must outlive this object. The
// clock function must be set before a timed pass, since calling an empty std::function throws.
DrawSet::DrawSet(qtk::Mutex* lock, const ClockFunction* clock) : lock_(lock), clock_(clock) {
  list_.reserve(kDrawListReserve);
}

void DrawSet::Clear() { list_.clear(); }

// Map order is handle order, so appending keeps the list sorted as Find requires. Draw counts of
// the old entries are not carried over.
void DrawSet::Rebuild(std::map<EffectHandle, PlayingEffect>& playing) {
  Clear();
  for (auto& entry : playing) {
    PlayingEffect& pe = entry.second;
    pe.dirty = false;
    DrawEntry d;
    d.handle = entry.first;
    d.effect = pe.effect.Get();
    // The entry does not own the state, so rebuild or clear the list before drawing again once a
    // playing effect has let go of it.
    d.state = pe.state.get();
    d.shown = pe.shown;
    d.drawInAll = pe.drawInAll;
    list_.push_back(d);
  }
}

DrawEntry* DrawSet::Find(EffectHandle handle) {
  // Finds the first handle not below the wanted one, hence the equality test: among 3, 7 and 9,
  // asking for 5 lands on 7 and gives null.
  auto it = std::lower_bound(list_.begin(), list_.end(), handle,
                             [](const DrawEntry& e, EffectHandle h) { return e.handle < h; });
  return it != list_.end() && it->handle == handle ? &*it : nullptr;
}

int32_t DrawSet::DrawLayers(DrawEntry& entry, void* drawContext, int32_t from, int32_t to) {
  int32_t drawn = 0;
  const std::vector<NodeContainer*>& layers = entry.state->layers;
  const int32_t count = static_cast<int32_t>(layers.size());
  // The range is half open and clamped to the layers present. With 5 layers and 2 back ones, the
  // back pass takes 0 and 1, the front pass 2 to 4.
  for (int32_t i = std::max(from, 0); i < std::min(to, count); ++i) {
    if (layers[static_cast<size_t>(i)]) drawn += layers[static_cast<size_t>(i)]->Draw(drawContext, false);
  }
  return drawn;
}

int32_t DrawSet::DrawEverything(DrawEntry& entry, void* drawContext) {
  if (entry.state->layers.empty()) return entry.state->root ? entry.state->root->Draw(drawContext, true) : 0;
  return DrawLayers(entry, drawContext, 0, static_cast<int32_t>(entry.state->layers.size()));
}

// An effect without layers is drawn whole here, and the back pass finds nothing to draw for it, so
// a back and a front pass together draw it once.
void DrawSet::DrawFront(DrawEntry& entry, void* drawContext) {
  if (entry.state->layers.empty()) {
    if (entry.state->root) entry.state->root->Draw(drawContext, true);
    return;
  }
  DrawLayers(entry, drawContext, entry.effect->GetBackLayerCount(), static_cast<int32_t>(entry.state->layers.size()));
}

bool DrawSet::DrawAll(void* drawContext) {
  qtk::AutoLock hold(lock_);
  const int64_t start = (*clock_)();
  int32_t total = 0;
  for (DrawEntry& entry : list_) {
    // Reset before the skip, so that an effect hidden since the last pass no longer counts as
    // drawn.
    entry.drawnCount = 0;
    if (!entry.shown || !entry.drawInAll) continue;
    entry.drawnCount = DrawEverything(entry, drawContext);
    total += entry.drawnCount;
  }
  drawTime_ = static_cast<int32_t>((*clock_)() - start);
  return total > 0;
}

void DrawSet::DrawAllBack(void* drawContext) {
  qtk::AutoLock hold(lock_);
  const int64_t start = (*clock_)();
  for (DrawEntry& entry : list_) {
    if (entry.shown && entry.drawInAll) DrawLayers(entry, drawContext, 0, entry.effect->GetBackLayerCount());
  }
  drawTime_ = static_cast<int32_t>((*clock_)() - start);
}

void DrawSet::DrawAllFront(void* drawContext) {
  qtk::AutoLock hold(lock_);
  const int64_t start = (*clock_)();
  for (DrawEntry& entry : list_) {
    if (entry.shown && entry.drawInAll) DrawFront(entry, drawContext);
  }
  // Each timed pass overwrites the time, so after a back and a front pass it holds the front one
  // alone. Waiting for the lock is not included.
  drawTime_ = static_cast<int32_t>((*clock_)() - start);
}

void DrawSet::DrawHandle(EffectHandle handle, void* drawContext) {
  qtk::AutoLock hold(lock_);
  DrawEntry* entry = Find(handle);
  // Drawing by handle ignores drawInAll, so an effect kept out of the full passes can still be
  // drawn this way.
  if (entry && entry->shown) DrawEverything(*entry, drawContext);
}

void DrawSet::DrawHandleBack(EffectHandle handle, void* drawContext) {
  qtk::AutoLock hold(lock_);
  DrawEntry* entry = Find(handle);
  if (entry && entry->shown) DrawLayers(*entry, drawContext, 0, entry->effect->GetBackLayerCount());
}

void DrawSet::DrawHandleFront(EffectHandle handle, void* drawContext) {
  qtk::AutoLock hold(lock_);
  DrawEntry* entry = Find(handle);
  if (entry && entry->shown) DrawFront(*entry, drawContext);
}

bool DrawSet::WasDrawn(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  DrawEntry* entry = Find(handle);
  return entry && entry->drawnCount > 0;
}

}  // namespace particle
