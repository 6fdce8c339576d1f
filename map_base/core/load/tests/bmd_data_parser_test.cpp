/*
 * Runs the bmd parsers over small encoded road tiles and checks the returned buffer, the hooks,
 * the reader's codes and the log lines. The fixture wires one line observer into the observer list
 * and gives that list to a parser that counts its hooks. What the parser delivers is then read
 * from the observer, and what it reports from the log capture. Records are built by helpers with
 * fixed ids and versions, so that the logged numbers can be foretold.
 */
#include "map_base/core/load/bmd_data_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/load/tests/load_test_support.h"

namespace {

using vitrel::SmartPtr;

// A line observer that counts what it is handed and gathers its lines in a
// builder.
class LineObserver : public bmd::BmdChapterObserver, public maco::BmdLineBuilderHost {
 public:
  // Keeps a copy, so that a test can look at the names after the parse.
  void OnMultiNames(const bmd::MultiLangNamesMapVec& got) override { names = got; }
  bool OnFeatureBegin(int, const bmd::Feature&) override {
    ++features;
    return true;
  }
  // Keeping the flags in a list lets one comparison check both the number of calls and the flag
  // passed.
  void FinishLineBuilder(int32_t flag) override { finished.push_back(flag); }

  bmd::MultiLangNamesMapVec names;
  int features = 0;
  std::vector<int32_t> finished;
};

// Counts the hooks.
class CountingParser : public maco::CZvBmdMultiNameDataParser {
 public:
  using CZvBmdMultiNameDataParser::CZvBmdMultiNameDataParser;
  // Both overrides go on to the base class; without that the builder would not finish and the
  // names would not reach the observer.
  void OnParsed() override {
    ++parsed;
    CZvBmdMultiNameDataParser::OnParsed();
  }
  void BeforeBody(CZvCommonGridData* record) override {
    ++before;
    CZvBmdMultiNameDataParser::BeforeBody(record);
  }
  int parsed = 0;
  int before = 0;
};

std::string RoadTile(uint16_t version = bmd::kDataVersion, uint8_t flags = 0) {
  bmd::TileData tile;
  tile.version = version;
  tile.flags = flags;
  bmd::StyleGroup<bmd::LineData> group;
  bmd::LineData line;
  line.points.resize(2);
  line.points[1].x = 100;
  // The same line twice makes two features, the count that the full parse expects.
  group.features = {line, line};
  tile.lines.push_back(group);
  std::string bytes;
  EXPECT_TRUE(bmd::EncodeTile(tile, &bytes));
  return bytes;
}

std::string Names() {
  bmd::MultiLangNamesMapVec names;
  names["en"] = {bmd::MultiLangName{7, "Main Street"}};
  std::string bytes;
  EXPECT_TRUE(bmd::EncodeNames(names, &bytes));
  return bytes;
}

SmartPtr<CZvCommonGridData> Record(const std::string& main, const std::string& secondary = std::string()) {
  auto record = vitrel::MakeSmart<CZvCommonGridData>(2);
  record->SetData(reinterpret_cast<const uint8_t*>(main.data()), static_cast<int32_t>(main.size()));
  record->SetExtraData(reinterpret_cast<const uint8_t*>(secondary.data()), static_cast<int32_t>(secondary.size()));
  record->SetGuid(0x1234);
  record->SetVersion(8001);
  return record;
}

// Members are built in this order and destroyed in reverse, so the parser goes before the list it
// points to, and the list before the line observer.
class BmdDataParserTest : public ::testing::Test {
 protected:
  LineObserver line_;
  bmd::ObserverList observers_{nullptr, &line_, nullptr, nullptr};
  CountingParser parser_{&observers_};
  loadtest::LogCapture log_;
};

TEST_F(BmdDataParserTest, EmptyMainBufferRunsNoHook) {
  // The names are present on purpose: they would reach the observer if BeforeBody ran despite the
  // empty main buffer.
  SmartPtr<CZvCommonGridData> record = Record(std::string(), Names());
  EXPECT_EQ(parser_.Parse(record.Get(), true), nullptr);
  EXPECT_EQ(parser_.Parse(nullptr, true), nullptr);
  EXPECT_EQ(parser_.before, 0);
  EXPECT_EQ(parser_.parsed, 0);
  EXPECT_TRUE(line_.names.empty());
}

TEST_F(BmdDataParserTest, FullParseReadsNamesThenBodyThenFinishesTheBuilder) {
  const std::string main = RoadTile();
  SmartPtr<CZvCommonGridData> record = Record(main, Names());
  EXPECT_EQ(parser_.Parse(record.Get(), true), record->GetData());
  EXPECT_EQ(parser_.before, 1);
  EXPECT_EQ(parser_.parsed, 1);
  ASSERT_EQ(line_.names.count("en"), 1u);
  EXPECT_EQ(line_.names["en"][0].text, "Main Street");
  EXPECT_EQ(line_.features, 2);
  // Exactly one call, with flag 0.
  EXPECT_EQ(line_.finished, std::vector<int32_t>{0});
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(BmdDataParserTest, FailureCodesAreLoggedExceptTheSilentHeaderCode) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t code;
    size_t logged;
  };
  std::string truncated = RoadTile();
  // Cutting three bytes off the end leaves the header whole, so the read gets past it and fails in
  // a chapter.
  truncated.resize(truncated.size() - 3);
  const Case cases[] = {
      {"version 9000", RoadTile(9000), bmd::kResultBadVersion, 1},
      {"five bytes", std::string("BM\x40\x1F\x00", 5), bmd::kResultBadHeader, 0},
      {"truncated chapter", truncated, bmd::kResultBadChapter, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one capture, so lines of the previous case would spoil the counts.
    log_.lines.clear();
    SmartPtr<CZvCommonGridData> record = Record(c.bytes);
    EXPECT_EQ(parser_.Parse(record.Get(), true), nullptr);
    EXPECT_EQ(parser_.GetLastCode(), c.code);
    EXPECT_EQ(log_.Count("parse failed."), c.logged);
    if (c.logged != 0) {
      // Error level, module "mapcore", tag "expand"; the code comes last.
      EXPECT_EQ(log_.Count("64|mapcore|expand|"), 1u);
      EXPECT_EQ(log_.Count(", " + std::to_string(c.code)), 1u);
      // 4660 is the record's guid 0x1234 in decimal and 2 the value it was constructed with; then
      // come the buffer size and the record's version. That is 8001 even for the tile encoded as
      // version 9000, so the line shows the record's version, not the tile's.
      EXPECT_EQ(log_.Count("4660, 2, " + std::to_string(c.bytes.size()) + ", 8001, 0, "), 1u);
    }
  }
}

TEST_F(BmdDataParserTest, MissingObserverIsCodeOne) {
  // A default list holds no line observer for the road kind to use. The common parser is taken
  // here, so no name pass comes before the body.
  bmd::ObserverList none;
  maco::CZvBmdCommonDataParser parser(&none, bmd::kKindRoad);
  SmartPtr<CZvCommonGridData> record = Record(RoadTile());
  EXPECT_EQ(parser.Parse(record.Get(), true), nullptr);
  EXPECT_EQ(parser.GetLastCode(), bmd::kResultObserverMissing);
  EXPECT_EQ(log_.Count("parse failed."), 1u);
}

TEST_F(BmdDataParserTest, HeaderReadSetsTheHeaderResult) {
  // 0xAC is 1010 1100 in binary: the high nibble is 0xA, and bits 3 and 2 are both set.
  SmartPtr<CZvCommonGridData> record = Record(RoadTile(bmd::kDataVersion, 0xAC));
  EXPECT_EQ(parser_.Parse(record.Get(), false), record->GetData());
  EXPECT_EQ(parser_.GetHeaderHighNibble(), 0xAu);
  EXPECT_EQ(parser_.GetHeaderBit3(), 1);
  EXPECT_EQ(parser_.GetHeaderBit2(), 1);
  // The header read runs no body and no name pass.
  EXPECT_EQ(parser_.before, 0);
  EXPECT_EQ(line_.features, 0);

  maco::CZvBmdCommonDataParser plain(&observers_, bmd::kKindRoad);
  maco::BmdDataDesc desc;
  // The explicit length 5 keeps the final zero byte, at which a plain literal would end after
  // four. Five bytes are one short of what the header read accepts.
  const std::string five("BM\x40\x1F\x00", 5);
  desc.buffer = reinterpret_cast<const uint8_t*>(five.data());
  desc.length = 5;
  EXPECT_EQ(plain.ParseHeader(desc), nullptr);
  // A refused header read leaves the result alone, so bit 2 still has its initial 1.
  EXPECT_EQ(plain.GetHeaderBit2(), 1);
}

TEST_F(BmdDataParserTest, MultiNamePassNeedsObserversAndSecondaryBytes) {
  SmartPtr<CZvCommonGridData> without = Record(RoadTile());
  EXPECT_EQ(maco::CZvBmdMultiNameDataParser::ParseMultiName(&observers_, without.Get()), nullptr);
  SmartPtr<CZvCommonGridData> with = Record(RoadTile(), Names());
  EXPECT_EQ(maco::CZvBmdMultiNameDataParser::ParseMultiName(nullptr, with.Get()), nullptr);
  EXPECT_TRUE(line_.names.empty());
  EXPECT_EQ(maco::CZvBmdMultiNameDataParser::ParseMultiName(&observers_, with.Get()), with->GetExtraData());
  EXPECT_EQ(line_.names.size(), 1u);

  // A tile of an unaccepted version stands in the secondary buffer, so the name pass fails with a
  // logged code rather than the silent header one.
  SmartPtr<CZvCommonGridData> bad = Record(RoadTile(), RoadTile(9000));
  EXPECT_EQ(maco::CZvBmdMultiNameDataParser::ParseMultiName(&observers_, bad.Get()), nullptr);
  EXPECT_EQ(log_.Count("parse multiNaming failed."), 1u);
}

}  // namespace
