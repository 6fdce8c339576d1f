/*
 * Turns a stored FlatBuffers lane tile into an LndsTile. readLndsTile empties the tile and its
 * arena, then readTileSections walks the sections that the mask asks for: section records go into
 * owned containers, and their nested lists are copied into the arena through readArray. All of
 * them share one LaneTileReader, whose ok flag stays false after the first failed allocation, so
 * the walk carries on without checking each step and the outcome is tested once at the end. A
 * failed read leaves empty sections, not half a tile. Nothing in the result points into the stored
 * buffer.
 */
#include "map_lane/data/lane_tile_reader.h"

#include <string.h>

#include <limits>
#include <new>

#include "map_lane/data/lane_memory_pool.h"
#include "map_lane/data/lane_tile_views.h"

namespace lane {

namespace {

using namespace veld::lnds;

// The bits of a float, as the coded values carry them.
uint32_t floatBits(float value) {
  // memcpy moves the bits without the aliasing violation of a pointer cast. 0.5 gives 0x3F000000.
  uint32_t bits = 0;
  memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// FlatBuffers hands out a null pointer for a struct field that was not stored; such a position
// becomes the origin.
LaneVec3d vec3Of(const fb::LaneVec3d* v) { return v != nullptr ? LaneVec3d{v->x(), v->y(), v->z()} : LaneVec3d{}; }

// An absent pair becomes 0 and 0, which looks the same as a stored pair of zeros.
LaneFloat2 float2Of(const fb::LaneFraction2* v) {
  return v != nullptr ? LaneFloat2{v->start(), v->end()} : LaneFloat2{};
}

// A stored 8-byte float pair (two floats by their bits, the first in the
// low half).
LaneFloat2 float2OfBits(uint64_t bits) {
  // The halves are split by shifting the integer, so the machine's byte order does not decide
  // which float comes first. 0x3F8000003F000000 gives first 0.5 from the low half and second 1.0
  // from the high half.
  LaneFloat2 out{};
  const uint32_t low = static_cast<uint32_t>(bits);
  const uint32_t high = static_cast<uint32_t>(bits >> 32);
  memcpy(&out.first, &low, sizeof(low));
  memcpy(&out.second, &high, sizeof(high));
  return out;
}

// Packs a stored range into three words. Kind 3 with the fractions 0.25 and 0.5 becomes code 3,
// first 0x3E800000 and second 0x3F000000; the value component is dropped for every kind but the
// span. An absent range gives code 0.
LaneCodedValue codedOf(const fb::LaneRangeSpec* spec) {
  if (spec == nullptr) return {};
  LaneCodedValue out{spec->kind(), floatBits(spec->startFraction()), floatBits(spec->endFraction())};
  // A span's point indexes travel in the value component; the creators read
  // them from `first`.
  if (out.code == kLaneCodedKindSpan) {
    // Replaces the fraction bits set above: a span of points 2 to 5 arrives as 0x00050002.
    // Clearing `second` keeps leftover float bits out of a record that has no second value.
    out.first = spec->value();
    out.second = 0;
  }
  return out;
}

// The initialisation is positional, so source key, object id and tile id must stay in the order of
// idA, idB and value.
LaneIdPair idPairOf(const fb::LaneObjectRef* ref) {
  return ref != nullptr ? LaneIdPair{ref->sourceKey(), ref->objectId(), ref->tileId()} : LaneIdPair{};
}

std::string stringOf(const flatbuffers::String* text) {
  // Built from the stored length and not by looking for a terminator, so a zero byte inside the
  // text survives. The tile gets its own copy and does not need the stored buffer afterwards.
  return text != nullptr ? std::string(text->c_str(), text->size()) : std::string();
}

template <typename Count>
bool countFits(uint32_t n, const char* what) {
  // Without this test, 300 elements in an 8-bit count would be recorded as 44 (300 - 256). The
  // list is skipped instead, with a log line, and ok_ is not touched, so the read as a whole can
  // still succeed. For a 32-bit count the test always passes.
  if (n <= std::numeric_limits<Count>::max()) return true;
  laneLog("[lanetile]%s: %u elements do not fit their count field, skipped", what, n);
  return false;
}

// A stored int16 (as the schema declares some unsigned fields) read as the
// unsigned 16 bits it carries.
inline uint16_t u16(int16_t v) { return static_cast<uint16_t>(v); }

}  // namespace

namespace detail {

// The result is always false, so that an alignment check can log and fail in one return statement.
bool LaneReportMisaligned(const char* what) {
  laneLog("[lanetile]%s: elements not aligned to their type, read failed", what);
  return false;
}

}  // namespace detail

// For callers that have no element type to take an alignment from; the arena's granule is used.
void* LaneTileReader::allocate(size_t size) { return allocate(size, kLaneArenaGranule); }

void* LaneTileReader::allocate(size_t size, size_t align) {
  // A reader without an arena fails in the same way as one whose arena has no memory left.
  void* memory = arena_ != nullptr ? arena_->allocate(size, align) : nullptr;
  // Testing ok_ limits the log to the first failure. From then on ok_ stays false, which makes
  // readLndsTile discard the whole tile.
  if (memory == nullptr && ok_) {
    laneLog("[lanetile]arena allocation of %zu bytes failed", size);
    ok_ = false;
  }
  return memory;
}

template <typename T>
T* LaneTileReader::allocateArray(uint32_t count) {
  // Null for count 0 is not a failure and leaves ok_ alone. After an earlier failure no further
  // memory is requested, so the rest of the walk yields only empty lists.
  if (!ok_ || count == 0) return nullptr;
  // Multiplied in 64 bits because the product can pass 32 bits: 200,000,000 points of 24 bytes
  // need 4,800,000,000 bytes, above the limit of 4,294,967,295. Such a size fails the whole read,
  // unlike a count too large for its field, which only skips its list.
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
  if (bytes > std::numeric_limits<uint32_t>::max()) {
    ok_ = false;
    return nullptr;
  }
  T* out = static_cast<T*>(allocate(static_cast<size_t>(bytes), alignof(T)));
  if (out == nullptr) return nullptr;
  // T{} puts each record into its all-zero state, whatever the memory held before. No destructor
  // is run for these records later, so T must not own anything; a std::string member is ruled out.
  for (uint32_t i = 0; i < count; ++i) new (&out[i]) T{};
  return out;
}

namespace {

// Fills an arena array from a stored vector: `fill(record, i)` writes
// element i into a zeroed record. Count 0 goes with null; a length beyond
// the count's width skips the list.
template <typename Rec, typename Count, typename V, typename Fill>
void readArray(LaneTileReader& reader, const V* vector, Count& count, Rec*& out, const char* what, Fill fill) {
  // Cleared first, so each early return below leaves the legal pair of count 0 and null pointer.
  count = 0;
  out = nullptr;
  const uint32_t n = VectorLength(vector);
  // An empty list returns before the two checks and so is never logged. The count check comes
  // before the allocation, so a skipped list takes no arena memory.
  if (n == 0 || !reader.elementsAligned(vector, what) || !countFits<Count>(n, what)) return;
  Rec* array = reader.allocateArray<Rec>(n);
  if (array == nullptr) return;
  // `fill` may call readArray again for a nested list. If an allocation fails in there, the nested
  // list stays empty, this loop runs on, and ok_ remembers the failure.
  for (uint32_t i = 0; i < n; ++i) fill(array[i], i);
  // Count and pointer are set together, after every element has been written. The cast loses no
  // bits, as countFits has passed.
  count = static_cast<Count>(n);
  out = array;
}

template <typename Rec, typename Count, typename V>
void readScalars(LaneTileReader& reader, const V* vector, Count& count, Rec*& out, const char* what) {
  // The cast widens or reinterprets each stored scalar: a signed -1 read into a 64-bit id becomes
  // all ones.
  readArray(reader, vector, count, out, what, [&](Rec& rec, uint32_t i) { rec = static_cast<Rec>(vector->Get(i)); });
}

// Grows a section to the stored length (zero-filled) and fills each element
// from its stored table; an absent element stays zero.
template <typename Rec, typename T, typename Fill>
void readSection(std::vector<Rec>& section, const flatbuffers::Vector<flatbuffers::Offset<T>>* vector, Fill fill) {
  const uint32_t n = VectorLength(vector);
  if (n == 0) return;
  // Resized once, before the loop, so the references handed to `fill` stay valid. A stored vector
  // without elements has already returned and leaves the section as it was, which is empty after
  // emptySections.
  section.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    // An absent element keeps its slot, so positions in the section equal the stored positions.
    const T* table = TableAt(vector, i);
    if (table != nullptr) fill(section[i], *table);
  }
}

}  // namespace

void LaneTileReader::readGeometry(const fb::LanePolyline* line, LaneGeometry& out) {
  // Without a line the vector is null and its length 0, so the lambda, which reads through `line`,
  // never runs.
  readArray(*this, line != nullptr ? line->points() : nullptr, out.pointsCnt, out.points, "points",
            [&](LaneVec3d& p, uint32_t i) { p = vec3Of(line->points()->Get(i)); });
}

void LaneTileReader::readIdSet(const fb::LaneShape* table, LaneIdSet& out) {
  // Reset before the null test, so an absent table gives three empty lists and not the values the
  // record had before.
  out = LaneIdSet{};
  if (table == nullptr) return;
  readScalars(*this, table->valuesA(), out.idCountA, out.idsA, "id set ids");
  readScalars(*this, table->valuesB(), out.idCountB, out.idsB, "id set ids");
  // The source is a list of bytes; each one is widened to a 32-bit code.
  readScalars(*this, table->bytes(), out.codeCount, out.codes, "id set codes");
}

void LaneTileReader::readSpans(const fb::LaneRangeList* table, uint16_t& count, LaneCodedValue*& out) {
  // Serves lane infos as well as span sets, which both count their spans in 16 bits.
  const auto* specs = table != nullptr ? table->specs() : nullptr;
  readArray(*this, specs, count, out, "spans", [&](LaneCodedValue& v, uint32_t i) { v = codedOf(specs->Get(i)); });
}

// Reads seven lists, each from its own stored vector, so one that is skipped for its length does
// not disturb the others. The elements are structs stored inline, which is why Get is used without
// the null test that elements from TableAt need.
void LaneTileReader::readAttrBlock(const fb::SignalParts* table, LaneAttrBlock& out) {
  out = LaneAttrBlock{};
  if (table == nullptr) return;
  // The same packed span occurs twice in an element of part2 and once in an element of part5, so
  // both lists unpack it through this one function.
  auto spanOf = [](const fb::SignalSpan& s) {
    return LaneAttrSpan{static_cast<int16_t>(s.value()), s.bits0to3(), s.bits4to8(), s.bit9() != 0};
  };
  readArray(*this, table->part0(), out.bytesCount, out.bytesList, "attribute list", [&](LaneAttrBytes& r, uint32_t i) {
    const fb::SignalPart0* s = table->part0()->Get(i);
    // Two stored bytes, low byte first: 0x34 and 0x12 give 0x1234. The cast brings the sign back
    // after the int arithmetic, so 0xFE and 0xFF give -2.
    r.first = static_cast<int16_t>(s->first()->Get(0) | (s->first()->Get(1) << 8));
    r.second = static_cast<int16_t>(s->second()->Get(0) | (s->second()->Get(1) << 8));
    r.flag = s->flag() != 0;
  });
  readArray(*this, table->part1(), out.pairCount, out.pairList, "attribute list", [&](LaneAttrPair& r, uint32_t i) {
    const fb::SignalPart1* s = table->part1()->Get(i);
    r = LaneAttrPair{s->low14(), s->high14()};
  });
  readArray(*this, table->part2(), out.mixedCount, out.mixedList, "attribute list", [&](LaneAttrMixed& r, uint32_t i) {
    const fb::SignalPart2* s = table->part2()->Get(i);
    r = LaneAttrMixed{spanOf(s->a()), spanOf(s->c()), s->flag() != 0};
  });
  readArray(*this, table->part3(), out.flaggedByteCount, out.flaggedByteList, "attribute list",
            [&](LaneAttrFlaggedByte& r, uint32_t i) {
              const fb::SignalPart3* s = table->part3()->Get(i);
              r = LaneAttrFlaggedByte{s->bits0to6(), s->bit7() != 0};
            });
  readArray(*this, table->part4(), out.flaggedWordCount, out.flaggedWordList, "attribute list",
            [&](LaneAttrFlaggedWord& r, uint32_t i) {
              const fb::SignalPart4* s = table->part4()->Get(i);
              r = LaneAttrFlaggedWord{s->bits0to30(), s->bit31() != 0};
            });
  readArray(*this, table->part5(), out.shortByteCount, out.shortByteList, "attribute list",
            [&](LaneAttrSpan& r, uint32_t i) { r = spanOf(table->part5()->Get(i)->span()); });
  readArray(*this, table->part6(), out.flaggedShortCount, out.flaggedShortList, "attribute list",
            [&](LaneAttrFlaggedShort& r, uint32_t i) {
              const fb::SignalPart6* s = table->part6()->Get(i);
              r = LaneAttrFlaggedShort{static_cast<int16_t>(s->bits0to11()), s->bit12() != 0};
            });
}

namespace {

// Signal entries and signal items share the tail of their record: the attribute
// parts and the optional value range.
template <typename Table, typename Out>
void readPartsAndRange(LaneTileReader& reader, const Table* table, Out& out) {
  // A template, as the two record types share only the names of these accessors and fields.
  // hasAttrs and hasRange are copied from the table and do not depend on `parts` or `extent` being
  // present, so hasRange can be true while rangeValue is 0 and rangeSet false.
  out.hasAttrs = table->hasParts();
  reader.readAttrBlock(table->parts(), out.attrs);
  out.hasRange = table->hasExtent();
  if (const fb::LaneShort2* extent = table->extent()) {
    // Goes through u16 before it is widened: a stored -1 becomes 65535, where a direct conversion
    // to 32 bits would give 4294967295.
    out.rangeValue = u16(extent->first());
    out.rangeSet = extent->second() != 0;
  }
}

}  // namespace

void LaneTileReader::readLaneInfo(const fb::SignalEntry* table, LaneInfo& out) {
  out = LaneInfo{};
  if (table == nullptr) return;
  readSpans(table->ranges(), out.spanCount, out.spans);
  out.flagBits = table->value16();
  out.typeCode = table->value8();
  // The low byte is the limit, and the high byte only says whether it is set. Without codes the
  // limit stays 0 and unset.
  if (const fb::LaneByte2* codes = table->codes()) {
    out.limit = codes->low();
    out.limitSet = codes->high() != 0;
  }
  readPartsAndRange(*this, table, out);
}

// Compared with readLaneInfo, an edge has an id and a second code but no spans and no limit; the
// tail of the record is read by the same template. An absent table gives a zeroed record.
void LaneTileReader::readEdgeInfo(const fb::SignalItem* table, LaneEdgeInfo& out) {
  out = LaneEdgeInfo{};
  if (table == nullptr) return;
  out.id = static_cast<uint64_t>(table->itemKey());
  out.typeCode = table->value8A();
  out.codeA = table->value8B();
  out.codeB = table->value8C();
  out.flagBits = table->value16();
  readPartsAndRange(*this, table, out);
}

void LaneTileReader::readModelKey(const fb::StopExtra* table, LaneModelKey& out) {
  out = LaneModelKey{};
  if (table == nullptr) return;
  // Stamp and entries are each optional. Without a stamp the key keeps id 0 and code 0, and its
  // entries are still read.
  if (const fb::LaneKeyStamp* stamp = table->stamp()) {
    out.keyId = static_cast<uint64_t>(stamp->key());
    out.keyCode = stamp->subKey();
  }
  readArray(*this, table->items(), out.entryCount, out.entries, "model key entries",
            [&](LaneModelKeyEntry& e, uint32_t i) {
              const fb::StopExtraItem* s = table->items()->Get(i);
              e = LaneModelKeyEntry{s->a(), s->has(), s->b(), static_cast<uint8_t>(s->c())};
            });
}

// Used for both anchor lists of a marking group. An absent table gives a zeroed anchor at the
// origin, which still counts in its list.
void LaneTileReader::readAnchor(const fb::FeatureAnchor* table, LaneAnchor& out) {
  out = LaneAnchor{};
  if (table == nullptr) return;
  out.pos = vec3Of(table->position());
  out.valueA = u16(table->attribute16());
  out.codeA = table->attribute8();
}

void LaneTileReader::readIdLists(const fb::NameRanges* table, LaneIdLists& out) {
  out = LaneIdLists{};
  if (table == nullptr) return;
  // Both counts have 32 bits, so neither list can be skipped for its length.
  readScalars(*this, table->first(), out.firstCount, out.first, "id list");
  readScalars(*this, table->second(), out.secondCount, out.second, "id list");
}

// Fills one lane group from the top down, with each lambda writing one element of one list. The
// reset at the start matters for the optional sub-tables further down: where one is absent, its
// block is passed over and its counts and pointers must already be 0 and null.
void LaneTileReader::readLaneGroup(const fb::LaneGroup* table, LaneGroup& g) {
  g = LaneGroup{};
  if (table == nullptr) return;
  g.id = static_cast<uint64_t>(table->sectionId());
  g.linkId = static_cast<uint64_t>(table->groupId());
  g.refId = static_cast<uint64_t>(table->relatedValue());
  g.groupType = table->attribute8D();
  g.groupAttr = table->value32();
  g.mainkey = static_cast<uint32_t>(table->sectionValue32());
  g.subkey = table->sectionValue8();
  if (const fb::LaneGroupEnds* ends = table->ends()) {
    readScalars(*this, ends->startIds(), g.idsACount, g.idsA, "group ids");
    readScalars(*this, ends->endIds(), g.idsBCount, g.idsB, "group ids");
  }
  // Three levels deep: boundary groups, their boundaries, and the segments of each boundary. The
  // array of a level is allocated in full before its elements are filled, so an outer record stays
  // in place while the inner lists are read into it.
  readArray(*this, table->boundaries(), g.boundaryGroupCount, g.boundaryGroups, "boundary groups",
            [&](LaneBoundaryGroup& bg, uint32_t i) {
              const fb::LaneBoundary* b = TableAt(table->boundaries(), i);
              // The zeroed group stays in the array and is counted, with kind 0 and no boundaries.
              if (b == nullptr) return;
              bg.kind = b->kind();
              readArray(*this, b->parts(), bg.boundaryCount, bg.boundaries, "boundaries",
                        [&](LaneBoundary& line, uint32_t k) {
                          const fb::BoundaryPart* part = TableAt(b->parts(), k);
                          if (part == nullptr) return;
                          readArray(*this, part->markings(), line.segmentCount, line.segments, "segments",
                                    [&](LaneBoundarySegment& s, uint32_t m) {
                                      const fb::BoundaryMarking* src = TableAt(part->markings(), m);
                                      if (src == nullptr) return;
                                      s.id = static_cast<uint64_t>(src->objectId());
                                      s.flagA = src->flagA();
                                      s.flagB = src->flagB();
                                      s.typeCode = src->code4();
                                      s.valueA = src->code11();
                                      s.valueB = u16(src->value16());
                                      s.codeA = src->code4b();
                                      s.valueC = static_cast<uint32_t>(src->value32());
                                      readScalars(*this, src->bytes(), s.markingCodeCount, s.markingCodes,
                                                  "marking codes");
                                      // An absent spec gives code 0 with two zero words, the same
                                      // as the zeroed record.
                                      s.coded = codedOf(src->spec());
                                      s.valueD = src->valueA();
                                      s.valueE = src->valueB();
                                      s.valueF = src->valueC();
                                    });
                          readGeometry(part->geometry(), line.geometry);
                        });
            });
  readArray(*this, table->lanes(), g.connectorCount, g.connectors, "connectors", [&](LaneConnector& c, uint32_t i) {
    const fb::Lane* src = TableAt(table->lanes(), i);
    if (src == nullptr) return;
    c.code = src->kind();
    readIdSet(src->shape(), c.idSet);
    // This list counts in 16 bits although the connectors themselves count in 8, so a connector
    // may hold up to 65535 items.
    readArray(*this, src->ranges(), c.itemCount, c.items, "connector items", [&](LaneConnectorItem& item, uint32_t k) {
      const fb::LaneRangeItem* r = TableAt(src->ranges(), k);
      if (r == nullptr) return;
      item.id = static_cast<uint64_t>(r->key());
      item.coded = codedOf(r->spec());
    });
    c.valueA = static_cast<uint32_t>(src->value32());
    c.id = static_cast<uint64_t>(src->laneId());
  });
  g.groupFlag = table->attributeBits();
  readArray(*this, table->refs(), g.spotCount, g.spots, "spots", [&](LaneSpot& spot, uint32_t i) {
    const fb::LaneObjectRef* ref = table->refs()->Get(i);
    // A reference with object id 0 is not copied. Its slot stays zeroed and counted, so the
    // positions of the other spots do not shift.
    if (ref->objectId() != 0) spot = LaneSpot{ref->sourceKey(), ref->objectId(), ref->tileId()};
  });
  if (const fb::LaneGroupRefLists* lists = table->refLists()) {
    // Makes the fill function for either of the two lists. `v` is captured by value because the
    // returned lambda outlives this call and its parameter; a reference to it would dangle.
    auto idValue = [&](const flatbuffers::Vector<flatbuffers::Offset<fb::KeyedValue>>* v) {
      return [v](LaneIdValue& out, uint32_t i) {
        const fb::KeyedValue* kv = TableAt(v, i);
        if (kv != nullptr) out = LaneIdValue{static_cast<uint64_t>(kv->key()), kv->value()};
      };
    };
    readArray(*this, lists->first(), g.pairCountA, g.pairsA, "id values", idValue(lists->first()));
    readArray(*this, lists->second(), g.pairCountB, g.pairsB, "id values", idValue(lists->second()));
  }
  if (const fb::LaneGroupSignals* s = table->signals()) {
    // Follows the same pattern as idValue, capturing the vector by value. No null test is needed
    // here, as readLaneInfo and readEdgeInfo accept the null of an absent element and reset the
    // record.
    auto info = [&](const flatbuffers::Vector<flatbuffers::Offset<fb::SignalEntry>>* v) {
      return [this, v](LaneInfo& out, uint32_t i) { readLaneInfo(TableAt(v, i), out); };
    };
    auto edge = [&](const flatbuffers::Vector<flatbuffers::Offset<fb::SignalItem>>* v) {
      return [this, v](LaneEdgeInfo& out, uint32_t i) { readEdgeInfo(TableAt(v, i), out); };
    };
    readArray(*this, s->entriesA(), g.laneInfoCountA, g.laneInfosA, "lane infos", info(s->entriesA()));
    readArray(*this, s->entriesB(), g.laneInfoCountB, g.laneInfosB, "lane infos", info(s->entriesB()));
    readArray(*this, s->entriesC(), g.laneInfoCountC, g.laneInfosC, "lane infos", info(s->entriesC()));
    readArray(*this, s->itemsA(), g.edgeInfoCountA, g.edgeInfosA, "edge infos", edge(s->itemsA()));
    readArray(*this, s->itemsB(), g.edgeInfoCountB, g.edgeInfosB, "edge infos", edge(s->itemsB()));
  }
  if (const fb::LaneGroupMarks* marks = table->marks()) {
    readArray(*this, marks->entries(), g.spanSetCount, g.spanSets, "span sets", [&](LaneSpanSet& set, uint32_t i) {
      const fb::MarkEntry* e = TableAt(marks->entries(), i);
      if (e == nullptr) return;
      set.typeCode = e->kind();
      readSpans(e->ranges(), set.spanCount, set.spans);
      set.flagBits = u16(e->value16());
      set.subKind = e->code();
    });
  }
  readArray(*this, table->connectorSets(), g.linkSetCount, g.linkSets, "link sets", [&](LaneLinkSet& set, uint32_t i) {
    const fb::ConnectorSet* src = TableAt(table->connectorSets(), i);
    if (src == nullptr) return;
    readArray(*this, src->connectors(), set.linkCount, set.links, "links", [&](LaneLink& link, uint32_t k) {
      const fb::Connector* c = TableAt(src->connectors(), k);
      // For object id 0 the function returns before the id sets are read, so the link stays all
      // zero but keeps its place.
      if (c == nullptr || c->objectId() == 0) return;
      link.id = static_cast<uint64_t>(c->objectId());
      readArray(*this, c->shapes(), link.idSetCount, link.idSets, "link id sets",
                [&](LaneIdSet& set2, uint32_t m) { readIdSet(TableAt(c->shapes(), m), set2); });
    });
  });
  if (const fb::PointMarks* marks = table->pointMarks()) {
    readArray(*this, marks->marks(), g.markCount, g.marks, "marks", [&](LaneMark& mark, uint32_t i) {
      const fb::PointMark* m = TableAt(marks->marks(), i);
      if (m == nullptr) return;
      mark = LaneMark{static_cast<uint64_t>(m->objectId()), float2Of(m->range()), m->value8()};
    });
  }
  if (const fb::LaneGroupStops* stops = table->stops()) {
    readArray(*this, stops->entries(), g.modelCount, g.models, "models", [&](LaneGroupModel& model, uint32_t i) {
      const fb::StopEntry* e = TableAt(stops->entries(), i);
      if (e == nullptr) return;
      // The body is optional, while the key below it is read in either case; a model can therefore
      // have a key and no position.
      if (const fb::StopPoint* body = e->point()) {
        if (const fb::LaneKeyStamp* stamp = body->stamp()) {
          model.modelId = static_cast<uint64_t>(stamp->key());
          // The stored code is signed and the record's variant is not, so -1 arrives as 65535.
          // keyCode in LaneModelKey takes the same kind of value and keeps the sign.
          model.modelVariant = u16(stamp->subKey());
        }
        model.type = u16(body->value16A());
        model.ownerId = static_cast<uint64_t>(body->value64());
        model.urlIndex = u16(body->nameIndex());
        if (const fb::StopPosition* at = body->position()) {
          model.pos = vec3Of(at->position());
          model.rotation = u16(at->valueA());
          model.scale = u16(at->valueB());
        }
        model.valueA = static_cast<uint32_t>(body->value32());
        model.codeA = body->value8();
      }
      readModelKey(e->extra(), model.key);
    });
  }
  readArray(*this, table->objects(), g.modelRefCount, g.modelRefs, "model references",
            [&](LaneGroupModelRef& ref, uint32_t i) {
              const fb::LaneGroupObject* o = TableAt(table->objects(), i);
              if (o == nullptr) return;
              readModelKey(o->extra(), ref.key);
              ref.refKey = static_cast<uint64_t>(o->objectId());
            });
}

namespace {

// The drawn point range of a low-level road from its stored trims.
void roadRange(const fb::LaneShort2* trims, LaneLowLevelRoad& road) {
  const uint16_t count = road.geometry.pointsCnt;
  // Both ends get the marker, so a road without points cannot be mistaken for one that runs from
  // point 0 to point 0.
  if (count == 0) {
    road.rangeStart = road.rangeEnd = kLndsNoPointRange;
    return;
  }
  if (trims == nullptr) return;
  const uint16_t front = u16(trims->first());
  const uint16_t back = u16(trims->second());
  // The first test keeps count - back - 1 from going below zero, where the cast would wrap: 5
  // points with back 7 would give 65533. The second demands at least two remaining points. With 10
  // points, front 2 and back 3 give 2 to 6, while front 5 and back 4 would leave only 5 to 5 and
  // so fall back to 0 to 9.
  if (back < count && front < static_cast<uint16_t>(count - back - 1)) {
    road.rangeStart = front;
    road.rangeEnd = static_cast<uint16_t>(count - back - 1);
  } else {
    road.rangeStart = 0;
    // The count is at least 1 here, so the subtraction cannot wrap. Trims that do not fit are
    // dropped together: a usable front is not kept when the back is too large.
    road.rangeEnd = static_cast<uint16_t>(count - 1);
  }
}

template <typename Area>
void readUvsAndIndexes(LaneTileReader& r, const flatbuffers::Vector<uint64_t>* uvs,
                       const flatbuffers::Vector<int16_t>* indexes, Area& area) {
  // One stored 64-bit integer holds a whole uv pair, so the stored length is the number of pairs
  // and not of floats.
  readArray(r, uvs, area.uvCount, area.uvs, "uvs", [&](LaneFloat2& uv, uint32_t i) { uv = float2OfBits(uvs->Get(i)); });
  readArray(r, indexes, area.indexCount, area.indexValues, "indexes",
            [&](uint16_t& v, uint32_t i) { v = u16(indexes->Get(i)); });
}

void readShorts(LaneTileReader& r, const flatbuffers::Vector<int16_t>* values, uint32_t& count, uint16_t*& out) {
  // Counts in 32 bits, so a list is never too long for its field; only the index values themselves
  // have 16 bits.
  readArray(r, values, count, out, "indexes", [&](uint16_t& v, uint32_t i) { v = u16(values->Get(i)); });
}

// Reads each section whose bit is in the mask and leaves the others as emptySections left them. No
// section reads from another, so their order only affects where their lists land in the arena.
// Failures are not returned from here but kept in the reader, which the caller asks afterwards.
void readTileSections(LaneTileReader& r, const fb::LaneTile& root, LndsTile& tile, uint32_t mask) {
  auto wants = [mask](LaneSectionBit bit) { return (mask & LaneSectionMask(bit)) != 0; };
  if (wants(kLaneSectionLaneGroups)) {
    readSection(tile.laneGroups, root.laneGroups(),
                [&](LaneGroup& g, const fb::LaneGroup& t) { r.readLaneGroup(&t, g); });
  }
  if (wants(kLaneSectionLowLevelRoads)) {
    readSection(tile.lowLevelRoads, root.laneGroupRoads(), [&](LaneLowLevelRoad& road, const fb::LaneGroupRoad& t) {
      road.roadId = static_cast<uint64_t>(t.groupId());
      // A road without stored attribute bits keeps 0 in attrA to attrG.
      if (const fb::RoadAttributeBits* a = t.attributes()) {
        road.attrA = a->bits0to3();
        road.attrB = a->bits4to8();
        road.attrC = a->bits9to10();
        road.attrD = a->bits11to13();
        road.attrE = a->bits17to19();
        road.attrF = a->bits14to16();
        road.attrG = a->value();
      }
      r.readGeometry(t.referenceLine(), road.geometry);
      road.flagA = t.inRangeFlag();
      road.flagB = t.hasName();
      road.name = stringOf(t.name());
      road.refId = static_cast<uint64_t>(t.value64());
      road.level = t.attribute8A();
      road.codeA = t.attribute8D();
      // Has to follow readGeometry above, because it works from the point count; called earlier it
      // would find 0 points and mark the road as having no range.
      roadRange(t.extent(), road);
      road.width = t.laneWidth();
    });
  }
  if (wants(kLaneSectionIdGroups)) {
    readSection(tile.idGroups, root.laneGroupLinks(), [&](LaneIdGroup& group, const fb::LaneGroupLinkSet& t) {
      group.id = static_cast<uint64_t>(t.groupId());
      group.kind = t.linkFlag();
      readArray(r, t.links(), group.listCount, group.lists, "id lists", [&](LaneIdList& list, uint32_t i) {
        const fb::LaneGroupLink* link = TableAt(t.links(), i);
        if (link == nullptr) return;
        list.id = static_cast<uint64_t>(link->key());
        // The id count has 8 bits, so a link with more than 255 ids keeps its own id but gets an
        // empty list.
        readScalars(r, link->objectIds(), list.idCount, list.ids, "ids");
      });
    });
  }
  if (wants(kLaneSectionMeshes)) {
    for (uint32_t i = 0; i < VectorLength(root.sharedObjects()); ++i) {
      const fb::SharedObjectEntry* entry = TableAt(root.sharedObjects(), i);
      if (entry == nullptr) continue;
      // The stored kind becomes a signed byte, so a kind of 200 would be filed under -56.
      // operator[] returns the existing mesh for a repeated kind, and the reset on the next line
      // makes the later entry replace it completely instead of mixing with it.
      LaneMesh& mesh = tile.meshesByKind[static_cast<int8_t>(entry->kind())];
      mesh = LaneMesh{};
      // An entry without an object still leaves a zeroed mesh under its kind, so finding the key
      // does not prove that there is geometry.
      if (const fb::SharedObject* o = entry->object()) {
        mesh.attr = o->kind();
        r.readGeometry(o->geometry(), mesh.geometry);
        readUvsAndIndexes(r, o->vec2Values(), o->values16(), mesh);
      }
    }
  }
  if (wants(kLaneSectionMarkingArrows)) {
    readSection(tile.markingArrows, root.markingArrows(), [&](LaneMarkingArrow& a, const fb::MarkingArrow& t) {
      a.id = static_cast<uint64_t>(t.groupId());
      a.kind = t.kind();
      a.valueA = u16(t.subKind());
      r.readGeometry(t.geometry(), a.geometry);
      a.mainkey = static_cast<uint32_t>(t.attribute32());
      a.subkey = t.attribute8();
    });
  }
  if (wants(kLaneSectionMarkingTexts)) {
    readSection(tile.markingTexts, root.markingTexts(), [&](LaneMarkingText& m, const fb::MarkingText& t) {
      m.id = static_cast<uint64_t>(t.groupId());
      m.text = stringOf(t.text());
      m.valueA = u16(t.kind());
      r.readGeometry(t.geometry(), m.geometry);
      m.mainkey = static_cast<uint32_t>(t.attribute32());
      m.subkey = t.attribute8();
    });
  }
  if (wants(kLaneSectionFlagEntries)) {
    const auto* v = root.rangeValues();
    // A misaligned vector is given length 0, so the loop does not run and the section stays empty.
    // The entries are structs stored inline, so readSection, which takes vectors of table offsets,
    // cannot be used.
    for (uint32_t i = 0, n = r.elementsAligned(v, "flag entries") ? VectorLength(v) : 0; i < n; ++i) {
      if (i == 0) tile.flagEntries.resize(n);
      const fb::LaneRangeValue* s = v->Get(i);
      // Start and end are kept as float bits in valueA and valueB, and a consumer has to turn them
      // back into floats.
      tile.flagEntries[i] =
          LaneFlagEntry{s->flag() != 0, floatBits(s->start()), floatBits(s->end()), s->hasValue() != 0, s->value()};
    }
  }
  if (wants(kLaneSectionRenderPoints)) {
    readSection(tile.renderPoints, root.renderPoints(), [&](LaneRenderPoint& p, const fb::RenderPoint& t) {
      p.id = static_cast<uint64_t>(t.objectId());
      p.typeCode = t.kind();
      p.codeA = t.code();
      p.valueA = u16(t.valueA());
      p.valueB = u16(t.valueB());
      // Without a group the detail fields keep the zeros from the section's resize and the part
      // list stays null.
      if (const fb::RenderPointGroup* d = t.group()) {
        p.detailKind = d->kind();
        p.detailValue = u16(d->attribute16());
        p.detailIds = idPairOf(d->ref());
        readArray(r, d->items(), p.partCount, p.parts, "render point parts",
                  [&](LaneRenderPointPart& part, uint32_t i) {
                    const fb::RenderPointItem* it = TableAt(d->items(), i);
                    if (it == nullptr) return;
                    // Ten values in the declared order of LaneRenderPointPart. Neighbouring fields
                    // share their types, so swapping two of them would still compile; a change to
                    // the struct has to be matched here.
                    part = LaneRenderPointPart{static_cast<uint64_t>(it->objectId()),
                                               static_cast<uint64_t>(it->secondId()),
                                               it->kind(),
                                               it->subKind(),
                                               vec3Of(it->position()),
                                               u16(it->attribute16A()),
                                               u16(it->attribute16B()),
                                               static_cast<uint32_t>(it->attribute32()),
                                               it->attribute8A(),
                                               it->attribute8B()};
                  });
      }
      p.mainkey = static_cast<uint32_t>(t.attribute32());
      p.subkey = t.attribute8();
      p.pos = vec3Of(t.position());
      p.valueC = u16(t.attribute16());
    });
  }
  if (wants(kLaneSectionRoadAreas)) {
    readSection(tile.roadAreas, root.roadAreas(), [&](LaneRoadArea& a, const fb::RoadArea& t) {
      a.id = static_cast<uint64_t>(t.objectId());
      a.kind = t.kind();
      a.mainkey = static_cast<uint32_t>(t.attribute32());
      a.subkey = t.attribute8();
      r.readGeometry(t.outline(), a.geometry);
      readUvsAndIndexes(r, t.vec2Values(), t.values16(), a);
    });
  }
  if (wants(kLaneSectionExtraAreas)) {
    readSection(tile.extraAreas, root.linkedAreas(), [&](LaneExtraArea& a, const fb::LinkedArea& t) {
      a.id = static_cast<uint64_t>(t.objectId());
      a.refId = static_cast<uint64_t>(t.secondId());
      a.kind = t.kind();
      a.mainkey = static_cast<uint32_t>(t.attribute32());
      a.subkey = t.attribute8();
      r.readGeometry(t.outline(), a.geometry);
      // The same template fills the meshes and the road areas, which works because their uv and
      // index fields have the same names.
      readUvsAndIndexes(r, t.vec2Values(), t.values16(), a);
    });
  }
  if (wants(kLaneSectionCurbLines)) {
    readSection(tile.curbLines, root.curbLines(), [&](LaneCurbLine& c, const fb::CurbLine& t) {
      c.id = static_cast<uint64_t>(t.objectId());
      c.kind = t.kind();
      readArray(r, t.values32(), c.valueCount, c.values, "curb values",
                [&](uint32_t& v, uint32_t i) { v = static_cast<uint32_t>(t.values32()->Get(i)); });
      readScalars(r, t.bytes(), c.codeCount, c.codes, "curb codes");
      r.readGeometry(t.geometry(), c.geometry);
      c.offset = float2Of(t.range());
      readScalars(r, t.values64(), c.idCount, c.ids, "curb ids");
    });
  }
  if (wants(kLaneSectionMarkingObjects)) {
    readSection(tile.markingObjects, root.pointGroups(), [&](LaneMarkingObject& o, const fb::PointGroup& t) {
      o.id = static_cast<uint64_t>(t.groupId());
      o.refId = static_cast<uint64_t>(t.objectKey());
      readArray(r, t.points(), o.partCount, o.parts, "marking object parts", [&](LaneMarkingObjectPart& p, uint32_t i) {
        const fb::PointItem* it = TableAt(t.points(), i);
        if (it == nullptr) return;
        p.kind = it->kind();
        p.codeA = it->subKind();
        p.valueA = it->value32();
        // The byte count goes into a 32-bit dataSize, so the data is never skipped for its length.
        readScalars(r, it->label(), p.dataSize, p.data, "marking object data");
        if (const fb::LaneShort3* a = it->shortsA()) {
          p.sizeA[0] = u16(a->a()), p.sizeA[1] = u16(a->b()), p.sizeA[2] = u16(a->c());
        }
        if (const fb::LaneShort3* b = it->shortsB()) {
          p.sizeB[0] = u16(b->a()), p.sizeB[1] = u16(b->b()), p.sizeB[2] = u16(b->c());
        }
        p.pos = vec3Of(it->position());
        if (const fb::LaneInt3* e = it->ints()) {
          p.extent[0] = static_cast<uint32_t>(e->a());
          p.extent[1] = static_cast<uint32_t>(e->b());
          p.extent[2] = static_cast<uint32_t>(e->c());
        }
        p.valueB = u16(it->attribute16());
      });
      o.valueA = static_cast<uint32_t>(t.attribute32());
    });
  }
  // Any one of the three bits is enough to read the marking groups, and with several of them set
  // they are still read only once. A request for arrows alone therefore fills this section as
  // well.
  if ((mask & (LaneSectionMask(kLaneSectionMarkingArrows) | LaneSectionMask(kLaneSectionMarkingTexts) |
               LaneSectionMask(kLaneSectionMarkingObjects))) != 0) {
    readSection(tile.markingGroups, root.laneGroupFeatures(), [&](LaneMarkingGroup& g, const fb::LaneGroupFeature& t) {
      g.id = static_cast<uint64_t>(t.groupId());
      g.valueA = static_cast<uint32_t>(t.attribute32());
      readArray(r, t.points(), g.partCount, g.parts, "marking parts", [&](LaneMarkingGroupPart& p, uint32_t i) {
        const fb::FeaturePoint* s = TableAt(t.points(), i);
        if (s == nullptr) return;
        p.kind = s->kind();
        p.codeA = s->subKind();
        p.pos = vec3Of(s->position());
        p.valueA = u16(s->attribute16A());
        p.valueB = u16(s->attribute16B());
        r.readGeometry(s->outline(), p.geometry);
        readShorts(r, s->values16A(), p.indexCountA, p.indexValuesA);
        readShorts(r, s->values16B(), p.indexCountB, p.indexValuesB);
        p.codeB = s->attribute8();
      });
      readArray(r, t.parts(), g.outlineCount, g.outlines, "marking outlines",
                [&](LaneMarkingGroupOutline& o, uint32_t i) {
                  const fb::FeaturePart* s = TableAt(t.parts(), i);
                  if (s == nullptr) return;
                  o.kind = s->kind();
                  r.readGeometry(s->geometry(), o.geometry);
                  o.valueA = u16(s->attribute16());
                  o.codeA = s->attribute8();
                });
      readArray(r, t.anchorsA(), g.anchorCountA, g.anchorsA, "anchors",
                [&](LaneAnchor& a, uint32_t i) { r.readAnchor(TableAt(t.anchorsA(), i), a); });
      readArray(r, t.anchorsB(), g.anchorCountB, g.anchorsB, "anchors",
                [&](LaneAnchor& a, uint32_t i) { r.readAnchor(TableAt(t.anchorsB(), i), a); });
      if (const fb::FeatureOutline* s = t.outline()) {
        g.shape.kind = s->kind();
        r.readGeometry(s->geometry(), g.shape.geometry);
        readShorts(r, s->values16A(), g.shape.indexCountA, g.shape.indexValuesA);
        readShorts(r, s->values16B(), g.shape.indexCountB, g.shape.indexValuesB);
        g.shape.valueA = u16(s->attribute16());
        g.shape.codeA = s->attribute8();
      }
      // Unlike the spots of a lane group, a reference with object id 0 is copied here as it is
      // stored.
      readArray(r, t.objectRefs(), g.spotCount, g.spots, "marking spots",
                [&](LaneIdPair& p, uint32_t i) { p = idPairOf(t.objectRefs()->Get(i)); });
    });
  }
  if (wants(kLaneSectionPolylineGroups)) {
    readSection(tile.polylineGroups, root.laneSegmentSets(), [&](LanePolylineGroup& g, const fb::LaneSegmentSet& t) {
      g.id = static_cast<uint64_t>(t.objectId());
      g.refId = static_cast<uint64_t>(t.secondId());
      g.valueA = static_cast<uint32_t>(t.attribute32());
      g.kind = t.attribute8();
      readArray(r, t.segments(), g.polylineCount, g.polylines, "polylines", [&](LanePolyline& p, uint32_t i) {
        const fb::LaneSegment* s = TableAt(t.segments(), i);
        if (s == nullptr) return;
        p.id = static_cast<uint64_t>(s->objectId());
        p.valueA = static_cast<uint32_t>(s->attribute32());
        p.kind = s->attribute8();
        r.readGeometry(s->geometry(), p.geometry);
      });
    });
  }
  if (wants(kLaneSectionLineFeatures)) {
    readSection(tile.lineFeatures, root.linearObjects(), [&](LaneLineFeature& f, const fb::LinearObject& t) {
      f.id = static_cast<uint64_t>(t.objectId());
      f.refId = static_cast<uint64_t>(t.secondId());
      f.valueA = t.value32A();
      f.valueB = static_cast<uint32_t>(t.attribute32());
      f.kind = t.attribute8();
      f.valueC = t.value32B();
      f.valueD = t.value32C();
      r.readGeometry(t.geometry(), f.geometry);
    });
  }
  if (wants(kLaneSectionReferencedIds)) {
    const auto* v = root.referencedTileIds();
    // With nothing stored, the vector is resized to the size it already has, which changes
    // nothing.
    tile.referencedIds.resize(VectorLength(v) != 0 ? VectorLength(v) : tile.referencedIds.size());
    // The cast to 32 bits comes before the widening to 64, so no sign is extended: -1 is kept as
    // 4294967295.
    for (uint32_t i = 0; i < VectorLength(v); ++i) tile.referencedIds[i] = static_cast<uint32_t>(v->Get(i));
  }
  if (wants(kLaneSectionIdPairs)) {
    const auto* v = root.objectRefsA();
    // A misaligned vector is treated like an absent one from here on, so both uses below see
    // length 0.
    if (!r.elementsAligned(v, "id pairs")) v = nullptr;
    if (VectorLength(v) != 0) tile.idPairs.resize(VectorLength(v));
    for (uint32_t i = 0; i < VectorLength(v); ++i) tile.idPairs[i] = idPairOf(v->Get(i));
  }
  if (wants(kLaneSectionIdListPair)) {
    if (const fb::ObjectIdSets* sets = root.objectIdSets()) {
      auto fill = [&r](std::vector<uint64_t>& out, const flatbuffers::Vector<uint64_t>* v) {
        // An empty or misaligned list leaves its vector alone, and the other of the two lists is
        // still read.
        if (VectorLength(v) == 0 || !r.elementsAligned(v, "id list pair")) return;
        out.assign(v->begin(), v->end());
      };
      fill(tile.idListPair.primaryIds, sets->idsKind1());
      fill(tile.idListPair.secondaryIds, sets->idsKind2());
    }
  }
  if (wants(kLaneSectionTextRecords)) {
    readSection(tile.textRecords, root.namedObjects(), [&](LaneTextRecord& rec, const fb::NamedObject& t) {
      rec.kind = t.kind();
      readScalars(r, t.objectIds(), rec.idCount, rec.ids, "text ids");
      rec.name = stringOf(t.name());
      rec.valueA = static_cast<uint32_t>(t.attribute32());
      rec.codeA = t.attribute8();
      rec.valueB = u16(t.attribute16());
      rec.text = stringOf(t.language());
      r.readIdLists(t.languageRanges(), rec.lists);
      if (const fb::NameStyle* tail = t.style()) {
        // The texts cross over: tailName takes the stored second text and tailText the first.
        rec.tailName = stringOf(tail->secondText());
        rec.tailText = stringOf(tail->firstText());
        r.readIdLists(tail->ranges(), rec.tailLists);
      }
    });
  }
  if (wants(kLaneSectionLookupEntries)) {
    tile.lookupEntries.resize(VectorLength(root.objectSequences()));
    readSection(tile.lookupEntries, root.objectSequences(), [&](LaneLookupEntry& e, const fb::ObjectSequence& t) {
      e.id = static_cast<uint64_t>(t.objectId());
      readArray(r, t.items(), e.itemCount, e.items, "lookup items", [&](LaneLookupItem& item, uint32_t i) {
        const fb::SequenceItem* s = TableAt(t.items(), i);
        if (s == nullptr) return;
        item = LaneLookupItem{u16(s->valueA()), u16(s->valueB()), static_cast<uint32_t>(s->value32()), s->flag(),
                              static_cast<uint64_t>(s->objectId())};
      });
    });
  }
  if (wants(kLaneSectionPointPairs)) {
    tile.pointPairs.resize(VectorLength(root.segmentPairs()));
    readSection(tile.pointPairs, root.segmentPairs(), [&](LanePointPair& p, const fb::SegmentPair& t) {
      p = LanePointPair{t.tileId(), vec3Of(t.from()), vec3Of(t.to())};
    });
  }
  if (wants(kLaneSectionModelUrls)) {
    const auto* v = root.stringTable();
    // The strings keep their stored order and number, so an index into the stored table is valid
    // for modelUrls too.
    tile.modelUrls.resize(VectorLength(v));
    for (uint32_t i = 0; i < VectorLength(v); ++i) tile.modelUrls[i] = stringOf(v->Get(i));
  }
}

// Every section of LndsTile has to be listed here. One left out would keep the records of the
// former tile when the new one stores nothing for it, with pointers into an arena that has been
// reset. tileID and tileAttr are not touched.
void emptySections(LndsTile& tile) {
  tile.laneGroups.clear();
  tile.lowLevelRoads.clear();
  tile.idGroups.clear();
  tile.meshesByKind.clear();
  tile.markingGroups.clear();
  tile.markingArrows.clear();
  tile.markingTexts.clear();
  tile.flagEntries.clear();
  tile.polylineGroups.clear();
  tile.lineFeatures.clear();
  tile.renderPoints.clear();
  tile.roadAreas.clear();
  tile.extraAreas.clear();
  tile.curbLines.clear();
  tile.markingObjects.clear();
  tile.textRecords.clear();
  tile.lookupEntries.clear();
  tile.referencedIds.clear();
  tile.pointPairs.clear();
  tile.idPairs.clear();
  tile.idListPair.primaryIds.clear();
  tile.idListPair.secondaryIds.clear();
  tile.modelUrls.clear();
}

}  // namespace

bool LaneTileReader::readLndsTile(const fb::LaneTile& root, LndsTile& tile, uint32_t mask) {
  // The old records still point into the arena at this moment, but clearing them never follows
  // those pointers, so the arena may be reset first.
  tile.arena.reset();
  emptySections(tile);
  // Set before the sections are read and not undone on failure, so a tile that failed still
  // carries its id and attribute.
  tile.tileID = root.tileId();
  tile.tileAttr = root.tileFlag();
  LaneTileReader reader(&tile.arena);
  readTileSections(reader, root, tile, mask);
  // The single test for the whole walk. A list skipped for its length does not lead here, while
  // one failed allocation at any depth empties every section, including those read completely
  // before it.
  if (!reader.ok()) {
    emptySections(tile);
    tile.arena.reset();
    return false;
  }
  return true;
}

}  // namespace lane
