/*
 * Decodes a building chapter's byte block into footprint shapes and buildings in world units, and
 * passes each styled building to the context's emit callback. Parse runs ReadShape before
 * ReadFeature, because buildings refer to shapes by index and ParseBuilding checks those indexes
 * against the shapes already read. All the steps share one reader, so each must leave it exactly
 * at the start of the next record, even for content that is dropped. In grouping mode the
 * buildings wait in a map by style sign until EmitGroups can compare them.
 */
#include "map_base/buildings/chapter/building_chapter_parser.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <utility>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/buildings/building_scene_constants.h"
#include "qtk/geo_converter.h"
#include "qtk/grid_key.h"
#include "qtk/host_hooks.h"

namespace maco {

namespace {

constexpr int32_t kChapterZoom20 = 20;
constexpr int32_t kDeltaWidthBits = 5;
constexpr int32_t kFlagBits = 1;
constexpr uint32_t kBitsPerByte = 8;
constexpr size_t kLogLineSize = 256;

// Turns a stored scale into a factor, with zero standing for "unscaled": raw 5000 gives 0.5, raw 0
// gives 1. Even raw 1 gives 0.0001, which is above the zero limit and stays as it is.
float PartScale(uint32_t raw) {
  const double scale = raw * kChapterScaleUnit;
  return fabs(scale) <= kChapterScaleZero ? 1.0f : static_cast<float>(scale);
}

}  // namespace

// The context keeps the attributes as a bare pointer, so the caller's map must stay alive until
// parsing ends.
BuildingChapterParser::BuildingChapterParser(BuildingChapterContext context) : context_(std::move(context)) {}

// The message is formatted once and then passed on as an argument of "%s", so a percent sign in it
// is not read as a format again. The host's sink is optional.
void BuildingChapterParser::LogError(int line, const char* format, ...) {
  char text[kLogLineSize];
  va_list args;
  va_start(args, format);
  FormatLogText(text, sizeof text, format, args);
  va_end(args);
  AreaEffectLog(kChapterLogLevelError, kBuildingSceneLogTag, "BuildingChapterParser", line, "%s", text);
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kAreaLogModule, kBuildingSceneLogTag, "BuildingChapterParser", line, 0,
              static_cast<int>(kChapterLogLevelError), "%s", text);
  }
}

float BuildingChapterParser::Cap(float height) {
  if (height < kChapterCapHeight1 * kBuildingMetreScale) return kChapterCaps[0];
  if (height < kChapterCapHeight2 * kBuildingMetreScale) return kChapterCaps[1];
  return kChapterCaps[2];
}

// Interpolates linearly between the tile's edges in degrees, then projects to pixels. At
// resolution 10 the extent is 1024: x = 512 falls midway between west and east, and x = 1023 is
// moved to 1024, exactly on the east edge.
bool BuildingChapterParser::ConvertPoint(double x, double y, int32_t* wx, int32_t* wy) const {
  const double extent = static_cast<double>(uint64_t{1} << resolution_);
  // The last grid value lies on the far edge.
  if (x == extent - 1) x = extent;
  if (y == extent - 1) y = extent;
  const double lon = context_.west + x * (context_.east - context_.west) / extent;
  const double lat = context_.south + y * (context_.north - context_.south) / extent;
  double px = 0.0, py = 0.0;
  veld::LonLatToPixel(kChapterZoom20, lon, lat, px, py);
  // Deltas and offsets of the block can carry a point any distance off the
  // tile. Only points whose truncated world position lies in the world
  // (0..2^28 on both axes) convert, so that the positions and their
  // differences stay in range; NaN fails the test too.
  const double end = veld::kWorldSizeP20 + 1.0;
  // The test has to come before the casts, since converting a double that does not fit int32_t is
  // undefined in C++.
  if (!(px >= 0.0 && px < end && py >= 0.0 && py < end)) return false;
  *wx = static_cast<int32_t>(px);
  *wy = static_cast<int32_t>(py);
  return true;
}

// Clears the results of an earlier call first, so one parser can read several blocks in turn.
bool BuildingChapterParser::Parse(const uint8_t* data, uint32_t size) {
  shapes_.clear();
  first_points_.clear();
  deferred_.clear();
  reader_.Attach(data, size);
  bool ok = ReadShape() && ReadFeature();
  // EmitGroups stands on the left of the && so that it runs even after a read error; buildings
  // deferred before the error are still emitted.
  if (context_.group_by_sign && !context_.keep_edge_bytes) ok = EmitGroups() && ok;
  return ok;
}

bool BuildingChapterParser::ReadShape() {
  uint8_t resolution = 0;
  if (!reader_.ReadByte(&resolution) || resolution == 0 || resolution > kChapterMaxResolution) {
    LogError(__LINE__, "[this=%p]ReadShape resolution error.", static_cast<void*>(this));
    return false;
  }
  resolution_ = resolution;
  uint32_t count = 0;
  // Every shape takes at least four bytes.
  if (!reader_.ReadVarUInt(&count) || count < 1 || count > reader_.GetRemaining() / 4) {
    LogError(__LINE__, "[this=%p]ReadShape shapeCnt error.", static_cast<void*>(this));
    return false;
  }
  // Both lists get their full size at once and are filled by index. After an error the remaining
  // entries keep their defaults.
  shapes_.resize(count);
  first_points_.resize(count);
  for (uint32_t s = 0; s < count; ++s) {
    uint32_t sections = 0;
    if (!reader_.ReadVarUInt(&sections)) {
      LogError(__LINE__, "[this=%p]ReadShape read section count error", static_cast<void*>(this));
      return false;
    }
    if (sections != 1) return false;
    const int32_t section = 0;
    uint32_t vertices = 0;
    const bool read = reader_.ReadVarUInt(&vertices);
    // Each vertex after the first takes at least one bit.
    const uint64_t most = uint64_t{reader_.GetRemaining()} * kBitsPerByte + 1;
    // The limit also bounds the reserve calls below: with 10 bytes left at most 81 vertices pass.
    // It is computed in 64 bits because bytes times eight can exceed 32 bits.
    if (!read || vertices <= 2 || vertices > most) {
      LogError(__LINE__, "[this=%p]vector_model ReadShape verCnt:%d, nShape:%d, section:%d", static_cast<void*>(this),
               static_cast<int32_t>(vertices), static_cast<int32_t>(s), section);
      return false;
    }
    uint32_t x = 0, y = 0, vertex_flag = 0, shape_flag = 0, width = 0;
    if (!reader_.BeginBits() || !reader_.ReadBits(resolution_, &x) || !reader_.ReadBits(resolution_, &y) ||
        !reader_.ReadBits(kFlagBits, &vertex_flag) || !reader_.ReadBits(kFlagBits, &shape_flag) ||
        !reader_.ReadBits(kDeltaWidthBits, &width)) {
      reader_.EndBits();
      LogError(__LINE__, "[this=%p]vector_model read section%d first point error.", static_cast<void*>(this), section);
      return false;
    }
    // Closing the section moves on to a whole byte: at resolution 10 the first point's 27 bits
    // take 4 bytes, and the deltas begin at the fifth.
    reader_.EndBits();
    BuildingChapterShape& shape = shapes_[s];
    shape.shape_flag = static_cast<int32_t>(shape_flag);
    shape.vertex_flags.reserve(vertices);
    shape.points.reserve(vertices);
    shape.vertex_flags.push_back(static_cast<int32_t>(vertex_flag));
    int32_t wx0 = 0, wy0 = 0;
    if (!ConvertPoint(x, y, &wx0, &wy0)) {
      LogError(__LINE__, "[this=%p]vector_model section%d first point outside the world.", static_cast<void*>(this),
               section);
      return false;
    }
    // Positions are nested: tile origin plus shape origin plus point gives the world position, so
    // the points themselves are offsets from vertex 0.
    shape.origin_x = wx0 - static_cast<int32_t>(context_.origin_x);
    shape.origin_y = wy0 - static_cast<int32_t>(context_.origin_y);
    shape.points.emplace_back(0, 0);
    // The grid values are kept unconverted, because ParseBuilding adds part offsets to them in
    // grid units.
    first_points_[s] = {static_cast<double>(x), static_cast<double>(y)};

    // A zero width carries no deltas: every vertex repeats the first.
    double rx = x, ry = y;
    if (!reader_.BeginBits()) return false;
    for (uint32_t v = 1; v < vertices; ++v) {
      int32_t dx = 0, dy = 0;
      uint32_t flag = 0;
      if (width > 0 && (!reader_.ReadSignedBits(static_cast<int32_t>(width), &dx) ||
                        !reader_.ReadSignedBits(static_cast<int32_t>(width), &dy))) {
        reader_.EndBits();
        return false;
      }
      if (!reader_.ReadBits(kFlagBits, &flag)) {
        reader_.EndBits();
        return false;
      }
      // Each delta is relative to the vertex before it. The running sum is converted rather than
      // the single delta, so the truncation in ConvertPoint does not add up along the ring.
      rx += dx;
      ry += dy;
      int32_t wx = 0, wy = 0;
      if (!ConvertPoint(rx, ry, &wx, &wy)) {
        reader_.EndBits();
        LogError(__LINE__, "[this=%p]vector_model shape%d vertex%d outside the world.", static_cast<void*>(this),
                 static_cast<int32_t>(s), static_cast<int32_t>(v));
        return false;
      }
      shape.points.emplace_back(wx - wx0, wy - wy0);
      shape.vertex_flags.push_back(static_cast<int32_t>(flag));
    }
    reader_.EndBits();
    // One bit per vertex, rounded up to whole bytes: 9 vertices take 2 bytes.
    const uint32_t edge_bytes = (vertices + kBitsPerByte - 1) / kBitsPerByte;
    if (edge_bytes > reader_.GetRemaining()) return false;
    if (context_.keep_edge_bytes) {
      const uint8_t* at = reader_.GetData() + reader_.GetPosition();
      shape.edge_bytes.assign(at, at + edge_bytes);
    }
    // The bytes are passed over whether or not they were copied; otherwise the next shape would be
    // read from the wrong place.
    reader_.Skip(edge_bytes);
  }
  return true;
}

bool BuildingChapterParser::ReadFeature() {
  uint32_t classes = 0;
  if (!reader_.ReadVarUInt(&classes) || classes == 0 || classes > reader_.GetRemaining()) {
    LogError(__LINE__, "[this=%p]ReadFeature numStyleFeatureClass error.", static_cast<void*>(this));
    return false;
  }
  // The index runs on across classes and also counts buildings without a style, since attributes
  // and styles are looked up by it. After a class of 3 buildings, the next class starts at index
  // 3.
  int32_t feature = 0;
  for (uint32_t c = 0; c < classes; ++c) {
    uint32_t category = 0;
    if (!reader_.ReadUInt32(&category)) {
      LogError(__LINE__, "[this=%p]ReadFeature catrgory error.", static_cast<void*>(this));
      return false;
    }
    uint32_t buildings = 0;
    // A building takes at least 11 bytes.
    if (!reader_.ReadVarUInt(&buildings) || buildings > reader_.GetRemaining() / 11) return false;
    for (uint32_t b = 0; b < buildings; ++b) {
      if (!ParseBuilding(feature++, category)) return false;
    }
  }
  return true;
}

// Reads the same head as ParseBuilding, then jumps over all part blocks at once. The sum is 64
// bits wide, so 65,535 lengths of 32 bits each cannot wrap it and slip past the check.
bool BuildingChapterParser::SkipBuilding() {
  uint64_t id = 0;
  uint32_t shape = 0, height = 0;
  uint16_t parts = 0;
  if (!reader_.ReadUInt64(&id) || !reader_.ReadVarUInt(&shape) || !reader_.ReadVarUInt(&height) ||
      !reader_.ReadUInt16(&parts)) {
    return false;
  }
  uint64_t total = 0;
  for (uint16_t p = 0; p < parts; ++p) {
    uint32_t length = 0;
    if (!reader_.ReadVarUInt(&length)) return false;
    total += length;
  }
  if (total > reader_.GetRemaining()) return false;
  return reader_.Skip(static_cast<uint32_t>(total));
}

bool BuildingChapterParser::ParseBuilding(int32_t feature_index, uint32_t category) {
  const BuildingFeatureAttrs* attrs = nullptr;
  if (context_.attrs != nullptr) {
    auto found = context_.attrs->find(feature_index);
    if (found != context_.attrs->end()) attrs = &found->second;
  }
  std::optional<BuildingChapterStyle> style;
  if (context_.style) style = context_.style(feature_index, category, attrs);
  // The style is settled before any byte of the building is read, because SkipBuilding expects the
  // reader to stand at the building's id.
  if (!style.has_value()) return SkipBuilding();

  const bool lego = context_.theme == kChapterLegoTheme;
  BuildingChapterBuilding building;
  building.style = *style;
  // A height parameter of zero or less gives a factor of 1 instead of a division by zero; a
  // parameter of 2 gives 0.5.
  building.height_factor = context_.height_param > 0.0f ? 1.0f / context_.height_param : 1.0f;
  building.height_scale = static_cast<float>(style->height_factor * kBuildingMetreScale);
  building.tile_keys.insert(context_.grid_key);
  const int32_t level = context_.level;
  const int32_t x0 = static_cast<int32_t>(context_.grid_key & qtk::kGridKeyXMask);
  const int32_t y0 = static_cast<int32_t>((context_.grid_key >> qtk::kGridKeyYShift) & qtk::kGridKeyYMask);
  // Levels outside 0..30 fall back to one column, which avoids an invalid shift and a modulo by
  // zero.
  const int32_t columns = level >= 0 && level < 31 ? (1 << level) : 1;
  auto add_neighbours = [&](const std::vector<std::pair<int8_t, int8_t>>& list) {
    for (const auto& [dx, dy] : list) {
      // In C++ the remainder of a negative number is negative, hence the second step: at level 3,
      // x0 = 0 with dx = -1 gives -1, then 7, the last column.
      const int32_t x = ((x0 + dx) % columns + columns) % columns;
      building.tile_keys.insert(qtk::MakeGridKey(level, x, y0 + dy));
    }
  };
  if (attrs != nullptr) {
    add_neighbours(attrs->neighbours);
    building.linked_value = attrs->linked_value;
    add_neighbours(attrs->linked_neighbours);
  }

  if (!reader_.ReadUInt64(&building.id)) return true;
  uint32_t shape_index = 0, metres = 0;
  uint16_t part_count = 0;
  if (!reader_.ReadVarUInt(&shape_index) || !reader_.ReadVarUInt(&metres) || !reader_.ReadUInt16(&part_count)) {
    return false;
  }
  if (shape_index >= shapes_.size()) return false;
  BuildingChapterPart base;
  base.shape_index = static_cast<int32_t>(shape_index);
  base.height = static_cast<float>(metres * kBuildingMetreScale);
  base.style_value = style->style_value;
  base.cap = Cap(base.height);

  if (part_count > 0) {
    // Every length takes at least one byte, so this check keeps the allocation below within the
    // size of the data. The lengths come first as a list, ahead of all the blocks.
    if (part_count > reader_.GetRemaining()) return false;
    std::vector<uint32_t> lengths(part_count);
    for (uint32_t& length : lengths) {
      if (!reader_.ReadVarUInt(&length)) return false;
    }
    for (uint32_t length : lengths) {
      const int32_t start = reader_.GetPosition();
      uint8_t kind = 0;
      if (!reader_.ReadByte(&kind)) return false;
      if (kind == kChapterPartKind) {
        uint32_t part_shape = 0, scale1 = 0, scale2 = 0, ox = 0, oy = 0, bottom = 0, height = 0;
        uint16_t value = 0;
        uint8_t flags = 0;
        if (!reader_.ReadVarUInt(&part_shape) || !reader_.ReadVarUInt(&scale1) || !reader_.ReadVarUInt(&scale2) ||
            !reader_.ReadVarUInt(&ox) || !reader_.ReadVarUInt(&oy) || !reader_.ReadUInt16(&value) ||
            !reader_.ReadVarUInt(&bottom) || !reader_.ReadVarUInt(&height) || !reader_.ReadByte(&flags)) {
          return false;
        }
        // Checked before the index is used on first_points_ and shapes_ below; both lists have the
        // same size.
        if (part_shape >= shapes_.size()) return false;
        BuildingChapterPart part;
        part.shape_index = static_cast<int32_t>(part_shape);
        part.scale1 = PartScale(scale1);
        part.scale2 = PartScale(scale2);
        part.value = static_cast<float>(value);
        part.bottom = static_cast<float>(bottom * kBuildingMetreScale);
        part.height = static_cast<float>(height * kBuildingMetreScale);
        part.style_value = style->style_value;
        part.top = style->style_value != 0 ? (flags & kChapterFlagTop) : 0;
        // The offset is in grid units and is turned into world units by converting the moved first
        // vertex and subtracting where the shape already lies. On a tile 2048 units wide at
        // resolution 10, an offset of 5 becomes about 10 units.
        if (ox != 0 || oy != 0) {
          const auto& first = first_points_[part_shape];
          int32_t wx = 0, wy = 0;
          if (!ConvertPoint(first.first + ox, first.second + oy, &wx, &wy)) {
            LogError(__LINE__, "[this=%p]ParseBuilding part offset outside the world.", static_cast<void*>(this));
            return false;
          }
          const BuildingChapterShape& s = shapes_[part_shape];
          part.offset_x = wx - static_cast<int32_t>(context_.origin_x) - s.origin_x;
          part.offset_y = wy - static_cast<int32_t>(context_.origin_y) - s.origin_y;
        }
        // A block with neither select bit adds no part of its own; it can only pass its top bit on
        // to the base part.
        if ((flags & (kChapterFlagSelect2 | kChapterFlagSelect3)) == 0) {
          if (part.top != 0) base.top = 1;
        } else {
          // The theme decides which bit counts: flags 0x9 keep a part under the lego theme, while
          // 0x4 keeps one only outside it and with the style's part switch on.
          bool keep = false;
          if (lego) {
            keep = (flags & kChapterFlagSelect3) != 0;
          } else if (style->part_switch) {
            keep = (flags & kChapterFlagSelect2) != 0;
          }
          if (keep) {
            part.selection = 1;
            part.cap = Cap(part.height);
            building.parts.push_back(part);
            // The cap counts only for a part with its top bit: a 10 m part with top adds about
            // 66.98 + 4 = 70.98 units.
            building.total_height += part.height + (part.top != 0 ? part.cap : 0.0f);
          }
        }
      }
      // The fields are read straight from the stream, so the block's length is compared
      // afterwards. An empty block fails here, as its kind byte was already consumed.
      const uint32_t consumed = static_cast<uint32_t>(reader_.GetPosition() - start);
      if (consumed > length) {
        LogError(__LINE__, "[this=%p]ReadShape read byte over datablock length, blockLen:%d readLen:%d",
                 static_cast<void*>(this), static_cast<int32_t>(length), static_cast<int32_t>(consumed));
        return false;
      }
      // Skips the rest of the block, including nearly all of a block of another kind: with length
      // 20 and 14 bytes read, 6 are skipped.
      if (consumed < length && !reader_.Skip(length - consumed)) return false;
    }
  }
  // The base part goes in last, so the front of the list is the first kept part, or the base
  // itself when none was kept. EmitGroups tests that front part.
  building.parts.push_back(base);
  building.total_height += base.height;

  // Must stay the same condition as in Parse, or deferred buildings would never be emitted.
  if (context_.group_by_sign && !context_.keep_edge_bytes) {
    deferred_[style->sign].push_back(std::move(building));
    return true;
  }
  return context_.emit ? context_.emit(building) : true;
}

// Needs two passes, as the flag depends on the whole group: with one marked building out of three
// all three are flagged, while with none or all marked no building is. Groups go out in ascending
// order of sign, and buildings within a group in reading order.
bool BuildingChapterParser::EmitGroups() {
  bool ok = true;
  for (auto& [sign, list] : deferred_) {
    bool any = false;
    bool all = true;
    for (const BuildingChapterBuilding& b : list) {
      const bool marked = !b.parts.empty() && b.parts.front().top != 0 && b.parts.front().style_value == 2;
      any = any || marked;
      all = all && marked;
    }
    for (BuildingChapterBuilding& b : list) {
      b.group_flag = any && !all;
      // The callback is called before ok is tested, so one refusal makes the result false but the
      // remaining buildings are still emitted.
      if (context_.emit) ok = context_.emit(b) && ok;
    }
    list.clear();
  }
  deferred_.clear();
  return ok;
}

}  // namespace maco
