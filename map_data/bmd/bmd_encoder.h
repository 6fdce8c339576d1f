// The writer of the bmd tile format (layout in bmd_reader.h), and a decoded
// tile model that the writer takes and DecodeTile gives back. Tools and
// tests build tiles with it; the round trip DecodeTile(EncodeTile(t)) == t
// holds for every tile the writer accepts.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_data/bmd/bmd_reader.h"

namespace bmd {

struct LineData {
  Feature f;  // name points into `name` after decoding; the writer uses `name`
  std::string name;
  std::vector<Coord> points;
};
struct PolygonData {
  Feature f;
  std::string name;
  std::vector<Coord> points;
};
struct BuildingData {
  Feature f;
  std::vector<Coord> footprint;
};
struct PointData {
  PointFeature p;
  std::string name;
  std::vector<std::string> sub_texts;
};

template <typename T>
struct StyleGroup {
  StyleRecord style;
  std::vector<T> features;
};

struct TileData {
  uint16_t version = kDataVersion;
  uint8_t flags = 0;
  std::vector<StyleGroup<LineData>> lines;
  std::vector<StyleGroup<PolygonData>> polygons;
  std::vector<StyleGroup<PointData>> points;
  std::vector<StyleGroup<BuildingData>> buildings;
  std::vector<TrafficBand> traffic;
  // Written to the secondary buffer (EncodeNames), not the main one.
  MultiLangNamesMapVec names;
};

// Writes the main buffer. False (nothing usable in *out) when a count or a
// length does not fit its field.
bool EncodeTile(const TileData& tile, std::string* out);
// Writes the secondary buffer: a header and the multi-language names chapter.
bool EncodeNames(const MultiLangNamesMapVec& names, std::string* out);

// Reads a main and a secondary buffer back into the model (string fields
// copied; Feature::name and PointFeature::name/sub_texts left empty). Returns
// the first DataParse code other than kResultOk, or kResultOk.
int DecodeTile(const std::string& main, const std::string& secondary, TileData* tile);

// Level bounds compare bit for bit.
bool operator==(const StyleRecord& a, const StyleRecord& b);
bool operator==(const Coord& a, const Coord& b);
bool operator==(const TrafficBand& a, const TrafficBand& b);
bool operator==(const TileData& a, const TileData& b);

}  // namespace bmd
