// The glyph runs of a point label's card that wait for the next glyph
// preload: card builds publish them, the label frame's preload pass takes
// them into its batch.
//
// Threads: published by whichever thread hands a card result over (the
// logic thread, or the collision thread as it fetches results), taken on
// the collision thread; the pending runs are guarded by the queue's mutex.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "map_modules/components/map_card_component.h"

namespace veld {
class GlyphPreloadBatch;

// A group of card text runs whose glyphs are preloaded in one font.
struct PointGlyphRunGroup {
  uint32_t fontKey = 0;
  std::vector<CardTextRun> runs;
};
using PointGlyphRuns = std::vector<PointGlyphRunGroup>;

class PointGlyphRunQueue {
 public:
  PointGlyphRunQueue() = default;
  ~PointGlyphRunQueue();
  PointGlyphRunQueue(const PointGlyphRunQueue&) = delete;
  PointGlyphRunQueue& operator=(const PointGlyphRunQueue&) = delete;

  // Replaces the pending runs with `runs` in the font `fontKey` (nothing
  // for no runs).
  void Publish(uint32_t fontKey, std::vector<CardTextRun>&& runs);
  // The pending glyph runs are taken (null when none).
  std::shared_ptr<PointGlyphRuns> Take();
  // Takes the pending runs and adds each of their characters to `batch`
  // in its group's font (the runs are dropped for a null batch).
  void TakeInto(GlyphPreloadBatch* batch);

 private:
  std::mutex mutex_;
  std::shared_ptr<PointGlyphRuns> pending_;
};

}  // namespace veld
