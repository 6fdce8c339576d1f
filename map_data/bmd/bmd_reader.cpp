#include "map_data/bmd/bmd_reader.h"

#include "map_data/bmd/byte_cursor.h"

namespace bmd {
namespace {

struct ChapterSpan {
  const uint8_t* body = nullptr;
  size_t length = 0;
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

bool ReadChapterTable(ByteCursor* cur, uint8_t count, ChapterTable* table) {
  for (uint8_t i = 0; i < count; ++i) {
    const uint8_t type = cur->U8();
    const uint32_t length = cur->U32();
    const uint8_t* body = cur->Bytes(length);
    if (!cur->ok()) return false;
    ChapterSpan* slot = table->Slot(type);
    if (slot != nullptr && !slot->present) *slot = ChapterSpan{body, length, true};
  }
  return true;
}

bool ReadCoords(ByteCursor* cur, std::vector<Coord>* coords) {
  const uint16_t count = cur->U16();
  if (!cur->Has(static_cast<size_t>(count) * kCoordRecordSize)) return false;
  coords->resize(count);
  for (Coord& c : *coords) {
    c.x = cur->I32();
    c.y = cur->I32();
    c.height = cur->I16();
    c.value = cur->U16();
    c.flags = cur->U8();
  }
  return cur->ok();
}

void ReadStyle(ByteCursor* cur, StyleRecord* s) {
  s->word0 = cur->U32();
  s->word1 = cur->U32();
  s->kind = cur->U8();
  s->level = cur->U8();
  s->min_level = cur->F32();
  s->max_level = cur->F32();
  s->style_id = cur->U32();
}

bool ReadLine(ByteCursor* cur, Feature* f) {
  f->id = cur->U32();
  f->flags = cur->U8();
  f->attribute = cur->U32();
  f->order = cur->U16();
  f->level = cur->U8();
  f->road_class = cur->U8();
  f->width_dm = cur->U16();
  f->tpid = cur->U32();
  f->name_id = cur->U32();
  f->name = cur->Str16();
  if ((f->flags & kLineFlagDirection) != 0) {
    f->direction = cur->U8();
    f->flags = static_cast<uint8_t>(f->flags & ~kLineFlagDirection);
  }
  return cur->ok();
}

bool ReadPolygon(ByteCursor* cur, Feature* f) {
  f->id = cur->U32();
  f->flags = cur->U8();
  f->attribute = cur->U32();
  f->order = cur->U16();
  f->level = cur->U8();
  f->area_kind = cur->U8();
  f->name_id = cur->U32();
  f->name = cur->Str16();
  return cur->ok();
}

bool ReadBuilding(ByteCursor* cur, Feature* f) {
  f->id = cur->U32();
  f->flags = cur->U8();
  f->height_dm = cur->U16();
  f->base_height_dm = cur->U16();
  f->roof_kind = cur->U8();
  f->colour = cur->U32();
  return cur->ok();
}

bool ReadPoint(ByteCursor* cur, PointFeature* p) {
  p->id_a = cur->U16();
  p->id_b = cur->U16();
  p->anchor = cur->U8();
  p->priority = cur->U16();
  p->text_size = cur->U8();
  p->text_flags = cur->U8();
  const uint8_t icons = cur->U8();
  if (!cur->Has(static_cast<size_t>(icons) * 2)) return false;
  p->icons.resize(icons);
  for (uint16_t& icon : p->icons) icon = cur->U16();
  p->name_id = cur->U32();
  p->name = cur->Str16();
  const uint8_t subs = cur->U8();
  p->sub_texts.clear();
  for (uint8_t i = 0; i < subs && cur->ok(); ++i) p->sub_texts.push_back(cur->Str16());
  p->x = cur->I32();
  p->y = cur->I32();
  p->alt_x = cur->I32();
  p->alt_y = cur->I32();
  p->value = cur->U16();
  return cur->ok();
}

// Walks a styled chapter (lines, polygons, points, buildings). False when a
// record runs past the chapter.
bool ParseStyledChapter(uint8_t type, const ChapterSpan& span, BmdChapterObserver* obs) {
  ByteCursor cur(span.body, span.length);
  obs->OnChapterBegin(type, span.body, span.length);
  obs->OnChapterData(type);
  const uint16_t style_count = cur.U16();
  if (!cur.ok()) return false;
  obs->OnStyleCount(type, style_count);
  std::vector<Coord> coords;
  Feature feature;
  PointFeature point;
  for (uint16_t s = 0; s < style_count; ++s) {
    if (!cur.Has(kStyleRecordSize)) return false;
    StyleRecord style;
    ReadStyle(&cur, &style);
    const uint16_t feature_count = cur.U16();
    if (!cur.ok()) return false;
    // A skipped style's features are still read (their sizes vary) but not
    // handed over.
    const bool take_style = obs->OnStyleBegin(type, style);
    for (uint16_t i = 0; i < feature_count; ++i) {
      if (type == kChapterPoints) {
        point = PointFeature();
        if (!ReadPoint(&cur, &point)) return false;
        if (take_style) {
          obs->OnPointFeature(type, point);
          obs->OnFeatureEnd(type);
        }
        continue;
      }
      feature = Feature();
      bool ok = false;
      if (type == kChapterLines) ok = ReadLine(&cur, &feature);
      if (type == kChapterPolygons) ok = ReadPolygon(&cur, &feature);
      if (type == kChapterBuildings) ok = ReadBuilding(&cur, &feature);
      if (!ok || !ReadCoords(&cur, &coords)) return false;
      if (take_style && obs->OnFeatureBegin(type, feature)) {
        obs->OnFeaturePoints(type, coords.data(), coords.size());
      }
      if (take_style) obs->OnFeatureEnd(type);
    }
    obs->OnStyleEnd(type);
  }
  obs->OnChapterEnd(type);
  return true;
}

bool ParseNames(const ChapterSpan& span, MultiLangNamesMapVec* names) {
  ByteCursor cur(span.body, span.length);
  const uint8_t languages = cur.U8();
  for (uint8_t l = 0; l < languages && cur.ok(); ++l) {
    const std::string code(cur.Str8());
    const uint16_t count = cur.U16();
    std::vector<MultiLangName>& list = (*names)[code];
    for (uint16_t i = 0; i < count && cur.ok(); ++i) {
      MultiLangName name;
      name.id = cur.U32();
      name.text = std::string(cur.Str16());
      if (cur.ok()) list.push_back(std::move(name));
    }
  }
  return cur.ok();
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
bool RunChapter(uint8_t type, const ChapterSpan& span, BmdChapterObserver* obs) {
  if (!span.present || obs == nullptr) return true;
  if (ParseStyledChapter(type, span, obs)) return true;
  obs->OnError(type, kErrorMalformed);
  return false;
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

int DataParse(const uint8_t* data, size_t size, const ObserverList* observers, int kind) {
  if (kind < kKindRoad || kind > kKindLast) return kResultBadHeader;
  HeaderInfo header;
  const int header_code = ReadHeader(data, size, &header);
  if (header_code != kResultOk) return header_code;
  if (observers == nullptr || !NeedsObserver(*observers, kind)) return kResultObserverMissing;
  const ObserverList& obs = *observers;

  if (header.flags > kFlagsHeaderOnlyAbove) {
    if (obs.polygon != nullptr) obs.polygon->OnHeaderInfo(header.flags >> kFlagsHighNibbleShift);
    return kResultOk;
  }

  ByteCursor cur(data + kHeaderSize, size - kHeaderSize);
  ChapterTable table;
  if (!ReadChapterTable(&cur, header.chapter_count, &table)) return kResultBadChapter;

  if (kind != kKindTraffic && table.names.present) {
    MultiLangNamesMapVec names;
    if (!ParseNames(table.names, &names)) {
      if (obs.point != nullptr) obs.point->OnError(kChapterMultiNames, kErrorMalformed);
      if (obs.line != nullptr) obs.line->OnError(kChapterMultiNames, kErrorMalformed);
      return kResultBadChapter;
    }
    if (obs.point != nullptr) obs.point->OnMultiNames(names);
    if (obs.line != nullptr) obs.line->OnMultiNames(names);
  }

  bool ok = true;
  switch (kind) {
    case kKindRoad:
    case kKindTraffic:
      if (table.traffic.present) obs.line->OnChapterBytes(0, table.traffic.body, table.traffic.length);
      ok = RunChapter(kChapterLines, table.lines, obs.line);
      break;
    case kKindPoints:
      ok = RunChapter(kChapterPoints, table.points, obs.point);
      break;
    case kKindPolygonsLines:
      ok =
          RunChapter(kChapterPolygons, table.polygons, obs.polygon) && RunChapter(kChapterLines, table.lines, obs.line);
      break;
    case kKindBuildings:
      ok = RunChapter(kChapterBuildings, table.buildings, obs.building);
      break;
    case kKindMultiNames:
      break;
    case kKindStandard:
      ok = RunChapter(kChapterPoints, table.points, obs.point) &&
           RunChapter(kChapterPolygons, table.polygons, obs.polygon) &&
           RunChapter(kChapterLines, table.lines, obs.line);
      break;
  }
  if (!ok) return kResultBadChapter;
  // Once per observer, also when one observer fills several slots.
  BmdChapterObserver* const slots[] = {obs.point, obs.line, obs.polygon, obs.building};
  for (size_t i = 0; i < 4; ++i) {
    bool seen = slots[i] == nullptr;
    for (size_t j = 0; j < i && !seen; ++j) seen = slots[j] == slots[i];
    if (!seen) slots[i]->OnParseDone();
  }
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
