/*
 * Holds at most one pending set of card text runs between publisher and taker, then splits each
 * run's UTF-8 text into single characters for the glyph preload batch.
 */
#include "labels/point/point_glyph_runs.h"

#include <string>
#include <utility>

#include "glyph/engine/glyph_character.h"
#include "labels/text/label_text.h"
#include "qtk/strings.h"

namespace veld {

PointGlyphRunQueue::~PointGlyphRunQueue() {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.reset();
}

void PointGlyphRunQueue::Publish(uint32_t fontKey, std::vector<CardTextRun>&& runs) {
  if (runs.empty()) return;
  auto groups = std::make_shared<PointGlyphRuns>();
  PointGlyphRunGroup group;
  group.fontKey = fontKey;
  group.runs = std::move(runs);
  groups->push_back(std::move(group));
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ = std::move(groups);
}

std::shared_ptr<PointGlyphRuns> PointGlyphRunQueue::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::move(pending_);
}

void PointGlyphRunQueue::TakeInto(GlyphPreloadBatch* batch) {
  std::shared_ptr<PointGlyphRuns> groups = Take();
  if (!groups || batch == nullptr) return;
  for (const PointGlyphRunGroup& group : *groups) {
    for (const CardTextRun& run : group.runs) {
      // UTF-16 never needs more units than UTF-8 has bytes, so the byte count plus one for a
      // terminator is enough.
      std::u16string units(run.text.size() + 1, u'\0');
      const int n = qtk::Utf8ToUtf16(run.text.c_str(), &units[0], static_cast<int>(units.size()), u'\uFFFD');
      for (int i = 0; i < n; ++i) {
        // A character above U+FFFF fills two units: U+1F600 becomes D83D DE00, is added as one
        // character of length 2, and the loop then steps over DE00.
        const bool pair = i + 1 < n && units[i] >= 0xD800 && units[i] <= 0xDBFF;
        glyph::GlyphCharacter character(reinterpret_cast<const uint16_t*>(&units[i]), pair ? 2 : 1);
        batch->Add(group.fontKey, character);
        if (pair) ++i;
      }
    }
  }
}

}  // namespace veld
