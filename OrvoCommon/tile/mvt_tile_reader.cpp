/*
 * Decodes the bytes of a vector tile into layers of features and projects their points from tile
 * units to world units. DecodeVectorTile walks the tile's fields and hands each layer to
 * ReadLayer, which builds the key and value tables first and then sends each feature through
 * ReadFeature and SplitGeometry, so that one encoded feature can become several parts. Points
 * leave the decoder in tile units; one of the two projection functions then has to be called with
 * the tile's coordinate, and the inWorld flag keeps a feature from being projected twice. Readers
 * are passed by value, so a nested read leaves the caller's position alone.
 */
#include "OrvoCommon/tile/mvt_tile_reader.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "OrvoCommon/core/gl_wire_reader.h"
#include "OrvoCommon/tile/gl_tile_coord.h"

namespace {

using orvo_common::kWireBytes;
using orvo_common::kWireFixed32;
using orvo_common::kWireFixed64;
using orvo_common::kWireVarint;
using orvo_common::WireReader;

// Field numbers of the format.
constexpr uint32_t kTileLayers = 3;
constexpr uint32_t kLayerName = 1;
constexpr uint32_t kLayerFeatures = 2;
constexpr uint32_t kLayerKeys = 3;
constexpr uint32_t kLayerValues = 4;
constexpr uint32_t kLayerExtent = 5;
constexpr uint32_t kLayerVersion = 15;
constexpr uint32_t kFeatureId = 1;
constexpr uint32_t kFeatureTags = 2;
constexpr uint32_t kFeatureType = 3;
constexpr uint32_t kFeatureGeometry = 4;
constexpr uint32_t kValueString = 1;
constexpr uint32_t kValueFloat = 2;
constexpr uint32_t kValueDouble = 3;
constexpr uint32_t kValueInt = 4;
constexpr uint32_t kValueUint = 5;
constexpr uint32_t kValueSint = 6;
constexpr uint32_t kValueBool = 7;
constexpr uint32_t kCommandMoveTo = 1;
constexpr uint32_t kCommandLineTo = 2;
constexpr uint32_t kCommandClosePath = 7;
// The world is 2^28 units across, so a tile of level z spans 2^(28 - z) of them.
constexpr int kWorldLevel = 28;

// The lowest bit carries the sign: 0, 1, 2, 3 decode to 0, -1, 1, -2.
int64_t ZigZag(uint64_t value) { return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1); }

// The packed varints of `field`; false on a bad varint.
bool PackedVarints(WireReader field, std::vector<uint32_t>* out) { return field.PackedU32(out); }

// %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06" and 0.5 stays "0.5".
std::string FormatFloating(double value) {
  char text[64];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// One value of the layer's table; false when it cannot be read.
bool ReadValue(WireReader value, orvo_common::VectorFeatureProperty* out) {
  // A value message without a known field stays an empty text and still counts as read, which
  // keeps its place in the table. If several known fields occur, the last one wins.
  out->type = orvo_common::kVectorPropertyText;
  out->value.clear();
  while (!value.done()) {
    uint32_t field = 0, wire = 0;
    if (!value.Key(&field, &wire)) return false;
    uint64_t bits = 0;
    WireReader inner(nullptr, 0);
    if (field == kValueString && wire == kWireBytes) {
      if (!value.Bytes(&inner)) return false;
      out->value = inner.Text();
      out->type = orvo_common::kVectorPropertyText;
    } else if (field == kValueFloat && wire == kWireFixed32) {
      if (!value.Fixed(4, &bits)) return false;
      const uint32_t raw = static_cast<uint32_t>(bits);
      float f = 0.0f;
      // The bits are copied rather than cast, because reading an integer through a float pointer
      // is undefined behaviour.
      memcpy(&f, &raw, sizeof f);
      out->value = FormatFloating(f);
      out->type = orvo_common::kVectorPropertyText;
    } else if (field == kValueDouble && wire == kWireFixed64) {
      if (!value.Fixed(8, &bits)) return false;
      double d = 0.0;
      memcpy(&d, &bits, sizeof d);
      out->value = FormatFloating(d);
      out->type = orvo_common::kVectorPropertyText;
    } else if ((field == kValueInt || field == kValueUint || field == kValueSint || field == kValueBool) &&
               wire == kWireVarint) {
      if (!value.Varint(&bits)) return false;
      if (field == kValueInt) {
        // Negative numbers arrive as the 64-bit two's complement pattern, so the cast restores the
        // sign without ZigZag.
        out->value = std::to_string(static_cast<int64_t>(bits));
        out->type = orvo_common::kVectorPropertyNumber;
      } else if (field == kValueSint) {
        out->value = std::to_string(ZigZag(bits));
        out->type = orvo_common::kVectorPropertyNumber;
      } else if (field == kValueUint) {
        out->value = std::to_string(bits);
        out->type = orvo_common::kVectorPropertyText;
      } else {
        out->value = bits != 0 ? "1" : "0";
        out->type = orvo_common::kVectorPropertyBool;
      }
    } else if (!value.Skip(wire)) {
      return false;
    }
  }
  return true;
}

// Shoelace sum over consecutive points. The ring must end with a copy of its first point, or the
// closing edge is missing. The square (0,0), (10,0), (10,10), (0,10), (0,0) sums to 200 and gives
// +100; the reverse order gives -100. Rings of fewer than two points give 0.
double SignedArea(const std::vector<VectorTilePoint>& ring) {
  double sum = 0.0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
  return sum / 2.0;
}

// Splits the geometry into the feature's parts; false when the commands
// run past their parameters.
bool SplitGeometry(const std::vector<uint32_t>& commands, const VectorTileFeature& base,
                   std::vector<std::shared_ptr<VectorTileFeature>>* out) {
  // The cursor runs through the whole geometry: each parameter pair is an offset from the previous
  // point, across parts too.
  int64_t cx = 0;
  int64_t cy = 0;
  std::vector<VectorTilePoint> part;
  // Each part is a copy of the base feature, so the parts share its id, index, type and properties
  // and differ only in points and ring type.
  auto emit = [&](std::vector<VectorTilePoint> points, int32_t ringType) {
    auto feature = std::make_shared<VectorTileFeature>(base);
    feature->points = std::move(points);
    feature->ringType = ringType;
    out->push_back(std::move(feature));
  };
  size_t i = 0;
  while (i < commands.size()) {
    // The low three bits hold the command and the rest the repeat count: 9 is one MoveTo, 18 is
    // two LineTo, 15 is one ClosePath.
    const uint32_t command = commands[i] & 7;
    const uint32_t count = commands[i] >> 3;
    ++i;
    // ClosePath takes no parameters and leaves the cursor at the last point, not at the ring's
    // start, so the next MoveTo counts from there. For lines and points it is ignored.
    if (command == kCommandClosePath) {
      if (base.type == kMvtGeometryPolygon && part.size() >= 1) {
        // The closing copy has to be in place before SignedArea runs. A positive area marks an
        // outer ring, a negative one a hole; a ring of a single point has area 0 and is emitted as
        // kMvtRingNoArea.
        part.push_back(part.front());
        const double area = SignedArea(part);
        emit(std::move(part), area > 0.0 ? kMvtRingOuter : (area < 0.0 ? kMvtRingInner : kMvtRingNoArea));
        // Emptied after the move, so that a repeated ClosePath emits nothing.
        part.clear();
      }
      continue;
    }
    if (command != kCommandMoveTo && command != kCommandLineTo) return false;
    // Checked before the loop, which reads two parameters per repeat without further bounds
    // checks. Parts emitted before a failure stay in the output.
    if (static_cast<uint64_t>(count) * 2 > commands.size() - i) return false;
    for (uint32_t k = 0; k < count; ++k) {
      cx += ZigZag(commands[i++]);
      cy += ZigZag(commands[i++]);
      const VectorTilePoint point{static_cast<double>(cx), static_cast<double>(cy)};
      // Every point of a multi-point feature becomes a part of its own.
      if (base.type == kMvtGeometryPoint) {
        emit({point}, kMvtRingOuter);
        continue;
      }
      if (command == kCommandMoveTo) {
        // A MoveTo ends the line before it; a line of fewer than two points is dropped, and so is
        // a polygon ring that was never closed.
        if (base.type == kMvtGeometryLine && part.size() >= 2) emit(std::move(part), kMvtRingOuter);
        part.clear();
        // At most the points left, and the closing copy.
        part.reserve((commands.size() - i) / 2 + 2);
      }
      part.push_back(point);
    }
  }
  // No command marks the end of a line, so the last one is emitted here.
  if (base.type == kMvtGeometryLine && part.size() >= 2) emit(std::move(part), kMvtRingOuter);
  return true;
}

using PropertyList = std::shared_ptr<const std::vector<orvo_common::VectorFeatureProperty>>;

// Tags refer to keys and values by their position in these vectors, so entries must be kept in the
// order read, duplicates included. The map's keys are views that own no characters, so the tile's
// bytes must outlive the tables.
struct LayerTables {
  std::vector<std::string> keys;
  std::vector<orvo_common::VectorFeatureProperty> values;
  // The property lists made so far, by the bytes of their tags: features
  // with the same tags (most roads of one class) share one list.
  std::unordered_map<std::string_view, PropertyList> byTags;
};

// The packed fields of one feature, kept between features so that their
// buffers are reused.
struct FeatureScratch {
  std::vector<uint32_t> tags;
  std::vector<uint32_t> geometry;
};

// The property list of the tags whose packed bytes are `raw` (null: the
// tags came in more than one field, and the list is not shared): the list
// already made for the same bytes, else a new one (a tag pair naming a key
// or value the tables lack ends it).
PropertyList PropertiesOfTags(const std::string_view* raw, const std::vector<uint32_t>& tags, LayerTables* tables) {
  if (raw != nullptr) {
    auto found = tables->byTags.find(*raw);
    if (found != tables->byTags.end()) return found->second;
  }
  auto properties = std::make_shared<std::vector<orvo_common::VectorFeatureProperty>>();
  properties->reserve(tags.size() / 2);
  // Tags alternate key index and value index: 0, 2, 1, 0 pairs key 0 with value 2 and key 1 with
  // value 0. An odd tag at the end is ignored.
  for (size_t t = 0; t + 1 < tags.size(); t += 2) {
    if (tags[t] >= tables->keys.size() || tags[t + 1] >= tables->values.size()) break;
    // Copied, because one table value can serve several keys and the key is written into the copy.
    orvo_common::VectorFeatureProperty property = tables->values[tags[t + 1]];
    property.key = tables->keys[tags[t]];
    properties->push_back(std::move(property));
  }
  PropertyList list = std::move(properties);
  if (raw != nullptr) tables->byTags.emplace(*raw, list);
  return list;
}

bool ReadFeature(WireReader feature, uint32_t index, LayerTables* tables, FeatureScratch* scratch,
                 std::vector<std::shared_ptr<VectorTileFeature>>* out) {
  VectorTileFeature base;
  base.index = index;
  std::vector<uint32_t>& tags = scratch->tags;
  std::vector<uint32_t>& geometry = scratch->geometry;
  // The scratch still holds the previous feature's numbers.
  tags.clear();
  geometry.clear();
  std::string_view rawTags;
  int32_t tagFields = 0;
  while (!feature.done()) {
    uint32_t field = 0, wire = 0;
    if (!feature.Key(&field, &wire)) return false;
    uint64_t value = 0;
    WireReader inner(nullptr, 0);
    if (field == kFeatureId && wire == kWireVarint) {
      if (!feature.Varint(&value)) return false;
      // Only the low 32 bits of the id are kept: 2^32 + 5 becomes 5, so ids need not be unique.
      base.id = static_cast<int32_t>(static_cast<uint32_t>(value));
    } else if (field == kFeatureType && wire == kWireVarint) {
      if (!feature.Varint(&value)) return false;
      base.type = value <= kMvtGeometryPolygon ? static_cast<int32_t>(value) : kMvtGeometryUnknown;
    } else if (field == kFeatureTags && wire == kWireBytes) {
      if (!feature.Bytes(&inner)) return false;
      rawTags = inner.View();
      ++tagFields;
      if (!PackedVarints(inner, &tags)) return false;
    } else if (field == kFeatureGeometry && wire == kWireBytes) {
      if (!feature.Bytes(&inner) || !PackedVarints(inner, &geometry)) return false;
    } else if (!feature.Skip(wire)) {
      return false;
    }
  }
  // A feature of unknown type adds no part but counts as read, so the layer goes on with the next
  // one.
  if (base.type == kMvtGeometryUnknown) return true;
  // With one tag field its bytes identify the list; with none the view is empty, so all untagged
  // features share one empty list. With several, rawTags covers only the last field and would be a
  // wrong key.
  base.properties = PropertiesOfTags(tagFields <= 1 ? &rawTags : nullptr, tags, tables);
  return SplitGeometry(geometry, base, out);
}

// False when the layer cannot be read; `out` stays empty for layers that
// are left out.
bool ReadLayer(WireReader layer, std::shared_ptr<VectorTileLayer>* out) {
  auto result = std::make_shared<VectorTileLayer>();
  LayerTables tables;
  // First the tables (features may come before them); the features are
  // read in a second pass over the layer.
  const WireReader whole = layer;
  size_t featureCount = 0;
  while (!layer.done()) {
    uint32_t field = 0, wire = 0;
    if (!layer.Key(&field, &wire)) return false;
    uint64_t value = 0;
    WireReader inner(nullptr, 0);
    if (field == kLayerName && wire == kWireBytes) {
      if (!layer.Bytes(&inner)) return false;
      result->name = inner.Text();
    } else if (field == kLayerFeatures && wire == kWireBytes) {
      if (!layer.Bytes(&inner)) return false;
      ++featureCount;
    } else if (field == kLayerKeys && wire == kWireBytes) {
      if (!layer.Bytes(&inner)) return false;
      tables.keys.push_back(inner.Text());
    } else if (field == kLayerValues && wire == kWireBytes) {
      orvo_common::VectorFeatureProperty property;
      // A value that cannot be read fails the whole layer, since leaving it out would shift the
      // indices of those after it.
      if (!layer.Bytes(&inner) || !ReadValue(inner, &property)) return false;
      tables.values.push_back(std::move(property));
    } else if (field == kLayerExtent && wire == kWireVarint) {
      if (!layer.Varint(&value)) return false;
      result->extent = static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
    } else if (field == kLayerVersion && wire == kWireVarint) {
      if (!layer.Varint(&value)) return false;
      result->version = static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
    } else if (!layer.Skip(wire)) {
      return false;
    }
  }
  FeatureScratch scratch;
  result->features.reserve(featureCount);  // one part each, mostly
  layer = whole;
  uint32_t index = 0;
  while (!layer.done()) {
    // The first pass read every key and length.
    uint32_t field = 0, wire = 0;
    WireReader inner(nullptr, 0);
    if (!layer.Key(&field, &wire)) break;
    if (field != kLayerFeatures || wire != kWireBytes) {
      if (!layer.Skip(wire)) break;
      continue;
    }
    // The index counts encoded features, not parts, and advances for features of unknown type too.
    // A feature that fails ends the pass, but what was read before it is kept.
    if (!layer.Bytes(&inner) || !ReadFeature(inner, index++, &tables, &scratch, &result->features)) break;
  }
  // The projection divides by the extent, so a layer with extent 0 is left out, as is one without
  // features. Neither is an error: the caller sees a null layer and reads on.
  if (result->extent != 0 && !result->features.empty()) *out = std::move(result);
  return true;
}

}  // namespace

// Failure is not reported: reading stops at the first bad field or layer, and the layers before it
// are returned. Null input gives an empty list.
VectorTileLayers DecodeVectorTile(const uint8_t* bytes, size_t length) {
  VectorTileLayers layers;
  if (bytes == nullptr) return layers;
  WireReader tile(bytes, length);
  while (!tile.done()) {
    uint32_t field = 0, wire = 0;
    if (!tile.Key(&field, &wire)) break;
    if (field == kTileLayers && wire == kWireBytes) {
      WireReader inner(nullptr, 0);
      std::shared_ptr<VectorTileLayer> layer;
      if (!tile.Bytes(&inner) || !ReadLayer(inner, &layer)) break;
      if (layer != nullptr) layers.push_back(std::move(layer));
    } else if (!tile.Skip(wire)) {
      break;
    }
  }
  return layers;
}

namespace {

void ProjectPoints(VectorTileFeature* feature, double originX, double originY, double unit) {
  for (VectorTilePoint& p : feature->points) {
    p.x = originX + p.x * unit;
    p.y = originY + p.y * unit;
  }
  // Set once the points are in world units; both projection functions leave out features that
  // carry it.
  feature->inWorld = true;
}

// For a level within the clamp such as 14 this is 2^14 = 16384 units; with an extent of 4096 one
// tile unit is then 4 world units.
double TileSpan(int32_t z) { return ldexp(1.0, kWorldLevel - std::min(std::max(z, kTileMinLevel), kTileMaxLevel)); }

}  // namespace

// Changes the features themselves, so everyone holding their pointers sees the new points.
// Features already in world units are removed, not kept, so a second call on the same layers
// empties them. Layers that are null or have extent 0 stay in the list untouched.
void ProjectVectorTileInPlace(VectorTileLayers* layers, int32_t x, int32_t y, int32_t z) {
  if (layers == nullptr) return;
  const double s = TileSpan(z);
  for (const std::shared_ptr<VectorTileLayer>& layer : *layers) {
    if (layer == nullptr || layer->extent == 0) continue;
    auto& features = layer->features;
    features.erase(
        std::remove_if(features.begin(), features.end(),
                       [](const std::shared_ptr<VectorTileFeature>& f) { return f == nullptr || f->inWorld; }),
        features.end());
    for (const std::shared_ptr<VectorTileFeature>& feature : features) {
      ProjectPoints(feature.get(), x * s, y * s, s / layer->extent);
    }
  }
}

// Works on copies and leaves the input in tile units, so the same decoded layers can be projected
// again for another coordinate. Layers that are null or have extent 0 are missing from the result,
// while a layer whose features were all skipped is still added, empty.
VectorTileLayers ProjectVectorTile(const VectorTileLayers& layers, int32_t x, int32_t y, int32_t z) {
  VectorTileLayers projected;
  const double s = TileSpan(z);
  for (const std::shared_ptr<VectorTileLayer>& layer : layers) {
    if (layer == nullptr || layer->extent == 0) continue;
    auto out = std::make_shared<VectorTileLayer>();
    out->name = layer->name;
    out->version = layer->version;
    out->extent = layer->extent;
    const double unit = s / layer->extent;
    for (const std::shared_ptr<VectorTileFeature>& feature : layer->features) {
      if (feature == nullptr || feature->inWorld) continue;
      auto moved = std::make_shared<VectorTileFeature>(*feature);
      // At level 14 and extent 4096, tile column 3 starts at 3 · 16384 = 49152, so a point at x =
      // 100 lands at 49152 + 100 · 4 = 49552.
      ProjectPoints(moved.get(), x * s, y * s, unit);
      out->features.push_back(std::move(moved));
    }
    projected.push_back(std::move(out));
  }
  return projected;
}
