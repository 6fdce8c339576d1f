// The region-information sections, boundary shapes and overseas data of
// the administrative-code fixture.
#include <math.h>
#include <stdio.h>

#include "map_data/adcode/adcode_constants.h"
#include "map_data/adcode/tile_map_format.h"
#include "qtk/tile_math.h"
#include "tools/adcode_fixture/adcode_fixture_writer.h"
#include "tools/adcode_fixture/fixture_adcode_data.h"
#include "tools/adcode_fixture/region_writers.h"

namespace adcode_fixture {

namespace {

constexpr double kMicro = 1000000.0;

std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Edges of a cell box at `level`, in millionths of a degree.
struct MicroBox {
  // Longitudes reach 180,000,000 at most in this unit, well inside 32 bits.
  int32_t west, south, east, north;
};

// The box is inclusive, so its far edges are the near edges of the next cell, maxX + 1 and maxY +
// 1. Neighbouring boxes compute their common edge from the same number and round it to the same
// integer, which makes borders meet exactly. At level 14 a cell is 360/16384 degrees wide and
// 180/16384 high.
MicroBox microBox(uint32_t level, uint32_t minX, uint32_t minY, uint32_t maxX, uint32_t maxY) {
  const double width = 360.0 / (1u << level);
  const double height = 180.0 / (1u << level);
  const double rows = static_cast<double>(1u << level);
  MicroBox box;
  box.west = static_cast<int32_t>(lround((minX * width - 180.0) * kMicro));
  box.east = static_cast<int32_t>(lround(((maxX + 1) * width - 180.0) * kMicro));
  // Rows count down from the north pole while latitude grows upwards, so the row is subtracted
  // from the number of rows: row 0 has its north edge at 90 degrees.
  box.north = static_cast<int32_t>(lround(((rows - minY) * height - 90.0) * kMicro));
  box.south = static_cast<int32_t>(lround(((rows - 1 - maxY) * height - 90.0) * kMicro));
  return box;
}

MicroBox microBoxOf(const FixtureArea& area) {
  return microBox(area.level, area.minX, area.minY, area.maxX, area.maxY);
}

RegionDef area(uint32_t code, uint8_t type, int parent, const std::u16string& name, const std::u16string& shortName,
               const std::u16string& latin, const MicroBox* box, uint16_t urId = 0) {
  RegionDef s;
  s.code = code;
  s.type = type;
  s.parent = parent;
  s.name = name;
  s.name2 = shortName;
  s.name3 = latin;
  s.name4 = latin;
  s.urId = urId;
  // Without a box the centre stays 0, 0. A negative centre would be stored as its two's complement
  // bits.
  if (box != nullptr) {
    s.lon = static_cast<uint32_t>((static_cast<int64_t>(box->west) + box->east) / 2);
    s.lat = static_cast<uint32_t>((static_cast<int64_t>(box->south) + box->north) / 2);
  }
  return s;
}

// Null when the code is absent. domesticWriter dereferences the result at once, so the geography
// must hold all six codes it asks for.
const FixtureArea* findArea(const std::vector<FixtureArea>& areas, uint32_t code) {
  for (const FixtureArea& a : areas) {
    if (a.adcode == code) return &a;
  }
  return nullptr;
}

RegionInfoWriter domesticWriter(const FixtureGeography& g) {
  RegionInfoWriter w;
  const MicroBox muniBox = microBoxOf(*findArea(g.cities, 110000));
  const MicroBox cityBox = microBoxOf(*findArea(g.cities, 130100));
  // Each add returns the id that the children below name as their parent, so parents have to be
  // added first.
  const int muni = w.add(area(110000, 2, -1, u"北京市", u"北京", u"Beijing", &muniBox));
  // The municipality is entered twice under one code, as type 2 and as its own type 3 child. Only
  // the second carries a urId, and the index tells the two apart by type.
  const int muniCity = w.add(area(110000, 3, muni, u"北京市", u"北京", u"Beijing", &muniBox, 1));
  const MicroBox west = microBoxOf(*findArea(g.counties, 110101));
  const MicroBox east = microBoxOf(*findArea(g.counties, 110102));
  w.add(area(110101, 4, muniCity, u"东城区", u"东城", u"Dongcheng", &west));
  w.add(area(110102, 4, muniCity, u"西城区", u"西城", u"Xicheng", &east));
  // Provinces have no box in the geography, so the centre is taken from the province's one city.
  const int hebei = w.add(area(130000, 2, -1, u"河北省", u"河北", u"Hebei", &cityBox));
  const int city = w.add(area(130100, 3, hebei, u"石家庄市", u"石家庄", u"Shijiazhuang", &cityBox, 2));
  const MicroBox north = microBoxOf(*findArea(g.counties, 130102));
  const MicroBox south = microBoxOf(*findArea(g.counties, 130104));
  w.add(area(130102, 4, city, u"长安区", u"长安", u"Chang'an", &north));
  w.add(area(130104, 4, city, u"桥西区", u"桥西", u"Qiaoxi", &south));
  w.add(area(710000, 2, -1, u"台湾省", u"台湾", u"Taiwan", nullptr));
  w.add(area(810000, 2, -1, u"香港特别行政区", u"香港", u"Hong Kong", nullptr));
  w.add(area(820000, 2, -1, u"澳门特别行政区", u"澳门", u"Macao", nullptr));
  return w;
}

// One city's boundary file: each county's ring is its level-15 box, so
// neighbouring counties share the border between them.
std::vector<uint8_t> cityShapes(const FixtureGeography& g, uint32_t city) {
  // A code without counties gives a valid call and a file with a county count of zero.
  ShapeFileWriter writer;
  for (const FixtureArea& county : g.counties) {
    if (county.parent != city) continue;
    const MicroBox b = microBoxOf(county);
    ShapeCountyDef layout;
    layout.code = county.adcode;
    ShapePieceDef piece;
    const int32_t midX = static_cast<int32_t>((static_cast<int64_t>(b.west) + b.east) / 2);
    // Runs counterclockwise from the south-west corner, with an extra point halfway along the
    // south edge. The first point is not repeated at the end.
    piece.points = {{b.west, b.south}, {midX, b.south}, {b.east, b.south}, {b.east, b.north}, {b.west, b.north}};
    layout.pieces.push_back(piece);
    writer.add(layout);
  }
  return writer.build();
}

// The overseas data: Canada (124) with a city and a county over the
// fixture city (116.4 E, 60.005 N), the United States (840) with one area
// there and one at home.
struct OverseasParts {
  std::string tileMap;
  std::vector<uint8_t> info, index;
};

OverseasParts overseasParts() {
  constexpr double kCityLon = 116.4;
  constexpr double kCityLat = 60.005;
  int32_t column = 0, row = 0;
  qtk::geo::TileOfLonLat(static_cast<int>(adcode::kTileMapCityLevel), kCityLat, kCityLon, column, row);
  const uint16_t x = static_cast<uint16_t>(column), y = static_cast<uint16_t>(row);
  // Nine cells each way, centred on the cell of the fixture city.
  const MicroBox near = microBox(adcode::kTileMapCityLevel, x - 4u, y - 4u, x + 4u, y + 4u);
  int32_t homeColumn = 0, homeRow = 0;
  qtk::geo::TileOfLonLat(static_cast<int>(adcode::kTileMapCityLevel), 38.9, -77.0, homeColumn, homeRow);

  OverseasWriter writer;
  OverseasCountryDef canada;
  canada.code = 124;
  canada.name = u"[zh]加拿大[en]Canada";
  OverseasAreaDef province;
  province.code = 124001000;
  province.type = 2;
  province.name = u"[zh]北领地[en]Northland";
  OverseasAreaDef city;
  city.code = 124001001;
  city.type = 3;
  city.parent = 0;
  city.name = u"[zh]北城[en]North City";
  city.name4 = u"NC";
  city.lon = static_cast<uint32_t>((static_cast<int64_t>(near.west) + near.east) / 2);
  city.lat = static_cast<uint32_t>((static_cast<int64_t>(near.south) + near.north) / 2);
  // The copy carries over the centre and name4, but the record writer stores name4 for type 3
  // only, so a type 4 county never shows it.
  OverseasAreaDef county = city;
  county.code = 124001101;
  county.type = 4;
  county.parent = 1;
  county.name = u"[zh]北县[en]North County";
  // `parent` is a position in this list: 0 is the province, 1 the city. Reordering the list means
  // renumbering the parents.
  canada.areas = {province, city, county};
  writer.add(canada);
  OverseasCountryDef usa;
  usa.code = 840;
  usa.name = u"[zh]美国[en]United States";
  OverseasAreaDef state;
  state.code = 840001000;
  state.type = 2;
  state.name = u"[zh]州[en]State";
  // Copying the city keeps type 3, the centre and name4, so two countries have an area around the
  // same point.
  OverseasAreaDef far = city;
  far.code = 840001001;
  far.parent = 0;
  far.name = u"[zh]远城[en]Far City";
  OverseasAreaDef home = far;
  home.code = 840001002;
  home.name = u"[zh]华盛顿[en]Washington";
  usa.areas = {state, far, home};
  writer.add(usa);
  OverseasParts parts;
  writer.build(&parts.info, &parts.index);

  auto all = [](uint32_t, uint32_t) { return true; };
  TileMapSpec map;
  TileMapLevelSpec level;
  level.levelId = adcode::kTileMapCityLevel;
  // The first three records overlap on purpose of the data: city and county share one 9 x 9 box in
  // two shape encodings, and the other country's 3 x 3 box lies inside it. A cell in the middle
  // therefore belongs to three records and two countries.
  level.records.push_back(shapedRecord(x - 4u, y - 4u, x + 4u, y + 4u, 124001001, adcode::kShapeBitmap, all));
  level.records.push_back(shapedRecord(x - 4u, y - 4u, x + 4u, y + 4u, 124001101, adcode::kShapeRunsByRow, all));
  level.records.push_back(shapedRecord(x - 1u, y - 1u, x + 1u, y + 1u, 840001001, adcode::kShapeBitmap, all));
  // The cell of the home point is the north-west corner of this 3 x 3 box, not its centre.
  level.records.push_back(shapedRecord(static_cast<uint16_t>(homeColumn), static_cast<uint16_t>(homeRow),
                                       static_cast<uint16_t>(homeColumn + 2), static_cast<uint16_t>(homeRow + 2),
                                       840001002, adcode::kShapeBitmap, all));
  map.levels.push_back(level);
  parts.tileMap = encodeTileMap(map);
  return parts;
}

std::string overseasContainer(const OverseasParts& parts, uint64_t seed) {
  ContainerSections sections;
  sections.tile = parts.tileMap;
  sections.region = asString(parts.info);
  sections.regionIndex = asString(parts.index);
  sections.dataVersion = static_cast<uint32_t>(seed);
  return encodeContainer(sections);
}

std::string shapeName(uint16_t urId) {
  char name[adcode::kFileNameBytes];
  snprintf(name, sizeof(name), adcode::kShapeFileFormat, urId);
  return name;
}

}  // namespace

// The seed is unused, so the same geography gives the same bytes for any seed.
RegionSections domesticRegionSections(const FixtureGeography& geography, uint64_t /*seed*/) {
  std::vector<uint8_t> records, index;
  domesticWriter(geography).build(&records, &index);
  RegionSections sections;
  sections.region = asString(records);
  sections.regionIndex = asString(index);
  return sections;
}

bool writeBoundaryShapes(const std::string& dir, const FixtureGeography& geography, uint64_t /*seed*/) {
  const std::string shapes = dir + "/" + adcode::kShapeDir;
  if (!makeDir(shapes)) return false;
  for (const FixtureArea& city : geography.cities) {
    // One file per city, named by urId, while its counties are picked by the city's adcode. The
    // first failed write ends the loop.
    if (!writeFile(shapes + "/" + shapeName(city.urId), asString(cityShapes(geography, city.adcode)))) return false;
  }
  return true;
}

bool writeOverseasData(const std::string& dir, const FixtureGeography& /*geography*/, uint64_t seed) {
  // The overseas areas come from fixed coordinates; the seed reaches only the data version.
  return writeFile(dir + "/" + adcode::kOverseasFileName, overseasContainer(overseasParts(), seed));
}

bool writeBrokenRegionVariants(const std::string& dir, const FixtureGeography& geography, uint64_t seed) {
  const std::string broken = dir + "/broken";
  // Region information: an index entry pointing past the record section.
  std::vector<uint8_t> records, index;
  domesticWriter(geography).build(&records, &index);
  // An index entry is four bytes of code, three of offset and one of type. Bytes 4 to 6 are thus
  // the offset in the first entry, which becomes 0xFFFFFF; its code and type stay valid.
  index[4] = 0xFF;
  index[5] = 0xFF;
  index[6] = 0xFF;
  ContainerSections sections;
  sections.tile = nationTileMap(geography);
  sections.region = asString(records);
  sections.regionIndex = asString(index);
  bool ok = makeDir(broken + "/region_info") &&
            writeFile(broken + "/region_info/" + adcode::kGlobalFileName, encodeContainer(sections));
  // Boundary shapes: a file-length field one byte off.
  std::vector<uint8_t> shapes = cityShapes(geography, geography.cities[0].adcode);
  // The writer puts the total size here, low byte first. All parts of the file are multiples of 4
  // bytes long, so this byte is never 0xFF and adding 1 cannot wrap.
  shapes[8] = static_cast<uint8_t>(shapes[8] + 1);
  ok = ok && makeDir(broken + "/shape") && makeDir(broken + "/shape/" + adcode::kShapeDir) &&
       writeFile(broken + "/shape/" + adcode::kShapeDir + "/" + shapeName(geography.cities[0].urId), asString(shapes));
  // Overseas: a region count whose entries cannot fit the index.
  OverseasParts parts = overseasParts();
  // Top byte of the little-endian country count that opens the index: 2 becomes 0x7F000002, over
  // two thousand million.
  parts.index[3] = 0x7F;
  ok = ok && makeDir(broken + "/overseas") &&
       writeFile(broken + "/overseas/" + adcode::kOverseasFileName, overseasContainer(parts, seed));
  return ok;
}

}  // namespace adcode_fixture
