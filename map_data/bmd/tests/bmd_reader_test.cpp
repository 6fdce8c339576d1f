// The bmd tile reader against the writer: round trips of the fixture city,
// the request kinds and their chapters, result codes, and damaged tiles
// (every truncated prefix, every value of every header byte).
#include "map_data/bmd/bmd_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "qtk/grid_key.h"

namespace bmd {
namespace {

constexpr uint64_t kSeed = 7;

// Records the calls it gets as short strings.
class Recorder : public BmdChapterObserver {
 public:
  std::vector<std::string> calls;
  bool skip_styles = false;
  uint32_t header_nibble = 0;
  size_t features = 0;
  size_t points = 0;

  void OnHeaderInfo(uint32_t nibble) override {
    header_nibble = nibble;
    calls.push_back("header");
  }
  void OnError(int chapter, int code) override {
    calls.push_back("error " + std::to_string(chapter) + " " + std::to_string(code));
  }
  void OnMultiNames(const MultiLangNamesMapVec& names) override {
    calls.push_back("names " + std::to_string(names.size()));
  }
  void OnChapterBegin(int chapter, const uint8_t*, size_t) override {
    calls.push_back("begin " + std::to_string(chapter));
  }
  bool OnStyleBegin(int, const StyleRecord&) override { return !skip_styles; }
  bool OnFeatureBegin(int, const Feature&) override {
    ++features;
    return true;
  }
  void OnFeaturePoints(int, const Coord*, size_t count) override { points += count; }
  bool OnPointFeature(int, const PointFeature&) override {
    ++features;
    return true;
  }
  void OnParseDone() override { calls.push_back("done"); }
  void OnChapterBytes(int flag, const uint8_t*, size_t) override { calls.push_back("bytes " + std::to_string(flag)); }
};

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A tile of level 16 near the park: lines, polygons, points, buildings and
// traffic bands all present.
TileData SampleTile() {
  FixtureCity city(kSeed);
  TileData tile;
  const FixtureTileId id = TileIdFromKey(qtk::MakeGridKey(16, (kCityColumn14 << 2) + 1, (kCityRow14 << 2) + 1));
  EXPECT_TRUE(city.MakeTile(id, &tile));
  return tile;
}

TEST(BmdReaderTest, VersionIs8000) { EXPECT_EQ(GetDataVersion(), 8000u); }

TEST(BmdReaderTest, FixtureCityRoundTripsAtEveryLevel) {
  FixtureCity city(kSeed);
  const std::vector<FixtureTileId> tiles = city.Tiles();
  // 1 tile at levels 10-14, then 4, 16, 64, 256.
  ASSERT_EQ(tiles.size(), 5u + 4 + 16 + 64 + 256);
  size_t buildings = 0, traffic = 0, named_points = 0;
  for (const FixtureTileId& id : tiles) {
    TileData tile;
    ASSERT_TRUE(city.MakeTile(id, &tile)) << id.key;
    std::string main, names;
    ASSERT_TRUE(EncodeTile(tile, &main));
    ASSERT_TRUE(EncodeNames(tile.names, &names));
    TileData back;
    ASSERT_EQ(DecodeTile(main, names, &back), kResultOk) << id.key;
    EXPECT_TRUE(back == tile) << "level " << id.level << " key " << id.key;
    for (const auto& g : tile.buildings) buildings += g.features.size();
    for (const auto& g : tile.points) named_points += g.features.size();
    traffic += tile.traffic.size();
  }
  EXPECT_GT(buildings, 0u);
  EXPECT_GT(traffic, 0u);
  EXPECT_GT(named_points, 0u);
}

TEST(BmdReaderTest, FixtureCityIsDeterministicAndVaried) {
  FixtureCity a(kSeed), b(kSeed), c(kSeed + 1);
  const FixtureTileId id = a.Tiles().back();
  TileBlob ba, bb, bc;
  ASSERT_TRUE(a.MakeBlob(id, &ba));
  ASSERT_TRUE(b.MakeBlob(id, &bb));
  ASSERT_TRUE(c.MakeBlob(id, &bc));
  EXPECT_EQ(ba.main, bb.main);
  EXPECT_EQ(ba.names, bb.names);
  EXPECT_NE(ba.main, bc.main);

  // Heights and footprints vary; main roads carry traffic bands and names
  // come in three languages.
  uint16_t lo = 0xFFFF, hi = 0;
  size_t l_shapes = 0;
  for (const auto& bld : a.buildings()) {
    lo = std::min(lo, bld.height_dm);
    hi = std::max(hi, bld.height_dm);
    l_shapes += bld.footprint.size() == 6;
  }
  EXPECT_LT(lo * 4, hi);
  EXPECT_GT(l_shapes, 0u);
  EXPECT_LT(l_shapes, a.buildings().size());
  size_t mains = 0;
  for (const auto& r : a.roads()) {
    if (r.main) {
      ++mains;
      EXPECT_FALSE(r.bands.empty());
    }
  }
  EXPECT_GT(mains, 0u);
  EXPECT_LT(mains, a.roads().size());

  TileData low, high;
  ASSERT_TRUE(a.MakeTile(a.Tiles().front(), &low));
  ASSERT_TRUE(a.MakeTile(id, &high));
  EXPECT_EQ(low.lines.size(), 1u);  // main roads only at level 10
  EXPECT_TRUE(low.buildings.empty());
  // The river, the park and the park's pond (water of its own).
  EXPECT_EQ(low.polygons[0].features.size() + low.polygons[1].features.size(), 3u);
  EXPECT_FALSE(high.buildings.empty());
  TileData sample = SampleTile();
  // English, French, Hebrew and Chinese.
  EXPECT_EQ(sample.names.size(), 4u);

  TileData outside;
  FixtureTileId far = id;
  far.column += 1000;
  EXPECT_FALSE(a.MakeTile(far, &outside));
  far = id;
  far.level = 19;
  EXPECT_FALSE(a.MakeTile(far, &outside));
}

TEST(BmdReaderTest, GridKeyLayout) {
  const uint64_t key = qtk::MakeGridKey(18, 0xABCDEF, 0x123456);
  EXPECT_EQ(key, (uint64_t{18} << 48) | (uint64_t{0x123456} << 24) | 0xABCDEF);
  const FixtureTileId id = TileIdFromKey(key);
  EXPECT_EQ(id.level, 18);
  EXPECT_EQ(id.column, 0xABCDEFu);
  EXPECT_EQ(id.row, 0x123456u);
}

TEST(BmdReaderTest, KindsReadTheirChaptersInOrder) {
  TileData tile = SampleTile();
  std::string main, names;
  ASSERT_TRUE(EncodeTile(tile, &main));
  ASSERT_TRUE(EncodeNames(tile.names, &names));
  // A main buffer that carries the names chapter too: names come first.
  std::string with_names = main;
  with_names[kHeaderChapterCountOffset] = static_cast<char>(with_names[kHeaderChapterCountOffset] + 1);
  with_names += names.substr(kHeaderSize);

  struct Case {
    int kind;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {kKindRoad, {"names 4", "names 4", "bytes 0", "begin 1", "done"}},
      {kKindTraffic, {"bytes 0", "begin 1", "done"}},
      {kKindPoints, {"names 4", "names 4", "begin 6", "done"}},
      {kKindPolygonsLines, {"names 4", "names 4", "begin 2", "begin 1", "done"}},
      {kKindBuildings, {"names 4", "names 4", "begin 50", "done"}},
      {kKindMultiNames, {"names 4", "names 4", "done"}},
      {kKindStandard, {"names 4", "names 4", "begin 6", "begin 2", "begin 1", "done"}},
  };
  for (const Case& c : cases) {
    Recorder rec;
    ObserverList all{&rec, &rec, &rec, &rec};
    EXPECT_EQ(DataParse(U8(with_names), with_names.size(), &all, c.kind), kResultOk) << c.kind;
    EXPECT_EQ(rec.calls, c.calls) << "kind " << c.kind;
  }

  // The secondary buffer alone, kind 6: one table to the point observer.
  Recorder point;
  ObserverList only_point{&point, nullptr, nullptr, nullptr};
  EXPECT_EQ(DataParse(U8(names), names.size(), &only_point, kKindMultiNames), kResultOk);
  EXPECT_EQ(point.calls, (std::vector<std::string>{"names 4", "done"}));

  // A style refused by the observer hands over none of its features.
  Recorder skipping;
  skipping.skip_styles = true;
  ObserverList lines{nullptr, &skipping, nullptr, nullptr};
  EXPECT_EQ(DataParse(U8(main), main.size(), &lines, kKindRoad), kResultOk);
  EXPECT_EQ(skipping.features, 0u);
}

TEST(BmdReaderTest, ResultCodes) {
  std::string main;
  ASSERT_TRUE(EncodeTile(SampleTile(), &main));
  Recorder rec;
  ObserverList all{&rec, &rec, &rec, &rec};
  ObserverList none;
  ObserverList no_buildings{&rec, &rec, &rec, nullptr};
  EXPECT_EQ(DataParse(U8(main), main.size(), &all, 0), kResultBadHeader);
  EXPECT_EQ(DataParse(U8(main), main.size(), &all, 8), kResultBadHeader);
  EXPECT_EQ(DataParse(nullptr, 0, &all, kKindStandard), kResultBadHeader);
  EXPECT_EQ(DataParse(U8(main), kHeaderSize - 1, &all, kKindStandard), kResultBadHeader);
  EXPECT_EQ(DataParse(U8(main), main.size(), &none, kKindStandard), kResultObserverMissing);
  EXPECT_EQ(DataParse(U8(main), main.size(), nullptr, kKindStandard), kResultObserverMissing);
  EXPECT_EQ(DataParse(U8(main), main.size(), &no_buildings, kKindBuildings), kResultObserverMissing);

  for (uint16_t version : {7999, 9000}) {
    TileData t = SampleTile();
    t.version = version;
    std::string bytes;
    ASSERT_TRUE(EncodeTile(t, &bytes));
    EXPECT_EQ(DataParse(U8(bytes), bytes.size(), &all, kKindStandard), kResultBadVersion) << version;
  }
  for (uint16_t version : {8000, 8999}) {
    TileData t = SampleTile();
    t.version = version;
    std::string bytes;
    ASSERT_TRUE(EncodeTile(t, &bytes));
    EXPECT_EQ(DataParse(U8(bytes), bytes.size(), &all, kKindStandard), kResultOk) << version;
  }

  // A flags byte above 15: the high nibble to the polygon observer, nothing
  // else read.
  TileData t = SampleTile();
  t.flags = 0xA3;
  std::string bytes;
  ASSERT_TRUE(EncodeTile(t, &bytes));
  Recorder poly, other;
  ObserverList split{&other, &other, &poly, &other};
  EXPECT_EQ(DataParse(U8(bytes), bytes.size(), &split, kKindStandard), kResultOk);
  EXPECT_EQ(poly.calls, std::vector<std::string>{"header"});
  EXPECT_EQ(poly.header_nibble, 0xAu);
  EXPECT_TRUE(other.calls.empty());
  HeaderInfo header;
  EXPECT_EQ(ReadHeader(U8(bytes), bytes.size(), &header), kResultOk);
  EXPECT_EQ(header.flags, 0xA3);
}

TEST(BmdReaderTest, ChapterEndingInsideARecordIsReported) {
  std::string main;
  ASSERT_TRUE(EncodeTile(SampleTile(), &main));
  // The buildings chapter comes last: shorten its declared length and the
  // buffer by one byte, so that its last coordinate record is cut.
  size_t at = kHeaderSize;
  size_t last = 0;
  for (int c = 0; c < static_cast<uint8_t>(main[kHeaderChapterCountOffset]); ++c) {
    last = at;
    uint32_t length = 0;
    for (int b = 0; b < 4; ++b) length |= static_cast<uint32_t>(static_cast<uint8_t>(main[at + 1 + b])) << (8 * b);
    at += kChapterHeaderSize + length;
  }
  ASSERT_EQ(static_cast<uint8_t>(main[last]), kChapterBuildings);
  main.pop_back();
  uint32_t length = 0;
  for (int b = 0; b < 4; ++b) length |= static_cast<uint32_t>(static_cast<uint8_t>(main[last + 1 + b])) << (8 * b);
  --length;
  for (int b = 0; b < 4; ++b) main[last + 1 + b] = static_cast<char>((length >> (8 * b)) & 0xFF);
  Recorder rec;
  ObserverList all{&rec, &rec, &rec, &rec};
  EXPECT_EQ(DataParse(U8(main), main.size(), &all, kKindBuildings), kResultBadChapter);
  ASSERT_FALSE(rec.calls.empty());
  EXPECT_EQ(rec.calls.back(), "error 50 -1");
  // The other chapters still read.
  EXPECT_EQ(DataParse(U8(main), main.size(), &all, kKindStandard), kResultOk);
}

// Every kind over the buffer with every observer set; the code is returned.
int ParseAllKinds(const uint8_t* data, size_t size) {
  int worst = kResultOk;
  for (int kind = kKindRoad; kind <= kKindLast; ++kind) {
    Recorder rec;
    ObserverList all{&rec, &rec, &rec, &rec};
    const int code = DataParse(data, size, &all, kind);
    if (code != kResultOk) worst = code;
  }
  return worst;
}

TEST(BmdReaderTest, EveryTruncatedPrefixIsRefused) {
  TileData tile = SampleTile();
  std::string main, names;
  ASSERT_TRUE(EncodeTile(tile, &main));
  ASSERT_TRUE(EncodeNames(tile.names, &names));
  for (const std::string* buffer : {&main, &names}) {
    ASSERT_EQ(ParseAllKinds(U8(*buffer), buffer->size()), kResultOk);
    for (size_t n = 0; n < buffer->size(); ++n) {
      // A copy of exactly n bytes, so that ASan sees any read past it.
      std::vector<uint8_t> prefix(buffer->begin(), buffer->begin() + static_cast<std::ptrdiff_t>(n));
      const int code = ParseAllKinds(prefix.empty() ? nullptr : prefix.data(), n);
      EXPECT_NE(code, kResultOk) << "prefix " << n;
    }
  }
}

TEST(BmdReaderTest, EveryValueOfEveryHeaderByteIsReadSafely) {
  TileData tile = SampleTile();
  std::string main;
  ASSERT_TRUE(EncodeTile(tile, &main));
  // The tile header and the type and length bytes of each chapter header.
  std::vector<size_t> positions;
  for (size_t i = 0; i < kHeaderSize; ++i) positions.push_back(i);
  size_t at = kHeaderSize;
  for (int c = 0; c < static_cast<uint8_t>(main[kHeaderChapterCountOffset]); ++c) {
    for (size_t i = 0; i < kChapterHeaderSize; ++i) positions.push_back(at + i);
    uint32_t length = 0;
    for (int b = 0; b < 4; ++b) length |= static_cast<uint32_t>(static_cast<uint8_t>(main[at + 1 + b])) << (8 * b);
    at += kChapterHeaderSize + length;
  }
  ASSERT_EQ(at, main.size());
  for (size_t pos : positions) {
    for (int value = 0; value < 256; ++value) {
      std::vector<uint8_t> changed(main.begin(), main.end());
      if (changed[pos] == value) continue;
      changed[pos] = static_cast<uint8_t>(value);
      const int code = ParseAllKinds(changed.data(), changed.size());
      EXPECT_LE(code, kResultBadChapter);
      if (pos < 2) {
        EXPECT_EQ(code, kResultBadHeader);
      }
    }
  }
}

// What the online path read before the walker: the kinds 7, 5 and 2 over the
// main buffer, kind 6 over the names buffer, up to the first failure.
int ParseByKinds(const uint8_t* main, size_t main_size, const uint8_t* names, size_t names_size) {
  Recorder rec;
  ObserverList all{&rec, &rec, &rec, &rec};
  int code = kResultOk;
  for (int kind : {kKindStandard, kKindBuildings, kKindTraffic}) {
    if (code == kResultOk) code = DataParse(main, main_size, &all, kind);
  }
  if (code == kResultOk && names_size > 0) code = DataParse(names, names_size, &all, kKindMultiNames);
  return code;
}

int Walk(const uint8_t* main, size_t main_size, const uint8_t* names, size_t names_size) {
  Recorder rec;
  ObserverList all{&rec, &rec, &rec, &rec};
  TileWalker walker;
  return walker.Walk(main, main_size, names, names_size, &all);
}

// The walker reads each chapter once: names, traffic mapping, points,
// polygons, lines, buildings, then the names buffer, and tells each observer
// once that it is done.
TEST(BmdReaderTest, WalkReadsEveryChapterOnce) {
  TileData tile = SampleTile();
  std::string main, names;
  ASSERT_TRUE(EncodeTile(tile, &main));
  ASSERT_TRUE(EncodeNames(tile.names, &names));
  std::string with_names = main;
  with_names[kHeaderChapterCountOffset] = static_cast<char>(with_names[kHeaderChapterCountOffset] + 1);
  with_names += names.substr(kHeaderSize);

  TileWalker walker;
  Recorder rec;
  ObserverList all{&rec, &rec, &rec, &rec};
  ASSERT_EQ(walker.Walk(U8(with_names), with_names.size(), U8(names), names.size(), &all), kResultOk);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"names 4", "names 4", "bytes 0", "begin 6", "begin 2", "begin 1",
                                                 "begin 50", "names 4", "names 4", "done"}));
  // The features and points of the standard kind and the buildings.
  Recorder kinds;
  ObserverList all_kinds{&kinds, &kinds, &kinds, &kinds};
  for (int kind : {kKindStandard, kKindBuildings})
    ASSERT_EQ(DataParse(U8(main), main.size(), &all_kinds, kind), kResultOk);
  EXPECT_GT(kinds.points, 0u);
  EXPECT_EQ(rec.features, kinds.features);
  EXPECT_EQ(rec.points, kinds.points);

  // Each slot its own observer; a slot left empty leaves its chapter unread.
  Recorder point, line, building;
  ObserverList three{&point, &line, nullptr, &building};
  ASSERT_EQ(walker.Walk(U8(main), main.size(), U8(names), names.size(), &three), kResultOk);
  EXPECT_EQ(point.calls, (std::vector<std::string>{"begin 6", "names 4", "done"}));
  EXPECT_EQ(line.calls, (std::vector<std::string>{"bytes 0", "begin 1", "names 4", "done"}));
  EXPECT_EQ(building.calls, (std::vector<std::string>{"begin 50", "done"}));

  ObserverList none;
  EXPECT_EQ(walker.Walk(U8(main), main.size(), nullptr, 0, &none), kResultObserverMissing);
  EXPECT_EQ(walker.Walk(U8(main), main.size(), nullptr, 0, nullptr), kResultObserverMissing);

  // A header above 15 reads no chapter of its buffer; the names buffer is
  // still read.
  TileData header_only = tile;
  header_only.flags = 0xA3;
  std::string flagged;
  ASSERT_TRUE(EncodeTile(header_only, &flagged));
  Recorder poly, other;
  ObserverList split{&other, &other, &poly, &other};
  ASSERT_EQ(walker.Walk(U8(flagged), flagged.size(), U8(names), names.size(), &split), kResultOk);
  EXPECT_EQ(poly.calls, (std::vector<std::string>{"header", "done"}));
  EXPECT_EQ(poly.header_nibble, 0xAu);
  EXPECT_EQ(other.calls, (std::vector<std::string>{"names 4", "names 4", "done"}));
}

// On damaged tiles the walker answers what the kinds one after another
// answered: every prefix of the main and of the names buffer, every value of
// every header byte of both, a chapter cut inside a record.
TEST(BmdReaderTest, WalkAnswersWhatTheKindsAnswered) {
  TileData tile = SampleTile();
  std::string main, names;
  ASSERT_TRUE(EncodeTile(tile, &main));
  ASSERT_TRUE(EncodeNames(tile.names, &names));
  auto same = [](const std::vector<uint8_t>& m, const std::vector<uint8_t>& n) {
    const uint8_t* mp = m.empty() ? nullptr : m.data();
    const uint8_t* np = n.empty() ? nullptr : n.data();
    return ParseByKinds(mp, m.size(), np, n.size()) == Walk(mp, m.size(), np, n.size());
  };
  const std::vector<uint8_t> whole_main(main.begin(), main.end());
  const std::vector<uint8_t> whole_names(names.begin(), names.end());
  ASSERT_EQ(Walk(whole_main.data(), whole_main.size(), whole_names.data(), whole_names.size()), kResultOk);
  for (size_t n = 0; n < main.size(); ++n) {
    EXPECT_TRUE(same(std::vector<uint8_t>(main.begin(), main.begin() + static_cast<std::ptrdiff_t>(n)), whole_names))
        << "main prefix " << n;
  }
  for (size_t n = 1; n < names.size(); ++n) {
    EXPECT_TRUE(same(whole_main, std::vector<uint8_t>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(n))))
        << "names prefix " << n;
  }
  for (size_t pos = 0; pos < kHeaderSize + kChapterHeaderSize; ++pos) {
    for (int value = 0; value < 256; ++value) {
      std::vector<uint8_t> m = whole_main, n = whole_names;
      m[pos] = static_cast<uint8_t>(value);
      EXPECT_TRUE(same(m, whole_names)) << "main byte " << pos << " = " << value;
      if (pos < n.size()) {
        n[pos] = static_cast<uint8_t>(value);
        EXPECT_TRUE(same(whole_main, n)) << "names byte " << pos << " = " << value;
      }
    }
  }
}

// One line of `direction` and feature flags `flags`, alone in its tile.
TileData OneLineTile(uint8_t direction, uint8_t flags) {
  TileData tile;
  StyleGroup<LineData> group;
  group.style.style_id = 7;
  LineData line;
  line.f.id = 3;
  line.f.flags = flags;
  line.f.road_class = 3;
  line.f.direction = direction;
  line.name = "One Street";
  line.points = {Coord{0, 0, 0, 0, 0}, Coord{100, 0, 0, 0, 0}};
  group.features.push_back(line);
  tile.lines.push_back(group);
  return tile;
}

// A line's direction is a byte after its name that flags bit 1 announces: a
// line open both ways is written without it, as tiles were before roads had
// directions, and such a line reads as open both ways. The bit is the
// format's own: the reader takes it out of the flags, the writer refuses
// flags that carry it and a direction on anything but a line. The reader
// hands the byte over as it is (its meaning is the road parser's).
TEST(BmdReaderTest, LineDirectionIsAFlaggedByteAfterTheName) {
  std::string both;
  ASSERT_TRUE(EncodeTile(OneLineTile(kRoadBothWays, 0x01), &both));
  struct Case {
    uint8_t direction;
    size_t extra_bytes;
  } cases[] = {{kRoadBothWays, 0}, {kRoadForward, 1}, {kRoadBackward, 1}, {0x7F, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.direction));
    const TileData tile = OneLineTile(c.direction, 0x01);
    std::string main;
    ASSERT_TRUE(EncodeTile(tile, &main));
    EXPECT_EQ(main.size(), both.size() + c.extra_bytes);
    TileData back;
    ASSERT_EQ(DecodeTile(main, std::string(), &back), kResultOk);
    EXPECT_TRUE(back == tile);
    ASSERT_EQ(back.lines.size(), 1u);
    EXPECT_EQ(back.lines[0].features[0].f.direction, c.direction);
    EXPECT_EQ(back.lines[0].features[0].f.flags, 0x01) << "the direction bit is not the feature's";
    EXPECT_EQ(back.lines[0].features[0].name, "One Street");
    EXPECT_EQ(back.lines[0].features[0].points.size(), 2u);
  }

  std::string refused;
  EXPECT_FALSE(EncodeTile(OneLineTile(kRoadForward, kLineFlagDirection), &refused));
  EXPECT_FALSE(EncodeTile(OneLineTile(kRoadBothWays, kLineFlagDirection), &refused));
  TileData area;
  area.polygons.resize(1);
  area.polygons[0].features.resize(1);
  area.polygons[0].features[0].f.direction = kRoadForward;
  EXPECT_FALSE(EncodeTile(area, &refused));
}

TEST(BmdReaderTest, FindChapterGivesTheBodyOfTheFirstChapterOfItsType) {
  std::string tile;
  ASSERT_TRUE(EncodeTile(SampleTile(), &tile));
  // Two chapters of the building models appended: the first one counts.
  const std::string first = "abc";
  const std::string second = "zz";
  std::string with = tile;
  std::string with_one;
  for (const std::string* body : {&first, &second}) {
    if (body == &second) with_one = with;
    with.push_back(static_cast<char>(kChapterBuildingModels));
    const uint32_t n = static_cast<uint32_t>(body->size());
    for (int b = 0; b < 4; ++b) with.push_back(static_cast<char>((n >> (8 * b)) & 0xFF));
    with += *body;
    with[kHeaderChapterCountOffset] = static_cast<char>(with[kHeaderChapterCountOffset] + 1);
  }
  const uint8_t* body = nullptr;
  size_t length = 0;
  ASSERT_TRUE(FindChapter(U8(with), with.size(), kChapterBuildingModels, &body, &length));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body), length), first);
  ASSERT_TRUE(FindChapter(U8(with), with.size(), kChapterBuildings, &body, &length));
  EXPECT_GT(length, 0u);
  // The other readers skip the new chapter.
  TileData back;
  EXPECT_EQ(DecodeTile(with, std::string(), &back), kResultOk);
  EXPECT_EQ(back.buildings.size(), SampleTile().buildings.size());

  std::string header_only = with;
  header_only[kHeaderFlagsOffset] = static_cast<char>(kFlagsHeaderOnlyAbove + 1);
  std::string bad_magic = with;
  bad_magic[0] = 'X';
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case refused[] = {
      {"missing", tile},
      {"cut inside the chapter", with_one.substr(0, with_one.size() - 1)},
      {"cut inside a chapter header", tile.substr(0, kHeaderSize + 2)},
      {"header only", header_only},
      {"bad magic", bad_magic},
      {"short", tile.substr(0, kHeaderSize - 1)},
  };
  for (const Case& c : refused) {
    body = nullptr;
    EXPECT_FALSE(FindChapter(U8(c.bytes), c.bytes.size(), kChapterBuildingModels, &body, &length)) << c.name;
  }
  // Every prefix is read safely.
  for (size_t n = 0; n < with.size(); ++n) FindChapter(U8(with), n, kChapterBuildingModels, &body, &length);
}

TEST(BmdReaderTest, TrafficBands) {
  std::vector<TrafficBand> bands;
  // Header, two roads: tpid 0x201 with two ranges, tpid 5 with none.
  const uint8_t two[] = {0, 0, 2, 0x81, 4, 2, 3, 9, 2, 0, 255, 0x29, 5, 0};
  ASSERT_TRUE(ParseTrafficBands(two, sizeof(two), &bands));
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].tpid, 0x201u);
  EXPECT_EQ(bands[0].start, 3);
  EXPECT_EQ(bands[0].end, 9);
  EXPECT_EQ(bands[0].code, 2);
  EXPECT_EQ(bands[1].tpid, 0x201u);
  EXPECT_EQ(bands[1].end, 255);
  EXPECT_EQ(bands[1].code, 0x29);
  // Cut inside a range or a count, or with bytes after the last road.
  EXPECT_FALSE(ParseTrafficBands(two, sizeof(two) - 1, &bands));
  EXPECT_FALSE(ParseTrafficBands(two, 8, &bands));
  std::vector<uint8_t> longer(two, two + sizeof(two));
  longer.push_back(0);
  EXPECT_FALSE(ParseTrafficBands(longer.data(), longer.size(), &bands));
  // A road count far beyond the bytes fails on the bytes.
  const uint8_t huge[] = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 1, 1, 0, 0, 0};
  EXPECT_FALSE(ParseTrafficBands(huge, sizeof(huge), &bands));
}

// The names chapter is handed over where it lies: every text of the table an
// observer gets points into the buffer being read, and one walker reading
// tile after tile gives each tile its own names (none left over from the
// tile before, fewer or more of them, other languages). An observer that
// takes only the owned form gets the same table.
class NameViews : public BmdChapterObserver {
 public:
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  size_t outside = 0;
  MultiLangNamesMapVec got;
  void OnMultiNameViews(const MultiLangNameViews& names) override {
    for (const auto& language : names) {
      for (const MultiLangNameView& name : language.second) {
        const auto* at = reinterpret_cast<const uint8_t*>(name.text.data());
        if (!name.text.empty() && (at < begin || at + name.text.size() > end)) ++outside;
      }
    }
    got = OwnNames(names);
  }
};
class OwnedNames : public BmdChapterObserver {
 public:
  MultiLangNamesMapVec got;
  void OnMultiNames(const MultiLangNamesMapVec& names) override { got = names; }
};

TEST(BmdReaderTest, NameTextsAreHandedOverInTheBuffer) {
  FixtureCity city(kSeed);
  const std::vector<FixtureTileId> tiles = city.Tiles();
  TileWalker walker;
  size_t named_tiles = 0;
  // Every 7th tile, so that consecutive reads differ in names and languages.
  for (size_t i = 0; i < tiles.size(); i += 7) {
    TileData tile;
    ASSERT_TRUE(city.MakeTile(tiles[i], &tile));
    std::string main, names;
    ASSERT_TRUE(EncodeTile(tile, &main));
    ASSERT_TRUE(EncodeNames(tile.names, &names));
    NameViews views;
    views.begin = U8(names);
    views.end = views.begin + names.size();
    OwnedNames owned;
    ObserverList list{&views, &owned, nullptr, nullptr};
    ASSERT_EQ(walker.Walk(U8(main), main.size(), U8(names), names.size(), &list), kResultOk) << tiles[i].key;
    EXPECT_EQ(views.outside, 0u) << tiles[i].key;
    EXPECT_EQ(views.got, tile.names) << tiles[i].key;
    EXPECT_EQ(owned.got, tile.names) << tiles[i].key;
    if (!tile.names.empty()) ++named_tiles;
  }
  EXPECT_GT(named_tiles, 1u);
}

// One walker over names buffers whose languages come, go and come back, in
// other orders, and more of them than a tile usually holds: each read hands
// over exactly the table that was written, with texts in its buffer.
TEST(BmdReaderTest, NameTablesFollowTheLanguagesOfEachRead) {
  const std::vector<std::vector<std::string>> reads = {
      {"en", "zh", "he"},
      {"zh"},
      {"ar", "en"},
      {"en", "zh", "he"},
      {},
      {"he", "en"},
      {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "en", "zh"},
      {"zh", "a9"},
      {"en", "th", "hi", "ar", "he", "zh"},
  };
  TileData empty_tile;
  std::string main;
  ASSERT_TRUE(EncodeTile(empty_tile, &main));
  TileWalker walker;
  uint32_t id = 1;
  for (size_t r = 0; r < reads.size(); ++r) {
    MultiLangNamesMapVec table;
    for (const std::string& code : reads[r]) {
      // A different number of names per language and read.
      for (size_t i = 0; i < 1 + (r + code.size() + code[0]) % 4; ++i) {
        table[code].push_back({id, code + " name " + std::to_string(id)});
        ++id;
      }
    }
    std::string names;
    ASSERT_TRUE(EncodeNames(table, &names));
    NameViews views;
    views.begin = U8(names);
    views.end = views.begin + names.size();
    ObserverList list{&views, nullptr, nullptr, nullptr};
    ASSERT_EQ(walker.Walk(U8(main), main.size(), U8(names), names.size(), &list), kResultOk) << r;
    EXPECT_EQ(views.outside, 0u) << r;
    EXPECT_EQ(views.got, table) << r;
  }
}

// Rebuilds a tile from the chapter lists alone (names and traffic from their
// own calls), and counts texts and coordinate records that do not lie in
// the buffer being read.
class ListReader : public BmdChapterObserver {
 public:
  TileData got;
  std::vector<ChapterStop> stops;
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  size_t outside = 0;
  size_t runs_out_of_order = 0;
  size_t copies_differ = 0;
  size_t errors = 0;

  void OnError(int, int) override { ++errors; }
  void OnMultiNames(const MultiLangNamesMapVec& names) override { got.names = names; }
  void OnChapterBytes(int, const uint8_t* bytes, size_t length) override {
    ParseTrafficBands(bytes, length, &got.traffic);
  }
  void OnChapterFeatures(const ChapterFeatures& c) override {
    stops.push_back(c.stop);
    size_t next = 0;
    for (size_t s = 0; s < c.style_runs; ++s) {
      const StyleRun& run = c.styles[s];
      if (run.first != next) ++runs_out_of_order;
      next = run.first + run.count;
      switch (c.chapter) {
        case kChapterLines:
          got.lines.push_back({run.style, {}});
          for (size_t i = run.first; i < next; ++i) got.lines.back().features.push_back(Line(c.features[i]));
          break;
        case kChapterPolygons:
          got.polygons.push_back({run.style, {}});
          for (size_t i = run.first; i < next; ++i) got.polygons.back().features.push_back(Polygon(c.features[i]));
          break;
        case kChapterBuildings:
          got.buildings.push_back({run.style, {}});
          for (size_t i = run.first; i < next; ++i) got.buildings.back().features.push_back(Building(c.features[i]));
          break;
        case kChapterPoints:
          got.points.push_back({run.style, {}});
          for (size_t i = run.first; i < next; ++i) got.points.back().features.push_back(Point(c.points[i]));
          break;
      }
    }
    if (next != c.feature_count) ++runs_out_of_order;
  }

 private:
  void Inside(const void* p, size_t n) {
    const uint8_t* at = static_cast<const uint8_t*>(p);
    if (n > 0 && (at < begin || at > end || n > static_cast<size_t>(end - at))) ++outside;
  }
  // The records read one by one, checked against the whole copy.
  std::vector<Coord> Points(const CoordRecords& records) {
    Inside(records.data(), records.size() * kCoordRecordSize);
    std::vector<Coord> one_by_one;
    for (size_t i = 0; i < records.size(); ++i) one_by_one.push_back(records[i]);
    std::vector<Coord> copied(records.size());
    records.CopyTo(copied.data());
    if (!(copied == one_by_one)) ++copies_differ;
    return one_by_one;
  }
  Feature Bare(const Feature& f) {
    Feature bare = f;
    bare.name = std::string_view();
    bare.coords = CoordRecords();
    return bare;
  }
  LineData Line(const Feature& f) {
    Inside(f.name.data(), f.name.size());
    return {Bare(f), std::string(f.name), Points(f.coords)};
  }
  PolygonData Polygon(const Feature& f) {
    Inside(f.name.data(), f.name.size());
    return {Bare(f), std::string(f.name), Points(f.coords)};
  }
  BuildingData Building(const Feature& f) { return {Bare(f), Points(f.coords)}; }
  PointData Point(const PointFeature& p) {
    PointData d;
    d.p = p;
    d.p.name = std::string_view();
    d.p.sub_texts.clear();
    Inside(p.name.data(), p.name.size());
    d.name = std::string(p.name);
    for (std::string_view t : p.sub_texts) {
      Inside(t.data(), t.size());
      d.sub_texts.emplace_back(t);
    }
    return d;
  }
};

// Every tile of the city through one walker: the chapter lists hold what
// was written, with texts and records in the tile's buffer, whatever the
// tiles read before left in the walker's lists.
TEST(BmdReaderTest, ChapterListsHoldEveryTileAsWritten) {
  FixtureCity city(kSeed);
  TileWalker walker;
  size_t tiles_with_points = 0;
  for (const FixtureTileId& id : city.Tiles()) {
    TileData tile;
    ASSERT_TRUE(city.MakeTile(id, &tile)) << id.key;
    std::string main, names;
    ASSERT_TRUE(EncodeTile(tile, &main));
    ASSERT_TRUE(EncodeNames(tile.names, &names));
    ListReader lists;
    lists.begin = U8(main);
    lists.end = lists.begin + main.size();
    ObserverList all{&lists, &lists, &lists, &lists};
    // The names buffer's texts are checked elsewhere: here only the main
    // buffer's lists are looked at for where they point.
    ASSERT_EQ(walker.Walk(U8(main), main.size(), U8(names), names.size(), &all), kResultOk) << id.key;
    EXPECT_TRUE(lists.got == tile) << id.key;
    EXPECT_EQ(lists.outside, 0u) << id.key;
    EXPECT_EQ(lists.runs_out_of_order, 0u) << id.key;
    EXPECT_EQ(lists.copies_differ, 0u) << id.key;
    EXPECT_EQ(lists.errors, 0u) << id.key;
    EXPECT_EQ(lists.stops, std::vector<ChapterStop>(4, ChapterStop::kComplete)) << id.key;
    if (!tile.points.empty()) ++tiles_with_points;
  }
  EXPECT_GT(tiles_with_points, 1u);
}

// The buildings chapter (the last) cut at every length: the lists hold the
// whole buildings before the cut, in order, and say where the read
// stopped; the cut is reported after them.
TEST(BmdReaderTest, ACutChapterHandsOverTheFeaturesBeforeTheCut) {
  // The city's buildings come in their model chapter: these are made of the
  // sample tile's lines, a style and a footprint for each.
  TileData tile;
  for (const auto& group : SampleTile().lines) {
    tile.buildings.push_back({group.style, {}});
    for (const LineData& line : group.features) {
      BuildingData b;
      b.f.id = line.f.id;
      b.f.height_dm = line.f.width_dm;
      b.footprint = line.points;
      tile.buildings.back().features.push_back(b);
    }
  }
  ASSERT_GT(tile.buildings.size(), 1u);
  std::string main;
  ASSERT_TRUE(EncodeTile(tile, &main));
  const uint8_t* body = nullptr;
  size_t length = 0;
  ASSERT_TRUE(FindChapter(U8(main), main.size(), kChapterBuildings, &body, &length));
  const size_t length_at = static_cast<size_t>(body - U8(main)) - 4;
  ASSERT_EQ(length_at + 4 + length, main.size());
  std::vector<BuildingData> whole;
  for (const auto& group : tile.buildings) whole.insert(whole.end(), group.features.begin(), group.features.end());

  std::vector<ChapterStop> seen;
  size_t last_count = whole.size();
  TileWalker walker;
  for (size_t cut = length + 1; cut-- > 0;) {
    std::string damaged = main.substr(0, length_at + 4 + cut);
    for (int b = 0; b < 4; ++b) damaged[length_at + b] = static_cast<char>((cut >> (8 * b)) & 0xFF);
    ListReader lists;
    lists.begin = U8(damaged);
    lists.end = lists.begin + damaged.size();
    ObserverList only_buildings{nullptr, nullptr, nullptr, &lists};
    const int code = walker.Walk(U8(damaged), damaged.size(), nullptr, 0, &only_buildings);
    ASSERT_EQ(lists.stops.size(), 1u) << cut;
    const ChapterStop stop = lists.stops[0];
    EXPECT_EQ(code, stop == ChapterStop::kComplete ? kResultOk : kResultBadChapter) << cut;
    EXPECT_EQ(stop == ChapterStop::kComplete, cut == length) << cut;
    EXPECT_EQ(lists.errors, stop == ChapterStop::kComplete ? 0u : 1u) << cut;
    std::vector<BuildingData> got;
    for (const auto& group : lists.got.buildings) got.insert(got.end(), group.features.begin(), group.features.end());
    ASSERT_LE(got.size(), last_count) << cut;
    last_count = got.size();
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(got[i].f.id == whole[i].f.id && got[i].footprint == whole[i].footprint) << cut << " " << i;
    }
    EXPECT_EQ(lists.outside, 0u) << cut;
    EXPECT_EQ(lists.runs_out_of_order, 0u) << cut;
    if (seen.empty() || seen.back() != stop) seen.push_back(stop);
  }
  // From the whole chapter down: cut inside features and between styles,
  // then inside the style count.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), ChapterStop::kComplete);
  EXPECT_EQ(seen.back(), ChapterStop::kAtStyleCount);
  EXPECT_NE(std::find(seen.begin(), seen.end(), ChapterStop::kInStyle), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), ChapterStop::kAtStyle), seen.end());
  EXPECT_EQ(last_count, 0u);
}

}  // namespace
}  // namespace bmd
