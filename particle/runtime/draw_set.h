// The draw set of a manager: copies of its playing effects made at every
// flip, so that draws never walk the live maps, and the draw passes over
// them (all effects, their back or front layers, or one handle).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <vector>

#include "particle/runtime/playing_effect.h"
#include "qtk/lock.h"

namespace particle {

using ClockFunction = std::function<int64_t()>;

class DrawSet {
 public:
  // `lock` makes the draws exclusive with updates and flips; `clock` times
  // the draw-all passes. Both belong to the manager.
  DrawSet(qtk::Mutex* lock, const ClockFunction* clock);

  // Copies every playing effect in handle order (the caller holds the lock).
  void Rebuild(std::map<EffectHandle, PlayingEffect>& playing);
  void Clear();

  // Whether anything was drawn.
  bool DrawAll(void* drawContext);
  void DrawAllBack(void* drawContext);
  void DrawAllFront(void* drawContext);
  void DrawHandle(EffectHandle handle, void* drawContext);
  void DrawHandleBack(EffectHandle handle, void* drawContext);
  void DrawHandleFront(EffectHandle handle, void* drawContext);
  // Whether the last draw-all pass drew an instance of the handle.
  bool WasDrawn(EffectHandle handle);
  int32_t GetDrawTime() const { return drawTime_; }

 private:
  DrawEntry* Find(EffectHandle handle);
  int32_t DrawLayers(DrawEntry& entry, void* drawContext, int32_t from, int32_t to);
  int32_t DrawEverything(DrawEntry& entry, void* drawContext);
  void DrawFront(DrawEntry& entry, void* drawContext);

  qtk::Mutex* lock_;
  const ClockFunction* clock_;
  // In handle order, so that a handle is found by bisection.
  std::vector<DrawEntry> list_;
  int32_t drawTime_ = 0;
};

}  // namespace particle
