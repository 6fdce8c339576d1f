// The bmd tile reader: chapters of a base-map tile handed to observers.
//
// Format (all numbers little-endian; strings are UTF-8 without a NUL):
//
//   header      6 bytes: 'B' 'M', version u16 (8000-8999), chapter count u8,
//               flags u8 (bits 7-4 header information: a flags byte above
//               15 means "header only", bit 3 and bit 2 are handed to the
//               header read, bit 0 marks 3D roads)
//   chapters    chapter count times: type u8, body length u32, body
//
//   chapter 1 lines, 2 polygons, 6 points, 50 buildings (a styled body):
//     style count u16, then per style:
//       style record (22 bytes): word0 u32, word1 u32, kind u8, level u8,
//                    min level f32, max level f32, style id u32
//       feature count u16, then that many features of the chapter's type
//
//   coordinate record (13 bytes): x i32, y i32 (tile-local, 4096 a tile
//     side), height i16 (decimetres), value u16, flags u8 (bit 0 delta from
//     the previous point, bit 1 closed, bit 2 ring end)
//   str8 / str16: length u8 / u16, then the bytes
//
//   line feature:     id u32, flags u8, attribute u32, order u16, level u8,
//                     road class u8, width u16 (decimetres), tpid u32,
//                     name id u32 (multi-language table, 0xFFFFFFFF none),
//                     name str16, [direction u8], point count u16,
//                     coordinate records. The direction byte is there only
//                     when flags bit 1 is set (tiles written before roads had
//                     directions never set it: their roads run both ways):
//                     0 both ways, 1 one way along the points' order
//                     (forward), 2 one way against it (backward)
//   polygon feature:  id u32, flags u8, attribute u32, order u16, level u8,
//                     area kind u8, name id u32, name str16,
//                     point count u16, coordinate records (rings end with the
//                     ring-end flag)
//   point feature:    id a u16, id b u16, anchor u8, priority u16,
//                     text size u8, text flags u8, icon count u8, icons u16
//                     each, name id u32, name str16, sub-text count u8,
//                     sub-texts str16 each, x i32, y i32, alt x i32, alt y
//                     i32, value u16
//   building feature: id u32, flags u8, height u16 (decimetres), base height
//                     u16 (decimetres), roof kind u8, colour u32, point count
//                     u16, coordinate records (the footprint's rings one
//                     after another, each ending with the ring-end flag;
//                     rings inside others are courtyards)
//
//   chapter 3 traffic mapping: handed over undecoded (OnChapterBytes); the
//     traffic layer mapping of the tile's roads: header u16, road count
//     varint, then per road: tpid varint, range count varint, ranges of
//     3 bytes (start u8, end u8 as positions 0-255 along the road, code u8:
//     bits 0-1 the direction code, 0 forward, 1 backward, 2 both, bits 2-7
//     the lowest level with traffic). Varints are base 128, low groups
//     first, at most 5 bytes (see TrafficBand)
//   chapter 51 building models: one data block, handed over undecoded
//     (FindChapter); its layout is the building chapter parser's
//     (map_base/buildings/chapter/building_chapter_parser.h). A tile that carries it
//     takes its buildings from it instead of chapter 50
//   chapter 60 multi-language names: language count u8, then per language:
//     code str8, name count u16, then per name: id u32, text str16
//
// Multi-language names live in a secondary buffer (a header and chapter 60)
// that request kind 6 reads; the other kinds except 2 also read a chapter 60
// of the main buffer first when there is one.
//
// Every count and length is checked against the bytes left of its chapter
// and every chapter against the buffer before anything is read. Strings
// and coordinate records handed to observers point into the caller's buffer
// and live as long as it (the names chapter's texts too: the reader does not
// copy them); a styled chapter is read in one pass into lists of its styles
// and features and handed over whole; those lists, copied coordinates,
// point features and name tables are the reader's and live until the call
// that hands them over returns.
//
// DataParse reads the chapters of one request kind. TileWalker reads every
// chapter of a tile once (what the kinds 7, 5 and 2 and kind 6 over the names
// buffer would read one after another), keeping its working buffers from one
// tile to the next.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "map_data/bmd/bmd_constants.h"

namespace bmd {

struct StyleRecord {
  uint32_t word0 = 0;
  uint32_t word1 = 0;
  uint8_t kind = 0;
  uint8_t level = 0;
  float min_level = 0.0f;
  float max_level = 0.0f;
  uint32_t style_id = 0;
};

struct Coord {
  int32_t x = 0;
  int32_t y = 0;
  int16_t height = 0;
  uint16_t value = 0;
  uint8_t flags = 0;
};

// The coordinate records of a feature where they lie in the buffer being
// read (all of them checked to be there): read one by one in place, or
// copied out whole. Index i is below size().
class CoordRecords {
 public:
  CoordRecords() = default;
  CoordRecords(const uint8_t* records, size_t count) : records_(records), count_(count) {}

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The first record (size() records of kCoordRecordSize bytes).
  const uint8_t* data() const { return records_; }
  int32_t x(size_t i) const { return static_cast<int32_t>(Le32(At(i))); }
  int32_t y(size_t i) const { return static_cast<int32_t>(Le32(At(i) + kCoordYOffset)); }
  int16_t height(size_t i) const { return static_cast<int16_t>(Le16(At(i) + kCoordHeightOffset)); }
  uint16_t value(size_t i) const { return Le16(At(i) + kCoordValueOffset); }
  uint8_t flags(size_t i) const { return At(i)[kCoordFlagsOffset]; }
  Coord operator[](size_t i) const { return Coord{x(i), y(i), height(i), value(i), flags(i)}; }
  // Writes size() coordinates to `out`.
  void CopyTo(Coord* out) const;

 private:
  const uint8_t* At(size_t i) const { return records_ + i * kCoordRecordSize; }
  static uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
  static uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
  }

  const uint8_t* records_ = nullptr;
  size_t count_ = 0;
};

// A line, polygon or building feature: the fields of its chapter's record
// (the others stay 0).
struct Feature {
  uint32_t id = 0;
  uint8_t flags = 0;
  uint32_t attribute = 0;
  uint16_t order = 0;
  uint8_t level = 0;
  // Lines. `direction` is the direction byte (kRoadBothWays when the line
  // has none); the flag bit that announces it is not kept in `flags`.
  uint8_t road_class = 0;
  uint16_t width_dm = 0;
  uint32_t tpid = 0;
  uint8_t direction = kRoadBothWays;
  // Polygons.
  uint8_t area_kind = 0;
  // Lines and polygons.
  uint32_t name_id = kNoNameId;
  std::string_view name;
  // Buildings.
  uint16_t height_dm = 0;
  uint16_t base_height_dm = 0;
  uint8_t roof_kind = 0;
  uint32_t colour = 0;
  // All three: the feature's points as they lie in the buffer.
  CoordRecords coords;
};

struct PointFeature {
  uint16_t id_a = 0;
  uint16_t id_b = 0;
  uint8_t anchor = 0;
  uint16_t priority = 0;
  uint8_t text_size = 0;
  uint8_t text_flags = 0;
  std::vector<uint16_t> icons;
  uint32_t name_id = kNoNameId;
  std::string_view name;
  std::vector<std::string_view> sub_texts;
  int32_t x = 0;
  int32_t y = 0;
  int32_t alt_x = 0;
  int32_t alt_y = 0;
  uint16_t value = 0;
};

struct MultiLangName {
  uint32_t id = 0;
  std::string text;
  bool operator==(const MultiLangName& o) const { return id == o.id && text == o.text; }
};
// Language code -> names of the tile in that language.
using MultiLangNamesMapVec = std::map<std::string, std::vector<MultiLangName>>;

// A name as the reader hands it over: its text lies in the tile's buffer and
// lives as long as that buffer.
struct MultiLangNameView {
  uint32_t id = 0;
  std::string_view text;
};
// Language code -> names of the tile in that language, as handed over.
using MultiLangNameViews = std::map<std::string, std::vector<MultiLangNameView>>;

// The same names with texts of their own, for a table kept past the buffer.
MultiLangNamesMapVec OwnNames(const MultiLangNameViews& names);

// One range of the traffic-mapping chapter: the stretch start..end (0-255
// along road tpid) carries traffic in the direction of the code's bits 0-1
// from the level in its bits 2-7 on.
struct TrafficBand {
  uint32_t tpid = 0;
  uint8_t start = 0;
  uint8_t end = 0;
  uint8_t code = 0;
};

// The features of one style of a chapter: `count` entries of the chapter's
// feature (or point) list from `first` on.
struct StyleRun {
  StyleRecord style;
  uint32_t first = 0;
  uint32_t count = 0;
};

// Where the read of a styled chapter stopped.
enum class ChapterStop : uint8_t {
  // Every style and every feature was read.
  kComplete,
  // The style count runs past the chapter: no style was read.
  kAtStyleCount,
  // A style's head runs past the chapter: the styles listed are whole.
  kAtStyle,
  // A feature runs past the chapter: the last style listed holds the
  // features before it.
  kInStyle,
};

// A styled chapter read in one pass: its styles and, in one list, the
// features of all of them (`points` for the points chapter, `features` for
// the others). Names and coordinates point into the buffer being read; the
// lists are the reader's and live until the call that hands them over
// returns. `coord_scratch` holds at least as many coordinates as the
// largest feature has (for observers that take them copied out).
struct ChapterFeatures {
  int chapter = 0;
  const uint8_t* body = nullptr;
  size_t length = 0;
  uint32_t style_count = 0;  // as the chapter gives it
  const StyleRun* styles = nullptr;
  size_t style_runs = 0;  // styles read
  const Feature* features = nullptr;
  const PointFeature* points = nullptr;
  size_t feature_count = 0;
  ChapterStop stop = ChapterStop::kComplete;
  Coord* coord_scratch = nullptr;
};

// What the reader calls while it walks a tile. Slot order is fixed:
//   0, 1 destructors, 2 IsFailed, 3 OnParseDone, 4 OnHeaderInfo, 5 OnError,
//   6 OnMultiNames, 7 OnChapterBegin, 8 OnChapterEnd, 9 OnChapterData,
//   10 OnStyleCount, 11 OnStyleBegin, 12 OnStyleEnd, 13 OnFeatureBegin,
//   14 OnFeaturePoints, 15 OnPointFeature, 16 OnFeatureEnd, 17 OnChapterBytes,
//   18 OnMultiNameViews, 19 OnChapterFeatures.
//
// The reader hands each styled chapter over whole (OnChapterFeatures); the
// default makes of it the calls 7 to 16, one feature after another, through
// HandOverFeatures.
class BmdChapterObserver {
 public:
  virtual ~BmdChapterObserver() = default;
  virtual bool IsFailed() const { return false; }
  virtual void OnParseDone() {}
  virtual void OnHeaderInfo(uint32_t /*high_nibble*/) {}
  virtual void OnError(int /*chapter*/, int /*code*/) {}
  virtual void OnMultiNames(const MultiLangNamesMapVec& /*names*/) {}
  virtual void OnChapterBegin(int /*chapter*/, const uint8_t* /*body*/, size_t /*length*/) {}
  virtual void OnChapterEnd(int /*chapter*/) {}
  virtual void OnChapterData(int /*chapter*/) {}
  virtual bool OnStyleCount(int /*chapter*/, uint32_t /*count*/) { return true; }
  // False skips the style's features.
  virtual bool OnStyleBegin(int /*chapter*/, const StyleRecord& /*style*/) { return true; }
  virtual bool OnStyleEnd(int /*chapter*/) { return true; }
  // Lines, polygons and buildings; false skips the feature's points.
  virtual bool OnFeatureBegin(int /*chapter*/, const Feature& /*feature*/) { return true; }
  virtual void OnFeaturePoints(int /*chapter*/, const Coord* /*coords*/, size_t /*count*/) {}
  // Points (chapter 6).
  virtual bool OnPointFeature(int /*chapter*/, const PointFeature& /*feature*/) { return true; }
  virtual void OnFeatureEnd(int /*chapter*/) {}
  // An undecoded chapter (traffic mapping; flag 0).
  virtual void OnChapterBytes(int /*flag*/, const uint8_t* /*bytes*/, size_t /*length*/) {}
  // The names chapter as the reader found it: the texts point into the
  // buffer being read, the table is the reader's and lives until the call
  // returns. An observer that reads the texts where they lie takes this one;
  // the default copies the table and hands it to OnMultiNames.
  virtual void OnMultiNameViews(const MultiLangNameViews& names) { OnMultiNames(OwnNames(names)); }
  // A styled chapter, read. An observer that walks the lists itself takes
  // this one; malformed chapters are reported to OnError after it returns.
  virtual void OnChapterFeatures(const ChapterFeatures& chapter);
};

// The calls a read chapter stands for, in the order of its records:
// OnChapterBegin, OnChapterData, OnStyleCount, then per style OnStyleBegin
// (false: its features are passed over), per feature OnFeatureBegin and, when
// it answers true, OnFeaturePoints (the coordinates copied to the chapter's
// scratch), or OnPointFeature, then OnFeatureEnd, and OnStyleEnd; at the end
// OnChapterEnd. A chapter that stopped early ends with the last call its
// read records allow: no OnStyleEnd for a style cut short, no OnChapterEnd.
// An observer class calls it with its own type, so that the calls are bound
// when it compiles wherever the class or the members are final.
template <class Observer>
void HandOverFeatures(Observer* obs, const ChapterFeatures& c) {
  const int type = c.chapter;
  obs->OnChapterBegin(type, c.body, c.length);
  obs->OnChapterData(type);
  if (c.stop == ChapterStop::kAtStyleCount) return;
  obs->OnStyleCount(type, c.style_count);
  for (size_t s = 0; s < c.style_runs; ++s) {
    const StyleRun& run = c.styles[s];
    const bool cut_short = c.stop == ChapterStop::kInStyle && s + 1 == c.style_runs;
    if (obs->OnStyleBegin(type, run.style)) {
      const size_t end = static_cast<size_t>(run.first) + run.count;
      for (size_t i = run.first; i < end; ++i) {
        if (type == kChapterPoints) {
          obs->OnPointFeature(type, c.points[i]);
        } else {
          const Feature& f = c.features[i];
          if (obs->OnFeatureBegin(type, f)) {
            f.coords.CopyTo(c.coord_scratch);
            obs->OnFeaturePoints(type, c.coord_scratch, f.coords.size());
          }
        }
        obs->OnFeatureEnd(type);
      }
    }
    if (cut_short) return;
    obs->OnStyleEnd(type);
  }
  if (c.stop == ChapterStop::kComplete) obs->OnChapterEnd(type);
}

// The observer slots; the reader skips a chapter whose slot is empty.
struct ObserverList {
  BmdChapterObserver* point = nullptr;
  BmdChapterObserver* line = nullptr;
  BmdChapterObserver* polygon = nullptr;
  BmdChapterObserver* building = nullptr;
};

struct HeaderInfo {
  uint16_t version = 0;
  uint8_t chapter_count = 0;
  uint8_t flags = 0;
};

// The version of the format this reader and the encoder speak: 8000.
uint32_t GetDataVersion();

// Reads the header of a buffer of at least 6 bytes. Returns kResultOk,
// kResultBadHeader (short, wrong magic) or kResultBadVersion.
int ReadHeader(const uint8_t* data, size_t size, HeaderInfo* header);

// Reads the chapters of request kind `kind` (1-7) from the buffer and calls
// the observers of `observers`. Returns one of the kResult codes.
int DataParse(const uint8_t* data, size_t size, const ObserverList* observers, int kind);

// Reads whole tiles, each chapter once: the main buffer's names chapter (to
// the point and line observers), its traffic mapping (undecoded, to the line
// observer), its points, polygons, lines and buildings (each to its
// observer), then the names chapter of the names buffer (to the point and
// line observers), and at the end OnParseDone once per observer. A chapter
// whose observer is not set is not read; the names chapters are always read.
// A header above 15 hands its high nibble to the polygon observer and reads
// no chapter of its buffer. The buffers are kept from one tile to the next,
// so that a walker that reads tile after tile does not allocate; one walker
// serves one thread at a time.
class TileWalker {
 public:
  TileWalker();
  ~TileWalker();
  TileWalker(const TileWalker&) = delete;
  TileWalker& operator=(const TileWalker&) = delete;

  // Reads the main buffer and, when `names_size` is not 0, the names buffer.
  // Returns kResultObserverMissing when no observer is set, else the first
  // code other than kResultOk that DataParse would give for the kinds 7, 5
  // and 2 over the main buffer and kind 6 over the names buffer, or
  // kResultOk.
  int Walk(const uint8_t* main, size_t main_size, const uint8_t* names, size_t names_size,
           const ObserverList* observers);

  struct Scratch;

 private:
  std::unique_ptr<Scratch> scratch_;
};

// The body of the first chapter of `type` in a main buffer: true with
// `body` and `length` set when the header is good and the chapter is there;
// false when it is missing, the header is bad or a chapter runs past the
// buffer. A header-only tile (flags above 15) has no chapter.
bool FindChapter(const uint8_t* data, size_t size, uint8_t type, const uint8_t** body, size_t* length);

// Decodes the ranges of a traffic-mapping chapter, road by road; false when
// the chapter ends inside a record or has bytes after its last road.
bool ParseTrafficBands(const uint8_t* data, size_t size, std::vector<TrafficBand>* bands);

}  // namespace bmd
