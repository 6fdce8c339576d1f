/*
 * Keeps the key tables as plain rows and answers look-ups and rewrites from them. The type, member
 * and alias rows are expanded once into hash maps and only read afterwards, while the raise rows
 * are scanned on each call. ResolveAlias, GroupIndex and LaneRaiseHeight do not call one another,
 * so the caller decides whether a key is looked up before or after its alias is resolved, and the
 * answers can differ. The two normalisers keep no state and rewrite the area or curb line they are
 * given in place.
 */
#include "map_lane/render/lane_style_keys.h"

#include <math.h>

#include <initializer_list>
#include <utility>

#include "map_lane/render/lane_tool_values.h"

namespace lane {

namespace {

// Both ends belong to the range, so {9, 9} is the single sub key 9.
struct Range {
  uint32_t first, last;
};

struct MemberRow {
  int32_t group;
  Range mains;
  std::initializer_list<Range> subs;
};

struct TypeRow {
  std::initializer_list<uint32_t> types;
  int32_t group;
};

struct AliasRow {
  std::initializer_list<std::pair<uint32_t, uint32_t>> keys;
  std::pair<uint32_t, uint32_t> replacement;
};

constexpr uint32_t kBase = kLaneMainKeyBase;
constexpr uint32_t kBaseAlias = kLaneMainKeyBaseAlias;
constexpr uint32_t kEdge = kLaneMainKeyEdge;
constexpr uint32_t kEdgeAlias = kLaneMainKeyEdgeAlias;
constexpr uint32_t kObject = kLaneMainKeyObject;

const TypeRow kTypeGroups[] = {
    {{33, 34, 35, 36, 37}, 7},
    {{2}, 5},
    {{9, 11}, 1},
    {{24, 25, 26, 27, 28}, 6},
    {{30, 31, 32}, 3},
    {{40, 41, 42, 43}, 8},
    {{6}, 2},
    {{7}, 12},
    {{18}, 13},
};

// In table order: the member indexes follow it.
const MemberRow kMembers[] = {
    {7, {kBase, kBaseAlias}, {{47, 49}}},
    {7, {kObject, kObject}, {{9, 9}, {29, 29}}},
    {5, {kBase, kBaseAlias}, {{1, 1}, {26, 28}}},
    {5, {kObject, kObject}, {{1, 1}}},
    {1, {kBase, kBaseAlias}, {{3, 19}, {14, 15}, {43, 45}, {78, 81}}},
    {1, {kEdge, kEdgeAlias}, {{151, 151}}},
    {1, {kObject, kObject}, {{3, 6}, {18, 20}, {22, 25}}},
    {6, {kBase, kBaseAlias}, {{20, 23}}},
    {3, {kBase, kBaseAlias}, {{25, 25}, {32, 33}}},
    {3, {kObject, kObject}, {{16, 16}}},
    {8, {kBase, kBaseAlias}, {{35, 38}}},
    {11, {kEdge, kEdgeAlias}, {{170, 172}}},
    {2, {kEdge, kEdgeAlias}, {{4, 22}}},
    {13, {kEdge, kEdgeAlias}, {{1, 1}}},
    {13, {kObject, kObject}, {{2, 2}}},
    {12, {kEdge, kEdgeAlias}, {{27, 28}}},
    {12, {kObject, kObject}, {{21, 21}}},
};

const AliasRow kAliases[] = {
    {{{kBase, 220}, {kBase, 221}, {kObject, 220}, {kObject, 221}, {kObject, 27}}, {kBase, 22}},
    {{{kBase, 32}, {kObject, 16}, {kObject, 26}}, {kBase, 32}},
    {{{kObject, 30}, {kObject, 31}}, {kBase, 33}},
};

struct RaiseRow {
  bool base, edge, object;  // which main keys (71012/13, 71014/15, 71017)
  std::initializer_list<Range> subs;
  float height;
  bool lowered;  // 0 under the builder's first switch
};

const RaiseRow kRaises[] = {
    {true, false, false, {{16, 17}}, 0.09f, false},
    {true, false, false, {{33, 33}}, 0.8f, false},
    {true, false, false, {{32, 32}}, 0.6f, true},
    {false, true, false, {{2, 2}}, 0.05f, false},
    {false, true, false, {{3, 3}, {149, 154}}, 0.08f, false},
    {false, true, false, {{25, 25}}, 0.3f, false},
    {false, true, false, {{28, 28}, {1002, 1002}}, 0.1f, false},
    {false, true, false, {{93, 93}}, 0.8f, false},
    {false, true, false, {{1001, 1001}}, 0.2f, false},
    {false, false, true, {{3, 6}, {8, 9}, {14, 14}, {17, 20}, {22, 25}}, 0.09f, false},
    {false, false, true, {{10, 10}, {12, 12}}, 0.05f, false},
    {false, false, true, {{16, 16}, {26, 26}}, 0.35f, true},
    {false, false, true, {{30, 31}}, 0.8f, false},
};

// The tolerance of "all u (or v) are about c".
constexpr float kUvTolerance = 0.001f;
constexpr float kUvBorder = 0.1f;

// Compares as many points as both the geometry and the uv list have. With no points to compare the
// answer is true, even when the uv list is null; a null list with a count above 0 gives false. For
// c = 0.1 the values from about 0.099 to 0.101 pass.
bool allNear(const veld::lnds::LaneRoadArea& area, bool second, float c) {
  const uint32_t n = area.geometry.pointsCnt < area.uvCount ? area.geometry.pointsCnt : area.uvCount;
  if (area.uvs == nullptr) return n == 0;
  for (uint32_t i = 0; i < n; ++i) {
    const float v = second ? area.uvs[i].second : area.uvs[i].first;
    if (fabsf(v - c) > kUvTolerance) return false;
  }
  return true;
}

}  // namespace

LRStyleGroupTable::LRStyleGroupTable() {
  for (const TypeRow& row : kTypeGroups) {
    for (uint32_t type : row.types) groupOfType_[type] = row.group;
  }
  // The counters live across rows, so a later row of a group goes on where the earlier one
  // stopped. In group 7, (71012, 47-49) get 0-2, (71013, 47-49) get 3-5, then (71017, 9) gets 6
  // and (71017, 29) gets 7. Reordering rows therefore renumbers members.
  std::unordered_map<int32_t, int32_t> counters;
  for (const MemberRow& row : kMembers) {
    int32_t& counter = counters[row.group];
    auto& map = members_[row.group];
    for (uint32_t main = row.mains.first; main <= row.mains.last; ++main) {
      for (const Range& subs : row.subs) {
        // A repeated key keeps its first index, but the counter still moves on. In group 1, sub
        // keys 3-19 of 71012 take 0-16, the repeated 14 and 15 use up 17 and 18, and 43 gets 19.
        for (uint32_t sub = subs.first; sub <= subs.last; ++sub) map.emplace(keyOf(main, sub), counter++);
      }
    }
  }
  for (const AliasRow& row : kAliases) {
    for (const auto& key : row.keys)
      aliases_[keyOf(key.first, key.second)] = keyOf(row.replacement.first, row.replacement.second);
  }
}

const LRStyleGroupTable& LRStyleGroupTable::Instance() {
  // C++ constructs a local static once even when several threads arrive together, and the table is
  // const from then on.
  static const LRStyleGroupTable table;
  return table;
}

void LRStyleGroupTable::ResolveAlias(uint32_t& mainkey, uint32_t& subkey) const {
  if (mainkey == kEdgeAlias) mainkey = kEdge;
  // One look-up only: a replacement is not looked up again. (71017, 27) becomes (71012, 22), while
  // 71013 is not folded to 71012 and so finds no alias.
  const auto it = aliases_.find(keyOf(mainkey, subkey));
  if (it == aliases_.end()) return;
  mainkey = static_cast<uint32_t>(it->second >> 32);
  subkey = static_cast<uint32_t>(it->second);
}

bool LRStyleGroupTable::HasGroup(uint32_t elementType) const { return groupOfType_.count(elementType) != 0; }

// The key is searched only in the group of the element type. Type 2 belongs to group 5, so (71012,
// 47) gives -1 there although group 7 has that key.
int32_t LRStyleGroupTable::GroupIndex(uint32_t mainkey, uint32_t subkey, uint32_t elementType) const {
  const auto group = groupOfType_.find(elementType);
  if (group == groupOfType_.end()) return kLaneStyleGroupNone;
  const auto members = members_.find(group->second);
  if (members == members_.end()) return kLaneStyleGroupNone;
  const auto member = members->second.find(keyOf(mainkey, subkey));
  return member != members->second.end() ? member->second : kLaneStyleGroupNone;
}

// The first matching row wins and a key without a row stays at 0. Resolve order matters here:
// (71017, 16) is raised by 0.35, but its alias (71012, 32) by 0.6.
float LaneRaiseHeight(uint32_t mainkey, uint32_t subkey, bool firstSwitch) {
  const bool base = mainkey == kBase || mainkey == kBaseAlias;
  const bool edge = mainkey == kEdge || mainkey == kEdgeAlias;
  const bool object = mainkey == kObject;
  for (const RaiseRow& row : kRaises) {
    if (!((row.base && base) || (row.edge && edge) || (row.object && object))) continue;
    for (const Range& r : row.subs) {
      if (subkey >= r.first && subkey <= r.last) return row.lowered && firstSwitch ? 0.0f : row.height;
    }
  }
  return 0.0f;
}

// One rewrite per call, and the result is not tested again: 222 becomes 218 and stays so even if
// its uvs would turn a 218 into 0. A second call on the same area could therefore change it
// further.
void NormalizeAreaKey(veld::lnds::LaneRoadArea& area) {
  constexpr uint8_t kKindFlat = 1, kKindEdge = 2, kKindEdgeB = 24;
  const bool edgeKind = area.kind == kKindEdge || area.kind == kKindEdgeB;
  if (area.mainkey == kEdge || area.mainkey == kEdgeAlias) {
    switch (area.subkey) {
      case 2:
        // The flat kind is judged by the first uv coordinate, the edge kinds by the second.
        if ((area.kind == kKindFlat && allNear(area, false, kUvBorder)) ||
            (edgeKind && allNear(area, true, kUvBorder))) {
          area.subkey = 0;
        }
        break;
      case 218:
        if (allNear(area, true, kUvBorder)) area.subkey = 0;
        break;
      case 219:
        if (edgeKind) area.subkey = 2;
        break;
      case 221:
        area.subkey = 2;
        break;
      case 222:
        area.subkey = 218;
        break;
      default:
        break;
    }
  } else if (area.mainkey == kObject) {
    if (area.subkey == 42) {
      area.subkey = 1;
    } else if (area.subkey == 1 && allNear(area, true, kUvBorder)) {
      area.subkey = 0;
    }
  }
}

void NormalizeCurbLine(veld::lnds::LaneCurbLine& curb) {
  // Both arrays are written through their pointers below, so each needs at least one entry.
  if (curb.codeCount == 0 || curb.codes == nullptr || curb.valueCount == 0 || curb.values == nullptr) return;
  uint8_t& c0 = curb.codes[0];
  const bool hasC1 = curb.codeCount >= 2;
  const uint8_t c1 = hasC1 ? curb.codes[1] : 0;
  const bool c1Lane = hasC1 && (c1 == 22 || c1 == 23);
  constexpr uint8_t kKindNine = 9, kKindFour = 4, kKindTwenty = 20;
  if (curb.values[0] == kBase) {
    if (c0 == 6 && curb.kind == kKindTwenty) c0 = 0;
    return;
  }
  if (curb.values[0] != kObject) return;
  switch (c0) {
    // The branch for the base main key has already been passed, so the new code 6 stays 6 even for
    // kind 20.
    case 230:
      curb.values[0] = kBase;
      c0 = 6;
      break;
    case 229:
      c0 = 24;
      break;
    case 228:
      if (curb.kind == kKindNine) {
        c0 = 24;
      } else if (curb.kind == kKindFour) {
        // A second code of 22 or 23 wins over 5: for kind 4, codes {228, 22} become {22, 22}.
        c0 = 5;
        if (c1Lane) c0 = c1;
      }
      break;
    case 5:
      if (curb.kind == kKindNine) {
        c0 = 24;
      } else if (curb.kind == kKindTwenty) {
        c0 = 0;
      } else if (c1Lane) {
        c0 = c1;
      }
      break;
    default:
      break;
  }
}

}  // namespace lane
