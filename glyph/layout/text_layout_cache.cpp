/*
 * Turns the inputs of a layout into one byte string and keeps finished spans under it, in a list
 * ordered by last use with a hash index of iterators into that list. A caller goes through
 * Acquire, makeKey, a find, on a miss a store, and release. The finds and stores work on the key
 * and hash left by the last makeKey, so no other makeKey may come between them. The list, the
 * index and the glyph total describe the same entries and must change together.
 */
#include "glyph/layout/text_layout_cache.h"

#include <string.h>

#include <functional>
#include <utility>

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/layout/text_layout_param.h"

namespace glyph {
namespace {

// The fixed part of a key: every scalar a layout reads and the byte
// counts of the variable parts that follow it in the key (text, font name,
// language, then the lists), so that no two layouts share a key. Written
// whole into a zeroed record: padding bytes, if any, are always 0.
struct KeyHead {
  // Layouts made under another generation are no longer found; they stay until the bounds push
  // them out.
  uint64_t generation;
  uint64_t textBytes;
  int32_t encoding;
  uint32_t nameBytes;
  uint32_t languageBytes;
  uint32_t faceWord;
  uint32_t uid;
  float size;
  float stroke;
  float kerning;
  float lineSpacing;
  float lineHeight;
  float paragraphSpacing;
  int32_t lineClamp;
  float maxWidth;
  int32_t textAlign;
  int32_t textAlignV;
  int32_t textBreak;
  int32_t textTruncating;
  int32_t textDirection;
  float maxWidthPadding;
  uint32_t listCounts[5];
  uint8_t flags[4];
};

void PutList(std::string& key, const std::vector<int32_t>& list) {
  key.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(int32_t));
}

// A glyph no font answered for: its metrics may come later.
bool LacksMetrics(const TextLayoutGlyph& g) {
  // A blank with an advance but no width or height does have metrics; only three zeros count as
  // lacking.
  return g.metrics.ad == 0.0f && g.metrics.w == 0.0f && g.metrics.h == 0.0f;
}

}  // namespace

TextLayoutCache* TextLayoutCache::Acquire() {
  thread_local TextLayoutCache cache;
  // Each non-null result needs a release(), else the thread gets null from then on.
  if (cache.busy_) return nullptr;
  cache.busy_ = true;
  return &cache;
}

void TextLayoutCache::makeKey(const Engine& engine, const void* text, size_t length, size_t unitSize, int32_t encoding,
                              const Font& font, const TextLayoutParam& param) {
  const std::string& name = font.getName();
  const size_t textBytes = length * unitSize;
  KeyHead head;
  memset(&head, 0, sizeof(head));
  head.generation = engine.layoutGeneration();
  head.encoding = encoding;
  head.textBytes = textBytes;
  head.nameBytes = static_cast<uint32_t>(name.size());
  head.languageBytes = static_cast<uint32_t>(param.language.size());
  head.faceWord = font.getFaceWord().word;
  head.uid = font.getUid();
  head.size = font.getSize();
  head.stroke = font.getStroke();
  head.kerning = param.kerning;
  head.lineSpacing = param.lineSpacing;
  head.lineHeight = param.lineHeight;
  head.paragraphSpacing = param.paragraphSpacing;
  head.lineClamp = param.lineClamp;
  head.maxWidth = param.maxWidth;
  head.textAlign = param.textAlign;
  head.textAlignV = param.textAlignV;
  head.textBreak = param.textBreak;
  head.textTruncating = param.textTruncating;
  head.textDirection = param.textDirection;
  head.maxWidthPadding = param.maxWidthPadding;
  // Counts in the order the lists are written below. They tell {1, 2}, {3} from {1}, {2, 3}, whose
  // bytes are the same when joined.
  head.listCounts[0] = static_cast<uint32_t>(param.noBreakCodes.size());
  head.listCounts[1] = static_cast<uint32_t>(param.segmentEnds.size());
  head.listCounts[2] = static_cast<uint32_t>(param.charBoundaries.size());
  head.listCounts[3] = static_cast<uint32_t>(param.breakPositions.size());
  head.listCounts[4] = static_cast<uint32_t>(param.segmentLineClamps.size());
  head.flags[0] = param.adjustMaxWidth ? 1 : 0;
  head.flags[1] = param.fitLongestWord ? 1 : 0;
  head.flags[2] = param.keepLeftLayoutForSingleLine ? 1 : 0;
  head.flags[3] = param.keepLeftLayoutForHeadLine ? 1 : 0;
  const size_t lists = (param.noBreakCodes.size() + param.segmentEnds.size() + param.charBoundaries.size() +
                        param.breakPositions.size() + param.segmentLineClamps.size()) *
                       sizeof(int32_t);
  key_.clear();
  key_.reserve(sizeof(head) + textBytes + name.size() + param.language.size() + lists);
  key_.append(reinterpret_cast<const char*>(&head), sizeof(head));
  key_.append(static_cast<const char*>(text), textBytes);
  key_.append(name);
  key_.append(param.language);
  PutList(key_, param.noBreakCodes);
  PutList(key_, param.segmentEnds);
  PutList(key_, param.charBoundaries);
  PutList(key_, param.breakPositions);
  PutList(key_, param.segmentLineClamps);
  // Hashed once here; lookup, insertion and removal reuse the value.
  hash_ = std::hash<std::string_view>()(std::string_view(key_));
}

TextLayoutCache::Entry* TextLayoutCache::findEntry() {
  const auto at = index_.find(KeyView{std::string_view(key_), hash_});
  if (at == index_.end()) return nullptr;
  // Moves the list node to the front without copying it; iterators stay valid, so the index needs
  // no change.
  entries_.splice(entries_.begin(), entries_, at->second);
  return &*at->second;
}

const TextLayoutSpan* TextLayoutCache::find() {
  const Entry* entry = findEntry();
  // The plain pointer lasts only until a store or clear drops the entry; findShared gives one that
  // outlasts it.
  return entry != nullptr ? entry->span.get() : nullptr;
}

std::shared_ptr<const TextLayoutSpan> TextLayoutCache::findShared() {
  const Entry* entry = findEntry();
  return entry != nullptr ? entry->span : nullptr;
}

bool TextLayoutCache::Keeps(const TextLayoutSpan& span) {
  const size_t n = span.glyphs.size();
  // A layout of exactly kMaxEntryGlyphs glyphs is still kept.
  if (n == 0 || n > kMaxEntryGlyphs) return false;
  for (const TextLayoutGlyph& g : span.glyphs) {
    if (LacksMetrics(g)) return false;
  }
  return true;
}

void TextLayoutCache::store(const TextLayoutSpan& span) {
  // Checked before the copy, so that a refused span costs none.
  if (Keeps(span)) store(std::make_shared<const TextLayoutSpan>(span));
}

void TextLayoutCache::store(std::shared_ptr<const TextLayoutSpan> span) {
  if (span == nullptr || !Keeps(*span)) return;
  const size_t n = span->glyphs.size();
  const auto old = index_.find(KeyView{std::string_view(key_), hash_});
  // An entry under the same key goes first: emplace would not replace it, and the list and index
  // would part.
  if (old != index_.end()) drop(old->second);
  // With 16300 glyphs kept, 100 more would make 16400, above 16384, so entries go from the back
  // until at most 16284 remain. The loop ends with room, as one layout has at most 256 glyphs.
  while (!entries_.empty() && (entries_.size() >= kMaxEntries || glyphs_ + n > kMaxGlyphs)) {
    drop(std::prev(entries_.end()));
  }
  entries_.push_front(Entry{key_, hash_, std::move(span)});
  // The view must name the entry's own key, since the next makeKey overwrites key_. List nodes do
  // not move, so it stays valid as long as the entry.
  index_.emplace(KeyView{std::string_view(entries_.front().key), hash_}, entries_.begin());
  glyphs_ += n;
}

void TextLayoutCache::drop(Entries::iterator at) {
  glyphs_ -= at->span->glyphs.size();
  // Erased before the entry, because the index's key views that entry's bytes.
  index_.erase(KeyView{std::string_view(at->key), at->hash});
  entries_.erase(at);
}

void TextLayoutCache::clear() {
  // The index goes first, as its keys point into the entries. The key made last and the busy mark
  // stay.
  index_.clear();
  entries_.clear();
  glyphs_ = 0;
}

}  // namespace glyph
