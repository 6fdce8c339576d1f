#include "map_data/bmd/bmd_encoder.h"

#include <string.h>

#include <limits>
#include <utility>
#include <vector>

#include "map_data/bmd/byte_cursor.h"

namespace bmd {
namespace {

constexpr size_t kMaxU8 = std::numeric_limits<uint8_t>::max();
constexpr size_t kMaxU16 = std::numeric_limits<uint16_t>::max();
constexpr size_t kMaxU32 = std::numeric_limits<uint32_t>::max();

bool Str16(ByteWriter* w, const std::string& s) {
  if (s.size() > kMaxU16) return false;
  w->U16(static_cast<uint16_t>(s.size()));
  w->Bytes(s);
  return true;
}

bool Coords(ByteWriter* w, const std::vector<Coord>& coords) {
  if (coords.size() > kMaxU16) return false;
  w->U16(static_cast<uint16_t>(coords.size()));
  for (const Coord& c : coords) {
    w->I32(c.x);
    w->I32(c.y);
    w->I16(c.height);
    w->U16(c.value);
    w->U8(c.flags);
  }
  return true;
}

void Style(ByteWriter* w, const StyleRecord& s) {
  w->U32(s.word0);
  w->U32(s.word1);
  w->U8(s.kind);
  w->U8(s.level);
  w->F32(s.min_level);
  w->F32(s.max_level);
  w->U32(s.style_id);
}

bool Write(ByteWriter* w, const LineData& d) {
  const Feature& f = d.f;
  w->U32(f.id);
  w->U8(f.flags);
  w->U32(f.attribute);
  w->U16(f.order);
  w->U8(f.level);
  w->U8(f.road_class);
  w->U16(f.width_dm);
  w->U32(f.tpid);
  w->U32(f.name_id);
  return Str16(w, d.name) && Coords(w, d.points);
}

bool Write(ByteWriter* w, const PolygonData& d) {
  const Feature& f = d.f;
  w->U32(f.id);
  w->U8(f.flags);
  w->U32(f.attribute);
  w->U16(f.order);
  w->U8(f.level);
  w->U8(f.area_kind);
  w->U32(f.name_id);
  return Str16(w, d.name) && Coords(w, d.points);
}

bool Write(ByteWriter* w, const BuildingData& d) {
  const Feature& f = d.f;
  w->U32(f.id);
  w->U8(f.flags);
  w->U16(f.height_dm);
  w->U16(f.base_height_dm);
  w->U8(f.roof_kind);
  w->U32(f.colour);
  return Coords(w, d.footprint);
}

bool Write(ByteWriter* w, const PointData& d) {
  const PointFeature& p = d.p;
  w->U16(p.id_a);
  w->U16(p.id_b);
  w->U8(p.anchor);
  w->U16(p.priority);
  w->U8(p.text_size);
  w->U8(p.text_flags);
  if (p.icons.size() > kMaxU8 || d.sub_texts.size() > kMaxU8) return false;
  w->U8(static_cast<uint8_t>(p.icons.size()));
  for (uint16_t icon : p.icons) w->U16(icon);
  w->U32(p.name_id);
  if (!Str16(w, d.name)) return false;
  w->U8(static_cast<uint8_t>(d.sub_texts.size()));
  for (const std::string& s : d.sub_texts) {
    if (!Str16(w, s)) return false;
  }
  w->I32(p.x);
  w->I32(p.y);
  w->I32(p.alt_x);
  w->I32(p.alt_y);
  w->U16(p.value);
  return true;
}

// Starts a chapter; returns the offset of its length field.
size_t BeginChapter(ByteWriter* w, uint8_t type) {
  w->U8(type);
  const size_t at = w->size();
  w->U32(0);
  return at;
}

bool EndChapter(ByteWriter* w, size_t length_at) {
  const size_t body = w->size() - (length_at + 4);
  if (body > kMaxU32) return false;
  w->PatchU32(length_at, static_cast<uint32_t>(body));
  return true;
}

template <typename T>
bool StyledChapter(ByteWriter* w, uint8_t type, const std::vector<StyleGroup<T>>& groups) {
  if (groups.size() > kMaxU16) return false;
  const size_t at = BeginChapter(w, type);
  w->U16(static_cast<uint16_t>(groups.size()));
  for (const StyleGroup<T>& g : groups) {
    Style(w, g.style);
    if (g.features.size() > kMaxU16) return false;
    w->U16(static_cast<uint16_t>(g.features.size()));
    for (const T& f : g.features) {
      if (!Write(w, f)) return false;
    }
  }
  return EndChapter(w, at);
}

void Header(ByteWriter* w, uint16_t version, uint8_t chapters, uint8_t flags) {
  w->U8(kMagic0);
  w->U8(kMagic1);
  w->U16(version);
  w->U8(chapters);
  w->U8(flags);
}

bool NamesChapter(ByteWriter* w, const MultiLangNamesMapVec& names) {
  if (names.size() > kMaxU8) return false;
  const size_t at = BeginChapter(w, kChapterMultiNames);
  w->U8(static_cast<uint8_t>(names.size()));
  for (const auto& lang : names) {
    if (lang.first.size() > kMaxU8 || lang.second.size() > kMaxU16) return false;
    w->U8(static_cast<uint8_t>(lang.first.size()));
    w->Bytes(lang.first);
    w->U16(static_cast<uint16_t>(lang.second.size()));
    for (const MultiLangName& n : lang.second) {
      w->U32(n.id);
      if (!Str16(w, n.text)) return false;
    }
  }
  return EndChapter(w, at);
}

// Collects what the reader hands over back into a TileData.
class Collector : public BmdChapterObserver {
 public:
  explicit Collector(TileData* tile) : tile_(tile) {}
  bool take_lines = true;

  void OnMultiNames(const MultiLangNamesMapVec& names) override { tile_->names = names; }
  bool OnStyleBegin(int chapter, const StyleRecord& style) override {
    if (chapter == kChapterLines && !take_lines) return false;
    switch (chapter) {
      case kChapterLines: tile_->lines.push_back({style, {}}); break;
      case kChapterPolygons: tile_->polygons.push_back({style, {}}); break;
      case kChapterPoints: tile_->points.push_back({style, {}}); break;
      case kChapterBuildings: tile_->buildings.push_back({style, {}}); break;
      default: return false;
    }
    return true;
  }
  bool OnFeatureBegin(int chapter, const Feature& feature) override {
    chapter_ = chapter;
    feature_ = feature;
    feature_.name = std::string_view();
    name_ = std::string(feature.name);
    return true;
  }
  void OnFeaturePoints(int chapter, const Coord* coords, size_t count) override {
    std::vector<Coord> points(coords, coords + count);
    if (chapter == kChapterLines) tile_->lines.back().features.push_back({feature_, name_, points});
    if (chapter == kChapterPolygons) tile_->polygons.back().features.push_back({feature_, name_, points});
    if (chapter == kChapterBuildings) tile_->buildings.back().features.push_back({feature_, points});
  }
  bool OnPointFeature(int /*chapter*/, const PointFeature& p) override {
    PointData d;
    d.p = p;
    d.name = std::string(p.name);
    d.p.name = std::string_view();
    for (std::string_view s : p.sub_texts) d.sub_texts.emplace_back(s);
    d.p.sub_texts.clear();
    tile_->points.back().features.push_back(std::move(d));
    return true;
  }
  void OnChapterBytes(int /*flag*/, const uint8_t* bytes, size_t length) override {
    bands_ok_ = ParseTrafficBands(bytes, length, &tile_->traffic);
  }
  bool bands_ok() const { return bands_ok_; }

 private:
  TileData* tile_;
  int chapter_ = 0;
  Feature feature_;
  std::string name_;
  bool bands_ok_ = true;
};

// Level bounds compare by their bits: a tile that carries a NaN reads back
// equal to itself.
bool SameBits(float a, float b) { return memcmp(&a, &b, sizeof(a)) == 0; }

bool SameFeature(const Feature& a, const Feature& b) {
  return a.id == b.id && a.flags == b.flags && a.attribute == b.attribute && a.order == b.order &&
         a.level == b.level && a.road_class == b.road_class && a.width_dm == b.width_dm &&
         a.tpid == b.tpid && a.area_kind == b.area_kind && a.name_id == b.name_id &&
         a.height_dm == b.height_dm && a.base_height_dm == b.base_height_dm &&
         a.roof_kind == b.roof_kind && a.colour == b.colour;
}
bool Same(const LineData& a, const LineData& b) {
  return SameFeature(a.f, b.f) && a.name == b.name && a.points == b.points;
}
bool Same(const PolygonData& a, const PolygonData& b) {
  return SameFeature(a.f, b.f) && a.name == b.name && a.points == b.points;
}
bool Same(const BuildingData& a, const BuildingData& b) {
  return SameFeature(a.f, b.f) && a.footprint == b.footprint;
}
bool Same(const PointData& a, const PointData& b) {
  const PointFeature& p = a.p;
  const PointFeature& q = b.p;
  return p.id_a == q.id_a && p.id_b == q.id_b && p.anchor == q.anchor && p.priority == q.priority &&
         p.text_size == q.text_size && p.text_flags == q.text_flags && p.icons == q.icons &&
         p.name_id == q.name_id && p.x == q.x && p.y == q.y && p.alt_x == q.alt_x &&
         p.alt_y == q.alt_y && p.value == q.value && a.name == b.name && a.sub_texts == b.sub_texts;
}
template <typename T>
bool SameGroups(const std::vector<StyleGroup<T>>& a, const std::vector<StyleGroup<T>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a[i].style == b[i].style) || a[i].features.size() != b[i].features.size()) return false;
    for (size_t j = 0; j < a[i].features.size(); ++j) {
      if (!Same(a[i].features[j], b[i].features[j])) return false;
    }
  }
  return true;
}

}  // namespace

namespace {

void TrafficVarint(ByteWriter* w, uint32_t value) {
  while (value > kVarintPayloadMask) {
    w->U8(static_cast<uint8_t>((value & kVarintPayloadMask) | kVarintMoreBit));
    value >>= kVarintGroupBits;
  }
  w->U8(static_cast<uint8_t>(value));
}

}  // namespace

bool EncodeTile(const TileData& tile, std::string* out) {
  out->clear();
  ByteWriter w(out);
  const uint8_t chapters = tile.traffic.empty() ? 4 : 5;
  Header(&w, tile.version, chapters, tile.flags);
  if (!tile.traffic.empty()) {
    const size_t at = BeginChapter(&w, kChapterTrafficMapping);
    // Ranges of one road follow each other; each run of one tpid is a road.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < tile.traffic.size(); ++i) {
      if (runs.empty() || tile.traffic[runs.back().first].tpid != tile.traffic[i].tpid) runs.push_back({i, 0});
      ++runs.back().second;
    }
    w.U16(0);
    TrafficVarint(&w, static_cast<uint32_t>(runs.size()));
    for (const auto& run : runs) {
      TrafficVarint(&w, tile.traffic[run.first].tpid);
      TrafficVarint(&w, static_cast<uint32_t>(run.second));
      for (size_t i = run.first; i < run.first + run.second; ++i) {
        w.U8(tile.traffic[i].start);
        w.U8(tile.traffic[i].end);
        w.U8(tile.traffic[i].code);
      }
    }
    if (!EndChapter(&w, at)) return false;
  }
  return StyledChapter(&w, kChapterLines, tile.lines) &&
         StyledChapter(&w, kChapterPolygons, tile.polygons) &&
         StyledChapter(&w, kChapterPoints, tile.points) &&
         StyledChapter(&w, kChapterBuildings, tile.buildings);
}

bool EncodeNames(const MultiLangNamesMapVec& names, std::string* out) {
  out->clear();
  ByteWriter w(out);
  Header(&w, kDataVersion, 1, 0);
  return NamesChapter(&w, names);
}

int DecodeTile(const std::string& main, const std::string& secondary, TileData* tile) {
  *tile = TileData();
  const auto* data = reinterpret_cast<const uint8_t*>(main.data());
  HeaderInfo header;
  int code = ReadHeader(data, main.size(), &header);
  if (code != kResultOk) return code;
  tile->version = header.version;
  tile->flags = header.flags;

  Collector all(tile);
  ObserverList list{&all, &all, &all, &all};
  code = DataParse(data, main.size(), &list, kKindStandard);
  if (code == kResultOk) code = DataParse(data, main.size(), &list, kKindBuildings);
  if (code == kResultOk) {
    // The traffic bands only; the lines came with the standard kind.
    Collector bands(tile);
    bands.take_lines = false;
    ObserverList line_only{nullptr, &bands, nullptr, nullptr};
    code = DataParse(data, main.size(), &line_only, kKindTraffic);
    if (code == kResultOk && !bands.bands_ok()) code = kResultBadChapter;
  }
  if (code == kResultOk && !secondary.empty()) {
    ObserverList names{&all, nullptr, nullptr, nullptr};
    code = DataParse(reinterpret_cast<const uint8_t*>(secondary.data()), secondary.size(), &names,
                     kKindMultiNames);
  }
  return code;
}

bool operator==(const StyleRecord& a, const StyleRecord& b) {
  return a.word0 == b.word0 && a.word1 == b.word1 && a.kind == b.kind && a.level == b.level &&
         SameBits(a.min_level, b.min_level) && SameBits(a.max_level, b.max_level) &&
         a.style_id == b.style_id;
}
bool operator==(const Coord& a, const Coord& b) {
  return a.x == b.x && a.y == b.y && a.height == b.height && a.value == b.value && a.flags == b.flags;
}
bool operator==(const TrafficBand& a, const TrafficBand& b) {
  return a.tpid == b.tpid && a.start == b.start && a.end == b.end && a.code == b.code;
}
bool operator==(const TileData& a, const TileData& b) {
  return a.version == b.version && a.flags == b.flags && SameGroups(a.lines, b.lines) &&
         SameGroups(a.polygons, b.polygons) && SameGroups(a.points, b.points) &&
         SameGroups(a.buildings, b.buildings) && a.traffic == b.traffic && a.names == b.names;
}

}  // namespace bmd
