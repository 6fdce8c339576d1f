// Finished layouts of one thread, kept for the next layout of the same text
// with the same font, parameters and engine state: map frames lay out the
// same names again and again, and shaping, breaking and reordering them
// anew costs several times HarfBuzz alone. Each thread has its own cache
// (no lock); it is bounded in entries and glyphs and drops the least
// recently used layouts first.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "glyph/layout/text_layout_span.h"

namespace glyph {

class Engine;
class Font;
struct TextLayoutParam;

class TextLayoutCache {
 public:
  // Most layouts kept, and most glyphs over all of them.
  static constexpr size_t kMaxEntries = 2048;
  static constexpr size_t kMaxGlyphs = 16384;
  // Longer layouts are not kept.
  static constexpr size_t kMaxEntryGlyphs = 256;

  // The calling thread's cache; null while the thread is already inside a
  // layout that uses it (a layout run from a font callback is not cached).
  static TextLayoutCache* Acquire();
  // Ends the use Acquire began.
  void release() { busy_ = false; }

  // Makes the key of a layout of `length` source units of `text` (`unitSize`
  // bytes each) in `encoding` with `font`, `param` on `engine` as it is now.
  void makeKey(const Engine& engine, const void* text, size_t length, size_t unitSize, int32_t encoding,
               const Font& font, const TextLayoutParam& param);
  // The kept layout of the key made last, or null; a hit becomes the most
  // recently used.
  const TextLayoutSpan* find();
  // The same kept layout as a share of it (it is never changed once kept,
  // and outlives its entry for as long as a share holds it).
  std::shared_ptr<const TextLayoutSpan> findShared();
  // Keeps `span` under the key made last (dropping the least recently used
  // layouts beyond the bounds); a span that is too long or has a glyph
  // without metrics (a font not loaded yet) is not kept.
  void store(const TextLayoutSpan& span);
  // The same for a shared span, kept without a copy; the caller changes it
  // no more.
  void store(std::shared_ptr<const TextLayoutSpan> span);

  size_t size() const { return entries_.size(); }
  size_t glyphs() const { return glyphs_; }
  void clear();

 private:
  struct Entry {
    std::string key;
    size_t hash;
    std::shared_ptr<const TextLayoutSpan> span;
  };
  using Entries = std::list<Entry>;
  // A key's bytes with their hash, made once per key: the index hashes no
  // key again.
  struct KeyView {
    std::string_view bytes;
    size_t hash;
    bool operator==(const KeyView& other) const { return hash == other.hash && bytes == other.bytes; }
  };
  struct KeyViewHash {
    size_t operator()(const KeyView& key) const { return key.hash; }
  };

  // The entry of the key made last, made the most recently used; or null.
  Entry* findEntry();
  static bool Keeps(const TextLayoutSpan& span);
  void drop(Entries::iterator at);

  // Most recently used first.
  Entries entries_;
  std::unordered_map<KeyView, Entries::iterator, KeyViewHash> index_;
  size_t glyphs_ = 0;
  std::string key_;
  size_t hash_ = 0;
  bool busy_ = false;
};

}  // namespace glyph
