#include "glyph/layout/text_layout_cache.h"

#include <string.h>

#include <type_traits>

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/layout/text_layout.h"

namespace glyph {
namespace {

template <class T>
void Put(std::string& key, const T& value) {
  static_assert(std::is_trivially_copyable<T>::value, "raw bytes only");
  key.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

void PutBytes(std::string& key, const void* bytes, size_t size) {
  Put(key, static_cast<uint64_t>(size));
  key.append(static_cast<const char*>(bytes), size);
}

void PutList(std::string& key, const std::vector<int32_t>& list) {
  PutBytes(key, list.data(), list.size() * sizeof(int32_t));
}

// A glyph no font answered for: its metrics may come later.
bool LacksMetrics(const TextLayoutGlyph& g) {
  return g.metrics.ad == 0.0f && g.metrics.w == 0.0f && g.metrics.h == 0.0f;
}

}  // namespace

TextLayoutCache* TextLayoutCache::Acquire() {
  thread_local TextLayoutCache cache;
  if (cache.busy_) return nullptr;
  cache.busy_ = true;
  return &cache;
}

void TextLayoutCache::makeKey(const Engine& engine, const void* text, size_t length, size_t unitSize, int32_t encoding,
                              const Font& font, const TextLayoutParam& param) {
  key_.clear();
  Put(key_, engine.layoutGeneration());
  Put(key_, encoding);
  PutBytes(key_, text, length * unitSize);
  PutBytes(key_, font.getName().data(), font.getName().size());
  Put(key_, font.getFaceWord().word);
  Put(key_, font.getSize());
  Put(key_, font.getStroke());
  Put(key_, font.getUid());
  Put(key_, param.kerning);
  Put(key_, param.lineSpacing);
  Put(key_, param.lineHeight);
  Put(key_, param.paragraphSpacing);
  Put(key_, param.lineClamp);
  Put(key_, param.maxWidth);
  Put(key_, param.textAlign);
  Put(key_, param.textAlignV);
  Put(key_, param.textBreak);
  Put(key_, param.textTruncating);
  Put(key_, param.textDirection);
  PutBytes(key_, param.language.data(), param.language.size());
  Put(key_, param.adjustMaxWidth);
  Put(key_, param.fitLongestWord);
  Put(key_, param.maxWidthPadding);
  PutList(key_, param.noBreakCodes);
  Put(key_, param.keepLeftLayoutForSingleLine);
  Put(key_, param.keepLeftLayoutForHeadLine);
  PutList(key_, param.segmentEnds);
  PutList(key_, param.charBoundaries);
  PutList(key_, param.breakPositions);
  PutList(key_, param.segmentLineClamps);
}

const TextLayoutSpan* TextLayoutCache::find() {
  const auto at = index_.find(std::string_view(key_));
  if (at == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, at->second);
  return &at->second->span;
}

void TextLayoutCache::store(const TextLayoutSpan& span) {
  const size_t n = span.glyphs.size();
  if (n == 0 || n > kMaxEntryGlyphs) return;
  for (const TextLayoutGlyph& g : span.glyphs) {
    if (LacksMetrics(g)) return;
  }
  const auto old = index_.find(std::string_view(key_));
  if (old != index_.end()) drop(old->second);
  while (!entries_.empty() && (entries_.size() >= kMaxEntries || glyphs_ + n > kMaxGlyphs)) {
    drop(std::prev(entries_.end()));
  }
  entries_.push_front(Entry{key_, span});
  index_.emplace(std::string_view(entries_.front().key), entries_.begin());
  glyphs_ += n;
}

void TextLayoutCache::drop(Entries::iterator at) {
  glyphs_ -= at->span.glyphs.size();
  index_.erase(std::string_view(at->key));
  entries_.erase(at);
}

void TextLayoutCache::clear() {
  index_.clear();
  entries_.clear();
  glyphs_ = 0;
}

}  // namespace glyph
