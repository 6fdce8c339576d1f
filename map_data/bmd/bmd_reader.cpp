#include "map_data/bmd/bmd_reader.h"

#include <string.h>

#include <algorithm>
#include <type_traits>

#include "map_data/bmd/byte_cursor.h"

namespace bmd {
namespace {

// Only `present` is set when a table is made: the span of a chapter that is
// not there is never read, and a table made per buffer read costs no more
// than its six flags.
struct ChapterSpan {
  const uint8_t* body;
  size_t length;
  bool present = false;
};

// The first chapter of each type; false when a chapter runs past the buffer.
struct ChapterTable {
  ChapterSpan lines, polygons, traffic, points, buildings, names;

  ChapterSpan* Slot(uint8_t type) {
    switch (type) {
      case kChapterLines:
        return &lines;
      case kChapterPolygons:
        return &polygons;
      case kChapterTrafficMapping:
        return &traffic;
      case kChapterPoints:
        return &points;
      case kChapterBuildings:
        return &buildings;
      case kChapterMultiNames:
        return &names;
      default:
        return nullptr;  // Unknown chapters are skipped.
    }
  }
};

// Little-endian numbers at bytes already checked to be there.
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline float LeF32(const uint8_t* p) {
  const uint32_t bits = Le32(p);
  float value;
  memcpy(&value, &bits, sizeof(value));
  return value;
}

// The unread rest of a chapter. Every record checks the bytes it needs
// against left() before it reads them.
struct Bytes {
  const uint8_t* at;
  const uint8_t* end;
  size_t left() const { return static_cast<size_t>(end - at); }
};

// The chapters of the `size` bytes at `data` (what follows the header).
bool ReadChapterTable(const uint8_t* data, size_t size, uint8_t count, ChapterTable* table) {
  Bytes in{data, data + size};
  for (uint8_t i = 0; i < count; ++i) {
    if (in.left() < kChapterHeaderSize) return false;
    const uint8_t type = in.at[0];
    const uint32_t length = Le32(in.at + 1);
    in.at += kChapterHeaderSize;
    if (length > in.left()) return false;
    ChapterSpan* slot = table->Slot(type);
    if (slot != nullptr && !slot->present) *slot = ChapterSpan{in.at, length, true};
    in.at += length;
  }
  return true;
}

// On a little-endian machine a coordinate record is the first 13 bytes of a
// Coord as it lies in memory, so records are copied rather than taken apart.
constexpr bool kRecordIsCoord =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::is_trivially_copyable<Coord>::value && sizeof(Coord) == 16 && offsetof(Coord, x) == 0 &&
    offsetof(Coord, y) == 4 && offsetof(Coord, height) == 8 && offsetof(Coord, value) == 10 &&
    offsetof(Coord, flags) == 12;
#else
    false;
#endif

}  // namespace

// `count` records at `src` (all there) into `dst`.
void CoordRecords::CopyTo(Coord* dst) const {
  const uint8_t* src = records_;
  const size_t count = count_;
  if (kRecordIsCoord) {
    if (count == 0) return;
    // 16 bytes at a time, the 3 after a record landing in the padding; the
    // last record alone, so that nothing past the records is read.
    for (size_t i = 0; i + 1 < count; ++i) {
      memcpy(static_cast<void*>(&dst[i]), src + i * kCoordRecordSize, sizeof(Coord));
    }
    memcpy(static_cast<void*>(&dst[count - 1]), src + (count - 1) * kCoordRecordSize, kCoordRecordSize);
    return;
  }
  for (size_t i = 0; i < count; ++i, src += kCoordRecordSize) {
    dst[i].x = static_cast<int32_t>(Le32(src));
    dst[i].y = static_cast<int32_t>(Le32(src + 4));
    dst[i].height = static_cast<int16_t>(Le16(src + 8));
    dst[i].value = Le16(src + 10);
    dst[i].flags = src[12];
  }
}

namespace {

// Bytes of a record up to and with the length of its name or its first
// count.
constexpr size_t kLineHead = 25;
constexpr size_t kPolygonHead = 19;
constexpr size_t kBuildingHead = 14;
constexpr size_t kPointHead = 10;
constexpr size_t kPointNameHead = 6;
constexpr size_t kPointTail = 18;
constexpr size_t kCountSize = 2;
constexpr size_t kStyleHead = kStyleRecordSize + kCountSize;

std::string_view Text(const uint8_t* p, size_t n) { return std::string_view(reinterpret_cast<const char*>(p), n); }

// A name of `n` bytes at in->at; false when it runs past the chapter.
bool TakeName(Bytes* in, size_t n, std::string_view* name) {
  if (n > in->left()) return false;
  *name = Text(in->at, n);
  in->at += n;
  return true;
}

// The first bytes that line and polygon records share: id, flags,
// attribute, order and level (`p` holds at least 12 bytes).
void ReadShapeHead(const uint8_t* p, Feature* f) {
  f->id = Le32(p);
  f->flags = p[4];
  f->attribute = Le32(p + 5);
  f->order = Le16(p + 9);
  f->level = p[11];
}

// The point count at `p` and the records after it, when the `left` bytes
// from `p` on hold both; the read then ends at in->at.
bool TakeCoordsAt(Bytes* in, const uint8_t* p, size_t left, CoordRecords* coords) {
  const size_t n = Le16(p);
  if (n * kCoordRecordSize > left - kCountSize) return false;
  *coords = CoordRecords(p + kCountSize, n);
  in->at = p + kCountSize + n * kCoordRecordSize;
  return true;
}

// A whole line record with its points; false when it runs past the
// chapter. The bytes after the fixed head (name, direction byte, point
// count) are checked at once.
bool ReadLine(Bytes* in, Feature* f) {
  size_t left = in->left();
  if (left < kLineHead) return false;
  const uint8_t* p = in->at;
  ReadShapeHead(p, f);
  f->road_class = p[12];
  f->width_dm = Le16(p + 13);
  f->tpid = Le32(p + 15);
  f->name_id = Le32(p + 19);
  const size_t name = Le16(p + 23);
  const bool has_direction = (f->flags & kLineFlagDirection) != 0;
  left -= kLineHead;
  if (left < name + (has_direction ? 1 : 0) + kCountSize) return false;
  p += kLineHead;
  f->name = Text(p, name);
  p += name;
  left -= name;
  f->direction = kRoadBothWays;
  if (has_direction) {
    f->direction = *p++;
    --left;
    f->flags = static_cast<uint8_t>(f->flags & ~kLineFlagDirection);
  }
  return TakeCoordsAt(in, p, left, &f->coords);
}

bool ReadPolygon(Bytes* in, Feature* f) {
  size_t left = in->left();
  if (left < kPolygonHead) return false;
  const uint8_t* p = in->at;
  ReadShapeHead(p, f);
  f->area_kind = p[12];
  f->name_id = Le32(p + 13);
  const size_t name = Le16(p + 17);
  left -= kPolygonHead;
  if (left < name + kCountSize) return false;
  p += kPolygonHead;
  f->name = Text(p, name);
  return TakeCoordsAt(in, p + name, left - name, &f->coords);
}

bool ReadBuilding(Bytes* in, Feature* f) {
  const size_t left = in->left();
  if (left < kBuildingHead + kCountSize) return false;
  const uint8_t* p = in->at;
  f->id = Le32(p);
  f->flags = p[4];
  f->height_dm = Le16(p + 5);
  f->base_height_dm = Le16(p + 7);
  f->roof_kind = p[9];
  f->colour = Le32(p + 10);
  return TakeCoordsAt(in, p + kBuildingHead, left - kBuildingHead, &f->coords);
}

// Every field of the record is set; the icon and sub-text lists keep their
// storage from one point to the next.
bool ReadPoint(Bytes* in, PointFeature* f) {
  if (in->left() < kPointHead) return false;
  const uint8_t* p = in->at;
  f->id_a = Le16(p);
  f->id_b = Le16(p + 2);
  f->anchor = p[4];
  f->priority = Le16(p + 5);
  f->text_size = p[7];
  f->text_flags = p[8];
  const size_t icons = p[9];
  in->at += kPointHead;
  if (icons * 2 > in->left()) return false;
  f->icons.resize(icons);
  for (size_t i = 0; i < icons; ++i) f->icons[i] = Le16(in->at + 2 * i);
  in->at += icons * 2;
  if (in->left() < kPointNameHead) return false;
  f->name_id = Le32(in->at);
  const size_t name = Le16(in->at + 4);
  in->at += kPointNameHead;
  if (!TakeName(in, name, &f->name)) return false;
  if (in->left() < 1) return false;
  const size_t subs = *in->at++;
  f->sub_texts.clear();
  for (size_t i = 0; i < subs; ++i) {
    if (in->left() < kCountSize) return false;
    const size_t n = Le16(in->at);
    in->at += kCountSize;
    if (n > in->left()) return false;
    // Made in place: a view built aside and copied in stalls the copy.
    f->sub_texts.emplace_back(reinterpret_cast<const char*>(in->at), n);
    in->at += n;
  }
  if (in->left() < kPointTail) return false;
  p = in->at;
  f->x = static_cast<int32_t>(Le32(p));
  f->y = static_cast<int32_t>(Le32(p + 4));
  f->alt_x = static_cast<int32_t>(Le32(p + 8));
  f->alt_y = static_cast<int32_t>(Le32(p + 12));
  f->value = Le16(p + 16);
  in->at += kPointTail;
  return true;
}

// The fewest bytes a feature of each chapter type takes: a style's feature
// count is refused when its chapter cannot hold that many, before a list
// grows for them.
constexpr size_t kLineLeast = kLineHead + kCountSize;
constexpr size_t kPolygonLeast = kPolygonHead + kCountSize;
constexpr size_t kBuildingLeast = kBuildingHead + kCountSize;
constexpr size_t kPointLeast = kPointHead + kPointNameHead + 1 + kPointTail;

}  // namespace

// Kept by the reader's scratch, so not in the anonymous namespace.
namespace reader_internal {

// A name table kept from one read to the next: lists and texts are
// overwritten in place, so that a tile with the languages and about the
// names of the one before needs no new storage, and a language found where
// it was in the last table is not looked up.
class NameTable {
 public:
  // Up to this many languages a code is looked for entry by entry.
  static constexpr size_t kNameTableScanLimit = 8;

  // Reads a names chapter; false when it ends inside a record (the table is
  // then not to be handed over).
  bool Read(const uint8_t* body, size_t length);
  const MultiLangNameViews& table() const { return table_; }

 private:
  using Language = MultiLangNameViews::iterator;
  struct Filled {
    // Made in place in the list: a record built aside and copied in is
    // written in halves and read back whole, which stalls the copy.
    explicit Filled(Language l) : language(l), used(0) {}
    Language language;
    size_t used;
  };
  Filled* FilledOf(Language language) {
    for (Filled& f : filled_) {
      if (f.language == language) return &f;
    }
    return nullptr;
  }
  // The table's entry for the code at `code` (`size` bytes), made when
  // missing.
  Language Find(const uint8_t* code, size_t size);
  // A new entry for a code the table has not got.
  Language Add(const uint8_t* code, size_t size);
  // Moves the entries of languages the read did not name to the spares and
  // cuts the others' lists to what the read gave.
  void DropUnnamed();

  // Codes are a few bytes: compared in place, without a call.
  static bool SameCode(const std::string& was, const uint8_t* code, size_t size) {
    if (was.size() != size) return false;
    for (size_t i = 0; i < size; ++i) {
      if (static_cast<uint8_t>(was[i]) != code[i]) return false;
    }
    return true;
  }

  MultiLangNameViews table_;
  std::vector<Filled> filled_;      // the languages of the read under way, in their order
  std::vector<Language> previous_;  // those of the last good read
  std::string code_;
  // Entries of languages a later chapter did not name, kept for the next
  // new language (at most as many as the table ever held).
  std::vector<MultiLangNameViews::node_type> spare_;
};

NameTable::Language NameTable::Find(const uint8_t* code, size_t size) {
  const size_t position = filled_.size();
  if (position < previous_.size() && SameCode(previous_[position]->first, code, size)) return previous_[position];
  // A tile holds a few languages: looking at each beats making a key for
  // the map's search. The last read's languages are the table's unless a
  // read failed after adding one.
  if (previous_.size() <= kNameTableScanLimit) {
    for (const Language& it : previous_) {
      if (SameCode(it->first, code, size)) return it;
    }
    if (previous_.size() == table_.size()) return Add(code, size);
  }
  if (table_.size() <= kNameTableScanLimit) {
    for (Language it = table_.begin(); it != table_.end(); ++it) {
      if (SameCode(it->first, code, size)) return it;
    }
  } else {
    code_.assign(reinterpret_cast<const char*>(code), size);
    const Language it = table_.find(code_);
    if (it != table_.end()) return it;
  }
  return Add(code, size);
}

NameTable::Language NameTable::Add(const uint8_t* code, size_t size) {
  // A language the table has not got: an entry a chapter before dropped
  // comes back with its list's storage.
  if (!spare_.empty()) {
    MultiLangNameViews::node_type node = std::move(spare_.back());
    spare_.pop_back();
    node.key().assign(reinterpret_cast<const char*>(code), size);
    node.mapped().clear();
    return table_.insert(std::move(node)).position;
  }
  return table_.emplace(std::string(reinterpret_cast<const char*>(code), size), std::vector<MultiLangNameView>()).first;
}

bool NameTable::Read(const uint8_t* body, size_t length) {
  filled_.clear();
  Bytes in{body, body + length};
  if (in.left() < 1) return false;
  const size_t languages = *in.at++;
  for (size_t l = 0; l < languages; ++l) {
    if (in.left() < 1) return false;
    const size_t code_size = *in.at++;
    if (code_size > in.left()) return false;
    const uint8_t* code = in.at;
    in.at += code_size;
    if (in.left() < kCountSize) return false;
    const size_t count = Le16(in.at);
    in.at += kCountSize;
    const Language language = Find(code, code_size);
    std::vector<MultiLangNameView>& list = language->second;
    Filled* filled = FilledOf(language);
    if (filled == nullptr) {
      filled = &filled_.emplace_back(language);
    }
    // Every name takes at least its id and length: a count the chapter
    // cannot hold is refused before the list grows for it.
    if (count > in.left() / (4 + kCountSize)) return false;
    size_t used = filled->used;
    if (list.size() < used + count) list.resize(used + count);
    MultiLangNameView* out = list.data() + used;
    for (size_t i = 0; i < count; ++i) {
      if (in.left() < 4 + kCountSize) return false;
      const uint32_t id = Le32(in.at);
      const size_t text_size = Le16(in.at + 4);
      in.at += 4 + kCountSize;
      if (!TakeName(&in, text_size, &out[i].text)) return false;
      out[i].id = id;
    }
    filled->used = used + count;
  }
  // Languages this chapter does not name go; the others keep what it gave.
  // The languages read are distinct entries of the table: as many as it
  // holds means every one was named.
  if (filled_.size() == table_.size()) {
    for (const Filled& f : filled_) f.language->second.resize(f.used);
  } else {
    DropUnnamed();
  }
  previous_.clear();
  for (const Filled& f : filled_) previous_.push_back(f.language);
  return true;
}

void NameTable::DropUnnamed() {
  for (Language it = table_.begin(); it != table_.end();) {
    const Filled* filled = FilledOf(it);
    if (filled == nullptr) {
      Language dropped = it++;
      spare_.push_back(table_.extract(dropped));
    } else {
      it->second.resize(filled->used);
      ++it;
    }
  }
}

}  // namespace reader_internal

MultiLangNamesMapVec OwnNames(const MultiLangNameViews& names) {
  MultiLangNamesMapVec owned;
  for (const auto& language : names) {
    std::vector<MultiLangName>& list = owned[language.first];
    list.reserve(language.second.size());
    for (const MultiLangNameView& name : language.second) list.push_back({name.id, std::string(name.text)});
  }
  return owned;
}

// What a read keeps between chapters (and a walker between tiles). Each
// shape chapter type has its own feature list: a type's records all set the
// same fields, so an entry never carries a field of another type.
struct TileWalker::Scratch {
  std::vector<Coord> coords;
  std::vector<StyleRun> styles;
  std::vector<Feature> lines, polygons, buildings;
  std::vector<PointFeature> points;
  reader_internal::NameTable names;
  ChapterFeatures chapter;
};

void BmdChapterObserver::OnChapterFeatures(const ChapterFeatures& chapter) { HandOverFeatures(this, chapter); }

namespace {

using Scratch = TileWalker::Scratch;

template <uint8_t kType>
bool ReadFeature(Bytes* in, Feature* f) {
  if (kType == kChapterLines) return ReadLine(in, f);
  if (kType == kChapterPolygons) return ReadPolygon(in, f);
  return ReadBuilding(in, f);
}

template <uint8_t kType>
constexpr size_t LeastFeatureSize() {
  return kType == kChapterLines      ? kLineLeast
         : kType == kChapterPolygons ? kPolygonLeast
         : kType == kChapterPoints   ? kPointLeast
                                     : kBuildingLeast;
}

// A list of the scratch grown (never shrunk, so that its entries keep their
// storage from one chapter to the next) to hold `n` entries.
template <class T>
T* Hold(std::vector<T>* list, size_t n) {
  if (list->size() < n) list->resize(n);
  return list->data();
}

// Reads a styled chapter of type kType (lines, polygons, points, buildings)
// in one pass into the scratch's lists. Stops at the first record that runs
// past the chapter, with `out->stop` saying where; what came before it is
// in the lists.
template <uint8_t kType>
void ReadStyledChapter(const ChapterSpan& span, Scratch* scratch, ChapterFeatures* out) {
  // Every field is set here: the record is the scratch's, kept from one
  // chapter to the next.
  out->chapter = kType;
  out->body = span.body;
  out->length = span.length;
  out->style_count = 0;
  out->styles = nullptr;
  out->style_runs = 0;
  out->features = nullptr;
  out->points = nullptr;
  out->feature_count = 0;
  out->stop = ChapterStop::kAtStyleCount;
  out->coord_scratch = nullptr;
  Bytes in{span.body, span.body + span.length};
  if (in.left() < kCountSize) return;
  const uint16_t style_count = Le16(in.at);
  in.at += kCountSize;
  out->style_count = style_count;
  std::vector<Feature>* shapes = kType == kChapterLines      ? &scratch->lines
                                 : kType == kChapterPolygons ? &scratch->polygons
                                                             : &scratch->buildings;
  // Every style takes at least its head.
  const size_t held = std::min<size_t>(style_count, in.left() / kStyleHead);
  StyleRun* styles = Hold(&scratch->styles, held);
  size_t features = 0;
  size_t most_points = 0;
  out->stop = ChapterStop::kComplete;
  for (uint16_t s = 0; s < style_count && out->stop == ChapterStop::kComplete; ++s) {
    if (s == held || in.left() < kStyleHead) {
      out->stop = ChapterStop::kAtStyle;
      break;
    }
    const uint8_t* p = in.at;
    StyleRun& run = styles[s];
    run.style.word0 = Le32(p);
    run.style.word1 = Le32(p + 4);
    run.style.kind = p[8];
    run.style.level = p[9];
    run.style.min_level = LeF32(p + 10);
    run.style.max_level = LeF32(p + 14);
    run.style.style_id = Le32(p + 18);
    run.first = static_cast<uint32_t>(features);
    run.count = 0;
    const size_t feature_count = Le16(p + kStyleRecordSize);
    in.at += kStyleHead;
    out->style_runs = s + 1u;
    // A count the chapter cannot hold stops the read where its records
    // would: after as many features as there are whole ones.
    const size_t room = std::min(feature_count, in.left() / LeastFeatureSize<kType>());
    if (kType == kChapterPoints) {
      PointFeature* points = Hold(&scratch->points, features + room) + features;
      size_t read = 0;
      while (read < room && ReadPoint(&in, &points[read])) ++read;
      features += read;
      run.count = static_cast<uint32_t>(read);
      if (read < feature_count) out->stop = ChapterStop::kInStyle;
    } else {
      Feature* list = Hold(shapes, features + room) + features;
      size_t read = 0;
      while (read < room && ReadFeature<kType>(&in, &list[read])) {
        most_points = std::max(most_points, list[read].coords.size());
        ++read;
      }
      features += read;
      run.count = static_cast<uint32_t>(read);
      if (read < feature_count) out->stop = ChapterStop::kInStyle;
    }
  }
  out->styles = scratch->styles.data();
  out->feature_count = features;
  if (kType == kChapterPoints) {
    out->points = scratch->points.data();
  } else {
    out->features = shapes->data();
  }
  out->coord_scratch = Hold(&scratch->coords, most_points);
}

bool NeedsObserver(const ObserverList& o, int kind) {
  switch (kind) {
    case kKindRoad:
    case kKindTraffic:
      return o.line != nullptr;
    case kKindPoints:
      return o.point != nullptr;
    case kKindPolygonsLines:
      return o.polygon != nullptr || o.line != nullptr;
    case kKindBuildings:
      return o.building != nullptr;
    case kKindMultiNames:
      return o.point != nullptr || o.line != nullptr;
    case kKindStandard:
      return o.point != nullptr || o.polygon != nullptr || o.line != nullptr;
    default:
      return false;
  }
}

// Reads one styled chapter when it is there and its observer is set; false
// on a malformed chapter (reported to the observer).
bool RunChapter(uint8_t type, const ChapterSpan& span, BmdChapterObserver* obs, Scratch* scratch) {
  if (!span.present || obs == nullptr) return true;
  ChapterFeatures& chapter = scratch->chapter;
  switch (type) {
    case kChapterLines:
      ReadStyledChapter<kChapterLines>(span, scratch, &chapter);
      break;
    case kChapterPolygons:
      ReadStyledChapter<kChapterPolygons>(span, scratch, &chapter);
      break;
    case kChapterPoints:
      ReadStyledChapter<kChapterPoints>(span, scratch, &chapter);
      break;
    case kChapterBuildings:
      ReadStyledChapter<kChapterBuildings>(span, scratch, &chapter);
      break;
    default:
      return true;
  }
  obs->OnChapterFeatures(chapter);
  if (chapter.stop == ChapterStop::kComplete) return true;
  obs->OnError(type, kErrorMalformed);
  return false;
}

// Reads the names chapter when it is there and hands the table to the point
// and line observers; false (reported to them) when it is malformed.
bool RunNames(const ChapterSpan& span, const ObserverList& obs, Scratch* scratch) {
  if (!span.present) return true;
  if (!scratch->names.Read(span.body, span.length)) {
    if (obs.point != nullptr) obs.point->OnError(kChapterMultiNames, kErrorMalformed);
    if (obs.line != nullptr) obs.line->OnError(kChapterMultiNames, kErrorMalformed);
    return false;
  }
  if (obs.point != nullptr) obs.point->OnMultiNameViews(scratch->names.table());
  if (obs.line != nullptr) obs.line->OnMultiNameViews(scratch->names.table());
  return true;
}

// The header and the chapter table of a buffer. kResultOk with *header_only
// set when the flags byte carries header information only (handed to the
// polygon observer).
int ReadBuffer(const uint8_t* data, size_t size, const ObserverList& obs, bool* header_only, ChapterTable* table) {
  HeaderInfo header;
  const int code = ReadHeader(data, size, &header);
  if (code != kResultOk) return code;
  *header_only = header.flags > kFlagsHeaderOnlyAbove;
  if (*header_only) {
    if (obs.polygon != nullptr) obs.polygon->OnHeaderInfo(header.flags >> kFlagsHighNibbleShift);
    return kResultOk;
  }
  return ReadChapterTable(data + kHeaderSize, size - kHeaderSize, header.chapter_count, table) ? kResultOk
                                                                                               : kResultBadChapter;
}

// Once per observer, also when one observer fills several slots.
void ParseDone(const ObserverList& obs) {
  BmdChapterObserver* const slots[] = {obs.point, obs.line, obs.polygon, obs.building};
  for (size_t i = 0; i < 4; ++i) {
    bool seen = slots[i] == nullptr;
    for (size_t j = 0; j < i && !seen; ++j) seen = slots[j] == slots[i];
    if (!seen) slots[i]->OnParseDone();
  }
}

}  // namespace

uint32_t GetDataVersion() { return kDataVersion; }

int ReadHeader(const uint8_t* data, size_t size, HeaderInfo* header) {
  if (data == nullptr || size < kHeaderSize) return kResultBadHeader;
  if (data[0] != kMagic0 || data[1] != kMagic1) return kResultBadHeader;
  ByteCursor cur(data + kHeaderVersionOffset, size - kHeaderVersionOffset);
  header->version = cur.U16();
  header->chapter_count = cur.U8();
  header->flags = cur.U8();
  if (header->version < kMinDataVersion || header->version > kMaxDataVersion) return kResultBadVersion;
  return kResultOk;
}

bool FindChapter(const uint8_t* data, size_t size, uint8_t type, const uint8_t** body, size_t* length) {
  HeaderInfo header;
  if (body == nullptr || length == nullptr || ReadHeader(data, size, &header) != kResultOk) return false;
  if (header.flags > kFlagsHeaderOnlyAbove) return false;
  Bytes in{data + kHeaderSize, data + size};
  for (uint8_t i = 0; i < header.chapter_count; ++i) {
    if (in.left() < kChapterHeaderSize) return false;
    const uint8_t at_type = in.at[0];
    const uint32_t at_length = Le32(in.at + 1);
    in.at += kChapterHeaderSize;
    if (at_length > in.left()) return false;
    if (at_type == type) {
      *body = in.at;
      *length = at_length;
      return true;
    }
    in.at += at_length;
  }
  return false;
}

int DataParse(const uint8_t* data, size_t size, const ObserverList* observers, int kind) {
  if (kind < kKindRoad || kind > kKindLast) return kResultBadHeader;
  HeaderInfo header;
  const int header_code = ReadHeader(data, size, &header);
  if (header_code != kResultOk) return header_code;
  if (observers == nullptr || !NeedsObserver(*observers, kind)) return kResultObserverMissing;
  const ObserverList& obs = *observers;

  bool header_only = false;
  ChapterTable table;
  const int code = ReadBuffer(data, size, obs, &header_only, &table);
  if (code != kResultOk || header_only) return code;

  Scratch scratch;
  if (kind != kKindTraffic && !RunNames(table.names, obs, &scratch)) return kResultBadChapter;

  bool ok = true;
  switch (kind) {
    case kKindRoad:
    case kKindTraffic:
      if (table.traffic.present) obs.line->OnChapterBytes(0, table.traffic.body, table.traffic.length);
      ok = RunChapter(kChapterLines, table.lines, obs.line, &scratch);
      break;
    case kKindPoints:
      ok = RunChapter(kChapterPoints, table.points, obs.point, &scratch);
      break;
    case kKindPolygonsLines:
      ok = RunChapter(kChapterPolygons, table.polygons, obs.polygon, &scratch) &&
           RunChapter(kChapterLines, table.lines, obs.line, &scratch);
      break;
    case kKindBuildings:
      ok = RunChapter(kChapterBuildings, table.buildings, obs.building, &scratch);
      break;
    case kKindMultiNames:
      break;
    case kKindStandard:
      ok = RunChapter(kChapterPoints, table.points, obs.point, &scratch) &&
           RunChapter(kChapterPolygons, table.polygons, obs.polygon, &scratch) &&
           RunChapter(kChapterLines, table.lines, obs.line, &scratch);
      break;
  }
  if (!ok) return kResultBadChapter;
  ParseDone(obs);
  return kResultOk;
}

TileWalker::TileWalker() : scratch_(std::make_unique<Scratch>()) {}

TileWalker::~TileWalker() = default;

int TileWalker::Walk(const uint8_t* main, size_t main_size, const uint8_t* names, size_t names_size,
                     const ObserverList* observers) {
  if (observers == nullptr) return kResultObserverMissing;
  const ObserverList& obs = *observers;
  if (obs.point == nullptr && obs.line == nullptr && obs.polygon == nullptr && obs.building == nullptr) {
    return kResultObserverMissing;
  }
  Scratch* scratch = scratch_.get();

  bool header_only = false;
  ChapterTable table;
  int code = ReadBuffer(main, main_size, obs, &header_only, &table);
  if (code != kResultOk) return code;
  if (!header_only) {
    if (!RunNames(table.names, obs, scratch)) return kResultBadChapter;
    if (table.traffic.present && obs.line != nullptr) {
      obs.line->OnChapterBytes(0, table.traffic.body, table.traffic.length);
    }
    if (!RunChapter(kChapterPoints, table.points, obs.point, scratch) ||
        !RunChapter(kChapterPolygons, table.polygons, obs.polygon, scratch) ||
        !RunChapter(kChapterLines, table.lines, obs.line, scratch) ||
        !RunChapter(kChapterBuildings, table.buildings, obs.building, scratch)) {
      return kResultBadChapter;
    }
  }

  if (names_size > 0) {
    ChapterTable name_table;
    code = ReadBuffer(names, names_size, obs, &header_only, &name_table);
    if (code != kResultOk) return code;
    if (!header_only && !RunNames(name_table.names, obs, scratch)) return kResultBadChapter;
  }
  ParseDone(obs);
  return kResultOk;
}

namespace {

// A base-128 number of at most 5 bytes; bits beyond 32 are lost.
bool ReadTrafficVarint(ByteCursor* cur, uint32_t* out) {
  uint32_t value = 0;
  for (int i = 0; i < kVarintMaxBytes; ++i) {
    if (!cur->Has(1)) return false;
    const uint8_t byte = cur->U8();
    value |= static_cast<uint32_t>(byte & kVarintPayloadMask) << (i * kVarintGroupBits);
    if ((byte & kVarintMoreBit) == 0) break;
  }
  *out = value;
  return true;
}

}  // namespace

bool ParseTrafficBands(const uint8_t* data, size_t size, std::vector<TrafficBand>* bands) {
  bands->clear();
  ByteCursor cur(data, size);
  if (!cur.Has(kTrafficMappingHeaderSize)) return false;
  cur.U16();
  uint32_t roads = 0;
  if (!ReadTrafficVarint(&cur, &roads)) return false;
  // Counts come from the chapter: the list grows with what is read.
  for (uint32_t r = 0; r < roads; ++r) {
    uint32_t tpid = 0;
    uint32_t ranges = 0;
    if (!ReadTrafficVarint(&cur, &tpid) || !ReadTrafficVarint(&cur, &ranges)) return false;
    for (uint32_t i = 0; i < ranges; ++i) {
      if (!cur.Has(kTrafficRangeSize)) return false;
      TrafficBand b;
      b.tpid = tpid;
      b.start = cur.U8();
      b.end = cur.U8();
      b.code = cur.U8();
      bands->push_back(b);
    }
  }
  return cur.ok() && cur.left() == 0;
}

}  // namespace bmd
