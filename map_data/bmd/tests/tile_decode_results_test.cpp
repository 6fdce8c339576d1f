// What the reader hands over for every tile of the fixture city (base-map,
// road and subway tiles) and for the dense tile, against checksums recorded
// once from the reader as it was before its decode was reworked: every
// callback with all its arguments, for each request kind, and for the whole
// decode of a tile from its response envelope, by request kinds and by one
// walk (TileWalker over a ResponseDecoder's buffers).
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devkit/fixture/dense_tile.h"
#include "devkit/fixture/fixture_city.h"
#include "map_data/bmd/bmd_reader.h"
#include "map_data/bmd/tile_envelope.h"

namespace bmd {
namespace decode_results {
namespace {

constexpr uint64_t kSeed = 1;

// FNV-1a, 64 bits.
class Digest {
 public:
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 0x100000001B3ull;
  }
  void U64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Bytes(b, sizeof(b));
  }
  void Text(std::string_view s) {
    U64(s.size());
    Bytes(s.data(), s.size());
  }
  void F32(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    U64(bits);
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

void Hash(Digest* d, const MultiLangNamesMapVec& names) {
  d->U64(names.size());
  for (const auto& lang : names) {
    d->Text(lang.first);
    d->U64(lang.second.size());
    for (const MultiLangName& n : lang.second) {
      d->U64(n.id);
      d->Text(n.text);
    }
  }
}
void Hash(Digest* d, const StyleRecord& s) {
  d->U64(s.word0);
  d->U64(s.word1);
  d->U64(s.kind);
  d->U64(s.level);
  d->F32(s.min_level);
  d->F32(s.max_level);
  d->U64(s.style_id);
}
void Hash(Digest* d, const Feature& f) {
  for (uint64_t v : {uint64_t{f.id}, uint64_t{f.flags}, uint64_t{f.attribute}, uint64_t{f.order}, uint64_t{f.level},
                     uint64_t{f.road_class}, uint64_t{f.width_dm}, uint64_t{f.tpid}, uint64_t{f.direction},
                     uint64_t{f.area_kind}, uint64_t{f.name_id}, uint64_t{f.height_dm}, uint64_t{f.base_height_dm},
                     uint64_t{f.roof_kind}, uint64_t{f.colour}}) {
    d->U64(v);
  }
  d->Text(f.name);
}
void Hash(Digest* d, const Coord* coords, size_t count) {
  d->U64(count);
  for (size_t i = 0; i < count; ++i) {
    const Coord& c = coords[i];
    for (uint64_t v : {uint64_t(uint32_t(c.x)), uint64_t(uint32_t(c.y)), uint64_t(uint16_t(c.height)),
                       uint64_t{c.value}, uint64_t{c.flags}}) {
      d->U64(v);
    }
  }
}
void Hash(Digest* d, const PointFeature& p) {
  for (uint64_t v :
       {uint64_t{p.id_a}, uint64_t{p.id_b}, uint64_t{p.anchor}, uint64_t{p.priority}, uint64_t{p.text_size},
        uint64_t{p.text_flags}, uint64_t{p.name_id}, uint64_t(uint32_t(p.x)), uint64_t(uint32_t(p.y)),
        uint64_t(uint32_t(p.alt_x)), uint64_t(uint32_t(p.alt_y)), uint64_t{p.value}}) {
    d->U64(v);
  }
  d->U64(p.icons.size());
  for (uint16_t icon : p.icons) d->U64(icon);
  d->Text(p.name);
  d->U64(p.sub_texts.size());
  for (std::string_view s : p.sub_texts) d->Text(s);
}

// Styles and features the observers turn down, so that the reader's skips
// count too: a quarter of the styles, a seventh of the features.
bool TakesStyle(int chapter, const StyleRecord& s) { return (s.style_id + static_cast<uint32_t>(chapter)) % 4 != 3; }
bool TakesFeature(const Feature& f) { return f.id % 7 != 3; }

// Every call in order, with its arguments.
class SequenceRecorder : public BmdChapterObserver {
 public:
  Digest d;
  void OnParseDone() override { d.U64(1); }
  void OnHeaderInfo(uint32_t nibble) override {
    d.U64(2);
    d.U64(nibble);
  }
  void OnError(int chapter, int code) override {
    d.U64(3);
    d.U64(static_cast<uint64_t>(chapter));
    d.U64(static_cast<uint64_t>(code));
  }
  void OnMultiNames(const MultiLangNamesMapVec& names) override {
    d.U64(4);
    Hash(&d, names);
  }
  void OnChapterBegin(int chapter, const uint8_t* body, size_t length) override {
    d.U64(5);
    d.U64(static_cast<uint64_t>(chapter));
    d.U64(length);
    d.Bytes(body, length);
  }
  void OnChapterEnd(int chapter) override {
    d.U64(6);
    d.U64(static_cast<uint64_t>(chapter));
  }
  void OnChapterData(int chapter) override {
    d.U64(7);
    d.U64(static_cast<uint64_t>(chapter));
  }
  bool OnStyleCount(int chapter, uint32_t count) override {
    d.U64(8);
    d.U64(static_cast<uint64_t>(chapter));
    d.U64(count);
    return true;
  }
  bool OnStyleBegin(int chapter, const StyleRecord& style) override {
    d.U64(9);
    d.U64(static_cast<uint64_t>(chapter));
    Hash(&d, style);
    return TakesStyle(chapter, style);
  }
  bool OnStyleEnd(int chapter) override {
    d.U64(10);
    d.U64(static_cast<uint64_t>(chapter));
    return true;
  }
  bool OnFeatureBegin(int chapter, const Feature& feature) override {
    d.U64(11);
    d.U64(static_cast<uint64_t>(chapter));
    Hash(&d, feature);
    return TakesFeature(feature);
  }
  void OnFeaturePoints(int chapter, const Coord* coords, size_t count) override {
    d.U64(12);
    d.U64(static_cast<uint64_t>(chapter));
    Hash(&d, coords, count);
  }
  bool OnPointFeature(int chapter, const PointFeature& feature) override {
    d.U64(13);
    d.U64(static_cast<uint64_t>(chapter));
    Hash(&d, feature);
    return true;
  }
  void OnFeatureEnd(int chapter) override {
    d.U64(14);
    d.U64(static_cast<uint64_t>(chapter));
  }
  void OnChapterBytes(int flag, const uint8_t* bytes, size_t length) override {
    d.U64(15);
    d.U64(static_cast<uint64_t>(flag));
    d.U64(length);
    d.Bytes(bytes, length);
  }
};

// What a decode gives, as content: each chapter (its calls from begin to
// end), each name table, each undecoded chapter, header information and
// errors as one delivery each; the set of distinct deliveries, whatever
// their order and however often each came.
class ContentRecorder : public BmdChapterObserver {
 public:
  std::vector<uint64_t> deliveries;

  uint64_t Value() const {
    std::vector<uint64_t> set = deliveries;
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    Digest d;
    d.U64(set.size());
    for (uint64_t v : set) d.U64(v);
    return d.value();
  }

  void OnHeaderInfo(uint32_t nibble) override {
    Digest d;
    d.U64(2);
    d.U64(nibble);
    deliveries.push_back(d.value());
  }
  void OnError(int chapter, int code) override {
    Digest d;
    d.U64(3);
    d.U64(static_cast<uint64_t>(chapter));
    d.U64(static_cast<uint64_t>(code));
    deliveries.push_back(d.value());
  }
  void OnMultiNames(const MultiLangNamesMapVec& names) override {
    Digest d;
    d.U64(4);
    Hash(&d, names);
    deliveries.push_back(d.value());
  }
  void OnChapterBegin(int chapter, const uint8_t* body, size_t length) override {
    chapter_ = Digest();
    chapter_.U64(5);
    chapter_.U64(static_cast<uint64_t>(chapter));
    chapter_.U64(length);
    chapter_.Bytes(body, length);
  }
  void OnChapterEnd(int chapter) override {
    chapter_.U64(6);
    chapter_.U64(static_cast<uint64_t>(chapter));
    deliveries.push_back(chapter_.value());
  }
  void OnChapterData(int chapter) override {
    chapter_.U64(7);
    chapter_.U64(static_cast<uint64_t>(chapter));
  }
  bool OnStyleCount(int chapter, uint32_t count) override {
    chapter_.U64(8);
    chapter_.U64(static_cast<uint64_t>(chapter));
    chapter_.U64(count);
    return true;
  }
  bool OnStyleBegin(int chapter, const StyleRecord& style) override {
    chapter_.U64(9);
    chapter_.U64(static_cast<uint64_t>(chapter));
    Hash(&chapter_, style);
    return TakesStyle(chapter, style);
  }
  bool OnStyleEnd(int chapter) override {
    chapter_.U64(10);
    chapter_.U64(static_cast<uint64_t>(chapter));
    return true;
  }
  bool OnFeatureBegin(int chapter, const Feature& feature) override {
    chapter_.U64(11);
    chapter_.U64(static_cast<uint64_t>(chapter));
    Hash(&chapter_, feature);
    return TakesFeature(feature);
  }
  void OnFeaturePoints(int chapter, const Coord* coords, size_t count) override {
    chapter_.U64(12);
    chapter_.U64(static_cast<uint64_t>(chapter));
    Hash(&chapter_, coords, count);
  }
  bool OnPointFeature(int chapter, const PointFeature& feature) override {
    chapter_.U64(13);
    chapter_.U64(static_cast<uint64_t>(chapter));
    Hash(&chapter_, feature);
    return true;
  }
  void OnFeatureEnd(int chapter) override {
    chapter_.U64(14);
    chapter_.U64(static_cast<uint64_t>(chapter));
  }
  void OnChapterBytes(int flag, const uint8_t* bytes, size_t length) override {
    Digest d;
    d.U64(15);
    d.U64(static_cast<uint64_t>(flag));
    d.U64(length);
    d.Bytes(bytes, length);
    deliveries.push_back(d.value());
  }

 private:
  Digest chapter_;
};

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The tile sets: each a list of response envelopes of one tile.
struct TileSet {
  const char* name;
  std::vector<std::string> envelopes;
};

std::vector<std::string> Values(const std::map<uint64_t, std::string>& tiles) {
  std::vector<std::string> out;
  for (const auto& t : tiles) out.push_back(t.second);
  return out;
}

std::vector<TileSet> TileSets() {
  std::vector<TileSet> sets;
  std::map<uint64_t, std::string> tiles;
  EXPECT_TRUE(MakeFixtureTileSet(kSeed, &tiles));
  sets.push_back({"base map", Values(tiles)});
  EXPECT_TRUE(MakeFixtureRoadTileSet(kSeed, &tiles));
  sets.push_back({"road", Values(tiles)});
  EXPECT_TRUE(MakeFixtureSubwayTileSet(kSeed, &tiles));
  sets.push_back({"subway", Values(tiles)});
  TileResponse dense;
  dense.blobs.resize(1);
  EXPECT_TRUE(MakeDenseBlob(kSeed, &dense.blobs[0]));
  std::string bytes;
  EXPECT_TRUE(EncodeResponse(dense, &bytes));
  sets.push_back({"dense", {bytes}});
  return sets;
}

// Every request kind over a tile's buffers (kind 6 over the names buffer
// too), each observer slot its own recorder.
uint64_t EveryKind(const TileBlob& blob) {
  Digest d;
  for (const std::string* buffer : {&blob.main, &blob.names}) {
    for (int kind = kKindRoad; kind <= kKindLast; ++kind) {
      SequenceRecorder point, line, polygon, building;
      ObserverList list{&point, &line, &polygon, &building};
      d.U64(static_cast<uint64_t>(kind));
      d.U64(static_cast<uint64_t>(DataParse(U8(*buffer), buffer->size(), &list, kind)));
      for (const SequenceRecorder* r : {&point, &line, &polygon, &building}) d.U64(r->d.value());
    }
  }
  return d.value();
}

void HashBlob(Digest* d, const TileBlob& blob) {
  d->U64(blob.key);
  d->U64(blob.data_type);
  d->U64(blob.version);
  d->Text(blob.main);
  d->Text(blob.names);
}

// The decode of a whole tile as the online path had it: the envelope, then
// the standard kind, the buildings and the traffic kind over the main
// buffer and the names kind over the names buffer, up to the first failure.
uint64_t WholeTileByKinds(const std::string& envelope) {
  Digest d;
  TileResponse response;
  d.U64(DecodeResponse(U8(envelope), envelope.size(), &response));
  d.U64(response.status);
  d.U64(response.blobs.size());
  for (const TileBlob& blob : response.blobs) {
    HashBlob(&d, blob);
    ContentRecorder rec;
    ObserverList all{&rec, &rec, &rec, &rec};
    int code = DataParse(U8(blob.main), blob.main.size(), &all, kKindStandard);
    if (code == kResultOk) code = DataParse(U8(blob.main), blob.main.size(), &all, kKindBuildings);
    if (code == kResultOk) code = DataParse(U8(blob.main), blob.main.size(), &all, kKindTraffic);
    if (code == kResultOk && !blob.names.empty()) {
      code = DataParse(U8(blob.names), blob.names.size(), &all, kKindMultiNames);
    }
    d.U64(static_cast<uint64_t>(code));
    d.U64(rec.Value());
  }
  return d.value();
}

// The same decode as the online path has it now: the response decoder, then
// one walk over both buffers.
uint64_t WholeTileWalked(const std::string& envelope) {
  Digest d;
  ResponseDecoder decoder;
  d.U64(decoder.Decode(U8(envelope), envelope.size()));
  d.U64(decoder.status());
  d.U64(decoder.blobs().size());
  TileWalker walker;
  for (const TileBlobView& view : decoder.blobs()) {
    TileBlob blob;
    blob.key = view.key;
    blob.data_type = view.data_type;
    blob.version = view.version;
    blob.main.assign(reinterpret_cast<const char*>(view.main), view.main_size);
    blob.names.assign(reinterpret_cast<const char*>(view.names), view.names_size);
    HashBlob(&d, blob);
    ContentRecorder rec;
    ObserverList all{&rec, &rec, &rec, &rec};
    d.U64(static_cast<uint64_t>(walker.Walk(view.main, view.main_size, view.names, view.names_size, &all)));
    d.U64(rec.Value());
  }
  return d.value();
}

uint64_t OverTiles(const TileSet& set, const std::function<uint64_t(const std::string&)>& decode) {
  Digest d;
  for (const std::string& envelope : set.envelopes) d.U64(decode(envelope));
  return d.value();
}

// The checksums, recorded once from the reader as it was (the base-map, road
// and subway sets again, by that reader, once the fixture city's names came in
// English, Chinese, Hebrew and French; the base-map set again once its tiles
// held the areas' names as named points; the base-map and road sets again,
// by that reader, once the side streets were written as class 8 and the
// park's pond as water of its own).
struct Recorded {
  const char* set;
  uint64_t every_kind;
  uint64_t whole_tile;
};
const Recorded kRecorded[] = {
    {"base map", 0x55bb7410e2856092ull, 0x8bb7e6d5a6fef022ull},
    {"road", 0x19918eecac09b1c0ull, 0x83e6bbe99af87ed6ull},
    {"subway", 0xb9f8a1dde95a0cbbull, 0x7730e63311127cc7ull},
    {"dense", 0x7d9007a486a65289ull, 0x3ae269b56ad6bb1eull},
};

TEST(TileDecodeResultsTest, TileSetsAreTheRecordedOnes) {
  const std::vector<TileSet> sets = TileSets();
  ASSERT_EQ(sets.size(), sizeof(kRecorded) / sizeof(kRecorded[0]));
  EXPECT_EQ(sets[0].envelopes.size(), 345u);
  // The dense tile is dense: tens of thousands of points.
  TileData dense;
  MakeDenseTile(kSeed, &dense);
  size_t points = 0;
  for (const auto& g : dense.lines) {
    for (const auto& f : g.features) points += f.points.size();
  }
  for (const auto& g : dense.polygons) {
    for (const auto& f : g.features) points += f.points.size();
  }
  for (const auto& g : dense.buildings) {
    for (const auto& f : g.features) points += f.footprint.size();
  }
  EXPECT_GT(points, 40000u);
}

TEST(TileDecodeResultsTest, EveryRequestKindGivesWhatItGaveBefore) {
  const std::vector<TileSet> sets = TileSets();
  for (size_t i = 0; i < sets.size(); ++i) {
    const uint64_t got = OverTiles(sets[i], [](const std::string& envelope) {
      TileResponse response;
      EXPECT_TRUE(DecodeResponse(U8(envelope), envelope.size(), &response));
      Digest d;
      for (const TileBlob& blob : response.blobs) d.U64(EveryKind(blob));
      return d.value();
    });
    EXPECT_EQ(got, kRecorded[i].every_kind) << sets[i].name << std::hex << " 0x" << got;
  }
}

// Both forms of the online path: the request kinds one after another over
// the owned buffers of DecodeResponse, and one walk over the buffers of a
// response decoder; one decoder and one walker over a whole tile set too,
// so that what they keep from tile to tile changes nothing.
TEST(TileDecodeResultsTest, WholeTileDecodeGivesWhatItGaveBefore) {
  const std::vector<TileSet> sets = TileSets();
  for (size_t i = 0; i < sets.size(); ++i) {
    const uint64_t by_kinds = OverTiles(sets[i], WholeTileByKinds);
    EXPECT_EQ(by_kinds, kRecorded[i].whole_tile) << sets[i].name << std::hex << " 0x" << by_kinds;
    const uint64_t walked = OverTiles(sets[i], WholeTileWalked);
    EXPECT_EQ(walked, kRecorded[i].whole_tile) << sets[i].name << std::hex << " 0x" << walked;
  }
}

TEST(TileDecodeResultsTest, OneDecoderAndWalkerReadTileAfterTile) {
  std::vector<TileSet> sets = TileSets();
  // The dense tile between the city's, so that the kept buffers shrink and
  // grow again.
  std::vector<std::string> mixed = sets[0].envelopes;
  mixed.insert(mixed.begin() + static_cast<std::ptrdiff_t>(mixed.size() / 2), sets[3].envelopes[0]);
  ResponseDecoder decoder;
  TileWalker walker;
  for (const std::string& envelope : mixed) {
    ContentRecorder kept, fresh;
    ObserverList kept_list{&kept, &kept, &kept, &kept};
    ObserverList fresh_list{&fresh, &fresh, &fresh, &fresh};
    ASSERT_TRUE(decoder.Decode(U8(envelope), envelope.size()));
    ASSERT_EQ(decoder.blobs().size(), 1u);
    const TileBlobView& view = decoder.blobs()[0];
    ASSERT_EQ(walker.Walk(view.main, view.main_size, view.names, view.names_size, &kept_list), kResultOk);
    TileResponse response;
    ASSERT_TRUE(DecodeResponse(U8(envelope), envelope.size(), &response));
    const TileBlob& blob = response.blobs[0];
    EXPECT_EQ(blob.key, view.key);
    EXPECT_EQ(blob.main, std::string(reinterpret_cast<const char*>(view.main), view.main_size));
    EXPECT_EQ(blob.names, std::string(reinterpret_cast<const char*>(view.names), view.names_size));
    TileWalker once;
    ASSERT_EQ(once.Walk(U8(blob.main), blob.main.size(), U8(blob.names), blob.names.size(), &fresh_list), kResultOk);
    EXPECT_EQ(kept.Value(), fresh.Value()) << std::hex << blob.key;
  }
}

}  // namespace
}  // namespace decode_results
}  // namespace bmd
