/*
 * Turns a style request into index ranges that can be drawn group by group. Regroup first applies
 * the style set to the draw records, which remember each piece's colour or shop style; Rebuild
 * then sorts the records by key and rearranges the CPU index blocks in place, and WriteBack hands
 * the uploaded blocks to the buffer set. The range getters add a block's first index to a group's
 * relative one, so they answer false until SetFirstIndex has placed both the fill block and the
 * requested block. Colour sets and shop style sets share one version counter.
 */
#include "map_base/indoor/indoor_floor_data.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <memory>

#include "map_base/core/item/render_item_contract.h"
#include "map_base/mesh/render_batch_set.h"
#include "platform/log.h"

namespace maco {

namespace {

// Room for "%.6f-%.6f-%.6f" of any three floats.
constexpr size_t kColorKeyTextSize = 160;

bool SameColor(const RgbaColor& a, const RgbaColor& b) {
  return fabsf(a.r - b.r) <= kIndoorColorEpsilon && fabsf(a.g - b.g) <= kIndoorColorEpsilon &&
         fabsf(a.b - b.b) <= kIndoorColorEpsilon && fabsf(a.a - b.a) <= kIndoorColorEpsilon;
}

// Alpha is not looked at, so pure black counts as absent whatever its opacity.
bool ColorPresent(const RgbaColor& c) {
  return fabsf(c.r) > kIndoorColorEpsilon || fabsf(c.g) > kIndoorColorEpsilon || fabsf(c.b) > kIndoorColorEpsilon;
}

// A style set over the draw records, once per set version: no set clears
// every record (`clear` resets one and answers whether it had a style) and
// forgets the version; a set of the version applied already changes
// nothing; a new one runs `apply` on every record. True when a record
// changed.
template <typename Clear, typename Apply>
bool ApplyStyleSet(const IndoorStyleSet* set, uint32_t* version, std::vector<IndoorFloorDrawRecord>* records,
                   Clear&& clear, Apply&& apply) {
  // Version 0 means that no set is applied, so a second call without a set returns before touching
  // the records.
  if (set == nullptr) {
    if (*version == 0) return false;
    bool cleared = false;
    // The call stands left of || on purpose: the other way round, the first cleared record would
    // short-circuit the rest and leave their styles in place.
    for (IndoorFloorDrawRecord& record : *records) cleared = clear(record) || cleared;
    *version = 0;
    return cleared;
  }
  // Versions are compared for equality, not order. A set edited in place must get a new version,
  // or its changes are not picked up.
  if (set->version == *version) return false;
  *version = set->version;
  bool changed = false;
  for (IndoorFloorDrawRecord& record : *records) changed = apply(record) || changed;
  return changed;
}

bool ValidBlock(int32_t block) { return block >= 0 && block < kIndoorBlockCount; }

// A private copy of a block's indexes.
std::vector<uint16_t> CopyIndexes(const RenderBatchIndexData* block) {
  std::vector<uint16_t> out;
  if (block == nullptr || !block->data || block->index_count == 0) return out;
  // The copy is counted in 16-bit elements, so the block must hold 16-bit indexes.
  out.resize(block->index_count);
  memcpy(out.data(), block->data.get(), static_cast<size_t>(block->index_count) * sizeof(uint16_t));
  return out;
}

// Moves `count` indexes from `first` of the copy to `*running` of the live
// block and answers the new first index. A range outside either block moves
// nothing (and keeps its old first index).
int32_t MoveRange(const std::vector<uint16_t>& copy, RenderBatchIndexData* live, int32_t first, uint32_t count,
                  uint32_t* running) {
  if (count == 0 || copy.empty() || live == nullptr || !live->data) return first;
  // Both sums are made in 64 bits so that a large first index or count cannot wrap round and pass
  // the check. On failure `*running` stays put, and the next range takes the place this one would
  // have had.
  if (first < 0 || uint64_t{static_cast<uint32_t>(first)} + count > copy.size() ||
      uint64_t{*running} + count > live->index_count) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                       "indoor floor data: range %d+%u outside its block of %zu", first, count, copy.size());
    return first;
  }
  uint16_t* out = reinterpret_cast<uint16_t*>(live->data.get());
  // Source and target never overlap, because the source is the copy taken before any range was
  // moved.
  memcpy(out + *running, copy.data() + first, static_cast<size_t>(count) * sizeof(uint16_t));
  const int32_t moved_to = static_cast<int32_t>(*running);
  *running += count;
  return moved_to;
}

}  // namespace

// Components are hashed as text rounded to six decimals, so colours that print alike share a key
// and land in one group. Red, for instance, hashes "1.000000-0.000000-0.000000". Alpha is not part
// of the key, and the 32-bit sum is left to wrap.
uint32_t IndoorColorKey(float r, float g, float b) {
  char text[kColorKeyTextSize];
  snprintf(text, sizeof(text), "%.6f-%.6f-%.6f", static_cast<double>(r), static_cast<double>(g),
           static_cast<double>(b));
  uint32_t hash = kIndoorColorKeySeed;
  for (const char* c = text; *c != '\0'; ++c) hash = hash * 33u + static_cast<uint8_t>(*c);
  return hash;
}

IndoorFloorData::IndoorFloorData() {
  // Each slot gets its own object here, which lets Block return non-null for a valid block number
  // even before any index data exists.
  for (auto& block : blocks_) block = vitrel::MakeSmart<RenderBatchIndexData>();
}

IndoorFloorData::~IndoorFloorData() {
  draw_records_.clear();
  floors_.clear();
}

RenderBatchIndexData* IndoorFloorData::Block(int32_t block) const {
  return ValidBlock(block) ? blocks_[block].Get() : nullptr;
}

int32_t IndoorFloorData::FirstIndex(int32_t block) const {
  return ValidBlock(block) ? first_indexes_[block] : kIndoorNotUploaded;
}

void IndoorFloorData::SetFirstIndex(int32_t block, int32_t first) {
  if (ValidBlock(block)) first_indexes_[block] = first;
}

// Touches the first record alone; a later Rebuild replaces the value with the sum of the draw
// records' area counts.
void IndoorFloorData::SetAreaTriangleCount(int32_t count) {
  if (!floors_.empty()) floors_[0].area_count = count;
}

bool IndoorFloorData::GetFloorColor(int32_t entry, int32_t floor, float out[4]) const {
  if (floor < 0 || floor >= GetFloorCount() || entry < 1 || entry > kIndoorColorEntries) return false;
  // Entries count from 1 and the array from 0: entry 3 reads colors[2].
  const RgbaColor& color = floors_[static_cast<size_t>(floor)].colors[entry - 1];
  if (!ColorPresent(color)) return false;
  out[0] = color.r;
  out[1] = color.g;
  out[2] = color.b;
  out[3] = color.a;
  return true;
}

bool IndoorFloorData::GetRange(int32_t block, int32_t floor, int32_t* first, int32_t* count) const {
  // The area block is refused here because its range is kept in two plain fields rather than per
  // level; GetAreaRange reads those.
  if (floor < 0 || floor >= GetFloorCount() || block == kIndoorBlockArea || !ValidBlock(block)) return false;
  // The fill block has to be uploaded as well, whichever block is asked for. With a block placed
  // at 600 and a group starting at 90 within it, the caller gets 690.
  if (first_indexes_[kIndoorBlockFill] < 0 || first_indexes_[block] < 0) return false;
  const IndoorFloorRecord& record = floors_[static_cast<size_t>(floor)];
  const std::vector<int32_t>* firsts = &record.fill_first;
  const std::vector<int32_t>* counts = &record.fill_count;
  if (block == kIndoorBlockSecond) {
    firsts = &record.second_first;
    counts = &record.second_count;
  } else if (block == kIndoorBlockLine) {
    firsts = &record.line_first;
    counts = &record.line_count;
  }
  if (firsts->empty() || counts->empty()) return false;
  *first = first_indexes_[block] + (*firsts)[0];
  *count = (*counts)[0];
  // A group without content answers false too, but by then both outputs have been written.
  return *count != 0;
}

bool IndoorFloorData::GetAreaRange(int32_t floor, int32_t* first, int32_t* count) const {
  if (floor < 0 || floor >= GetFloorCount()) return false;
  if (first_indexes_[kIndoorBlockFill] < 0 || first_indexes_[kIndoorBlockArea] < 0) return false;
  const IndoorFloorRecord& record = floors_[static_cast<size_t>(floor)];
  *first = first_indexes_[kIndoorBlockArea] + record.area_first;
  *count = record.area_count;
  return *count != 0;
}

bool IndoorFloorData::ApplyColorOverrides(const IndoorStyleSet* set) {
  auto clear = [](IndoorFloorDrawRecord& record) {
    const bool had = record.override_key != 0;
    record.override_key = 0;
    record.override_color = RgbaColor();
    return had;
  };
  return ApplyStyleSet(set, &style_version_, &draw_records_, clear, [set, &clear](IndoorFloorDrawRecord& record) {
    const auto found = set->colors.find(record.piece_id);
    // A piece the set no longer mentions loses its old override, and counts as changed if it had
    // one.
    if (found == set->colors.end()) return record.override_key != 0 && clear(record);
    // Differences within the epsilon are ignored, which spares a regroup and keeps the existing
    // key.
    if (SameColor(record.override_color, found->second)) return false;
    record.override_color = found->second;
    record.override_key = IndoorColorKey(found->second.r, found->second.g, found->second.b);
    return true;
  });
}

bool IndoorFloorData::ApplyShopStyles(const IndoorStyleSet* set, int32_t mode) {
  auto clear = [](IndoorFloorDrawRecord& record) {
    const bool had = record.shop.style_key != 0;
    record.shop = IndoorShopStyle();
    return had;
  };
  return ApplyStyleSet(set, &style_version_, &draw_records_, clear, [set, mode, &clear](IndoorFloorDrawRecord& record) {
    // By group, all pieces with the same group value receive the same style; otherwise each piece
    // is looked up by its own id.
    const int64_t key = mode == kIndoorStyleModeShopByGroup ? record.group_value : record.piece_id;
    const auto found = set->shop_styles.find(key);
    if (found == set->shop_styles.end()) return record.shop.style_key != 0 && clear(record);
    // Style keys alone are compared. New colours under an unchanged key are not taken over, so a
    // changed style needs a new key.
    if (record.shop.style_key == found->second.style_key) return false;
    record.shop = found->second;
    return true;
  });
}

bool IndoorFloorData::Regroup(const IndoorStyleRequest& request, const IndoorWriteBack& write_back) {
  bool changed = false;
  switch (request.mode) {
    case kIndoorStyleModeColor:
      changed = ApplyColorOverrides(request.set);
      break;
    case kIndoorStyleModeShopByPiece:
    case kIndoorStyleModeShopByGroup:
      changed = ApplyShopStyles(request.set, request.mode);
      break;
    default:
      return false;
  }
  // The first call has to build the records even if no style changed, since the getters find
  // nothing without them.
  if (!changed && !floors_.empty()) return false;
  Rebuild(request.mode);
  // Must follow Rebuild, which leaves the blocks in the order the floor records describe.
  WriteBack(write_back);
  return true;
}

void IndoorFloorData::Rebuild(int32_t mode) {
  // Every range vector below gets this many entries, and level 0 is the one filled.
  level_count_ = 1;
  // Group key -> draw record numbers (one level).
  std::map<int64_t, std::vector<size_t>> groups;
  // The map keeps groups in ascending key order and each group keeps draw record order, so equal
  // input gives the same floor numbering. In the shop modes, pieces without a style share key 0.
  for (size_t i = 0; i < draw_records_.size(); ++i) {
    const IndoorFloorDrawRecord& record = draw_records_[i];
    int64_t key = 0;
    if (mode == kIndoorStyleModeColor) {
      key = static_cast<int64_t>(record.override_key != 0 ? record.override_key : record.base_key);
    } else {
      key = static_cast<int64_t>(record.shop.style_key);
    }
    groups[key].push_back(i);
  }

  std::vector<uint16_t> copies[kIndoorBlockCount];
  // All blocks are copied before the first move, because packing a group overwrites indexes that
  // later groups still have to read.
  for (int32_t b = 0; b < kIndoorBlockCount; ++b) copies[b] = CopyIndexes(blocks_[b].Get());

  floors_.assign(groups.size(), IndoorFloorRecord());
  // Running write positions, in indexes, carried across groups so that each group starts where the
  // one before ended. Take records with style keys 7, 0, 7 and 2, 1, 3 fill triangles: group 0
  // gets first 0 and count 1; group 7 gets first 3 and count 5, its two pieces starting at 3 and
  // 9.
  uint32_t fill_at = 0;
  uint32_t second_at = 0;
  uint32_t line_at = 0;
  uint32_t area_at = 0;
  size_t t = 0;
  for (const auto& group : groups) {
    IndoorFloorRecord& floor = floors_[t++];
    const size_t levels = static_cast<size_t>(level_count_);
    floor.fill_first.assign(levels, 0);
    floor.fill_count.assign(levels, 0);
    floor.second_first.assign(levels, 0);
    floor.second_count.assign(levels, 0);
    floor.line_first.assign(levels, 0);
    floor.line_count.assign(levels, 0);
    // Group starts are noted before any of the group's records move, while the positions still
    // point at its beginning.
    floor.area_first = static_cast<int32_t>(area_at);
    floor.fill_first[0] = static_cast<int32_t>(fill_at);
    floor.second_first[0] = static_cast<int32_t>(second_at);
    floor.line_first[0] = static_cast<int32_t>(line_at);
    int32_t fill_sum = 0;
    int32_t second_sum = 0;
    int32_t line_sum = 0;
    int32_t area_sum = 0;
    bool first_record = true;
    for (size_t index : group.second) {
      IndoorFloorDrawRecord& record = draw_records_[index];
      // Records of a shop group share one style key, so the first one supplies the colours for
      // all. In colour mode, and for key 0, the entries keep their default values.
      if (first_record && mode != kIndoorStyleModeColor && record.shop.style_key != 0) {
        for (int32_t c = 0; c < kIndoorColorEntries; ++c) floor.colors[c] = record.shop.colors[c].ToRgba();
      }
      first_record = false;
      // Records count triangles or segments while the blocks count indexes. A count of zero or
      // below becomes 0, which makes MoveRange leave the record alone.
      const auto count_of = [](int32_t n, uint32_t per) { return n > 0 ? static_cast<uint32_t>(n) * per : 0u; };
      // The record's first index is updated along with the move, as the next Rebuild reads its
      // source range from it.
      record.fill_first = MoveRange(copies[kIndoorBlockFill], blocks_[kIndoorBlockFill].Get(), record.fill_first,
                                    count_of(record.fill_count, kIndexesPerTriangle), &fill_at);
      record.second_first =
          MoveRange(copies[kIndoorBlockSecond], blocks_[kIndoorBlockSecond].Get(), record.second_first,
                    count_of(record.second_count, kIndexesPerTriangle), &second_at);
      record.line_first = MoveRange(copies[kIndoorBlockLine], blocks_[kIndoorBlockLine].Get(), record.line_first,
                                    count_of(record.line_count, kIndexesPerSegment), &line_at);
      record.area_first = MoveRange(copies[kIndoorBlockArea], blocks_[kIndoorBlockArea].Get(), record.area_first,
                                    count_of(record.area_count, kIndexesPerTriangle), &area_at);
      fill_sum += record.fill_count;
      second_sum += record.second_count;
      line_sum += record.line_count;
      area_sum += record.area_count;
    }
    floor.fill_count[0] = fill_sum;
    floor.second_count[0] = second_sum;
    floor.line_count[0] = line_sum;
    floor.area_count += area_sum;
  }
}

void IndoorFloorData::WriteBack(const IndoorWriteBack& write_back) const {
  // Before the upload there is nothing to overwrite: the reordered CPU blocks simply remain for
  // later.
  if (write_back.buffer_set == nullptr || first_indexes_[kIndoorBlockFill] < 0) return;
  const int32_t order[] = {kIndoorBlockFill, kIndoorBlockLine, kIndoorBlockArea, kIndoorBlockSecond};
  for (int32_t block : order) {
    const RenderBatchIndexData* data = blocks_[block].Get();
    if (first_indexes_[block] < 0 || data == nullptr || !data->data || data->index_count == 0) continue;
    // Offset and length are in bytes: first index 600 with 2-byte indexes gives 1200.
    const uint64_t offset = uint64_t{static_cast<uint32_t>(first_indexes_[block])} * data->index_size;
    const uint64_t length = uint64_t{data->index_count} * data->index_size;
    // The size test comes first so that a value cut to 32 bits is never passed on. A block that
    // fails is logged and the loop goes on with the others.
    if (offset + length > UINT32_MAX ||
        !write_back.buffer_set->AppendIndexData(static_cast<uint32_t>(offset), data->data.get(),
                                                static_cast<uint32_t>(length), write_back.immediate)) {
      platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "indoor floor data: block %d not written back",
                         block);
    }
  }
}

}  // namespace maco
