// The junction's cards without drawing: the anchor choice (a card waits for
// its point to hold still, tries corners, gives up the ones that leave the
// viewport or cover the guide line), the card rectangle's insets and scale,
// and the cards and guide boards the data service makes of a blob's label
// icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "junction/cross_card_objects.h"
#include "junction/cross_render_object_kinds.h"
#include "junction/cross_result_codes.h"
#include "junction/cross_roads_map_svc.h"
#include "junction/tests/junction_blob_writer.h"
#include "junction/vector_cross_scene.h"
#include "junction/vector_cross_types.h"

namespace {

using junction_test::Bytes;
using junction_test::Chunk;
using junction_test::Join;

const CrossRect kViewport{0, 0, 400, 300};

bool Near(const vitrel::Vector2f& a, float x, float y) { return fabsf(a.x - x) < 1e-6f && fabsf(a.y - y) < 1e-6f; }

TEST(JunctionCardAnchorTest, ACardWaitsUntilItsPointHoldsStill) {
  CrossCardAnchorState state;
  // Each frame a new point: never chosen.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_FALSE(state.Choose(vitrel::Vector3f(10.0f * i, 20.0f, 0.5f), kViewport, 0, true)) << i;
  }
  EXPECT_FALSE(state.IsAnchorSet());
  // The same point again: chosen, no preset so by the screen half (left).
  ASSERT_TRUE(state.Choose(vitrel::Vector3f(50.0f, 20.0f, 0.5f), kViewport, 0, true));
  EXPECT_TRUE(state.IsAnchorSet());
  EXPECT_TRUE(Near(state.GetAnchor(), 0.0f, 1.0f));
  EXPECT_EQ(state.GetMode(), kCrossAnchorTrying);
  EXPECT_EQ(state.GetAvailable().size(), 4u);

  // Right half of the screen and a moving point that then holds still.
  CrossCardAnchorState right;
  EXPECT_FALSE(right.Choose(vitrel::Vector3f(300.0f, 20.0f, 0.5f), kViewport, 0, true));
  ASSERT_TRUE(right.Choose(vitrel::Vector3f(300.0f, 20.0f, 0.5f), kViewport, 0, true));
  EXPECT_TRUE(Near(right.GetAnchor(), 1.0f, 1.0f));
}

TEST(JunctionCardAnchorTest, PresetsAndCardsThatDoNotAvoidTheGuideLine) {
  struct Case {
    uint8_t flags;
    float ax, ay;
  };
  // Bits 4-7 are the preset + 1; 0 and values above 9 choose by the screen
  // half (a point left of the middle: (0, 1)).
  const Case cases[] = {{0x10, 0, 1},       {0x20, 1, 1},    {0x30, 0, 0},    {0x40, 1, 0},
                        {0x50, 0.5f, 0.5f}, {0x60, 0.5f, 0}, {0x70, 0.5f, 1}, {0x80, 0, 0.5f},
                        {0x90, 1, 0.5f},    {0xA0, 0, 1},    {0x00, 0, 1}};
  for (const Case& c : cases) {
    CrossCardAnchorState state;
    const vitrel::Vector3f still(0.0f, 0.0f, 0.0f);  // the reset's last point: still at once
    ASSERT_TRUE(state.Choose(still, kViewport, c.flags, false)) << int(c.flags);
    EXPECT_TRUE(Near(state.GetAnchor(), c.ax, c.ay)) << int(c.flags);
    // Without avoid-overlap the first anchor is final: drawn every frame.
    EXPECT_EQ(state.GetMode(), kCrossAnchorSettled) << int(c.flags);
    EXPECT_TRUE(state.GetAvailable().empty());
    EXPECT_FALSE(state.NeedsRect(false));
    EXPECT_TRUE(state.Judge(false, false, false, false));
    EXPECT_TRUE(state.Choose(still, kViewport, c.flags, false));
    EXPECT_TRUE(state.Judge(false, false, false, false));
  }
}

TEST(JunctionCardAnchorTest, RejectedCornersAreTriedInTurnAndTheFirstOverlappingOneIsKept) {
  CrossCardAnchorState state;
  const vitrel::Vector3f still(0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(state.Choose(still, kViewport, 0x10, true));  // preset (0, 1): corner 0
  // Corner 0 overlaps the guide line: rejected, nothing drawn.
  ASSERT_TRUE(state.NeedsRect(true));
  EXPECT_FALSE(state.Judge(true, true, true, true));
  EXPECT_EQ(state.GetRejected().count(0), 1u);
  EXPECT_EQ(state.GetAvailable().count(0), 0u);
  EXPECT_EQ(state.GetMode(), kCrossAnchorWaiting);
  // Waiting: the next frame tries the first corner left (key 1: (1, 1)).
  ASSERT_TRUE(state.Choose(still, kViewport, 0x10, true));
  EXPECT_TRUE(Near(state.GetAnchor(), 1.0f, 1.0f));
  // It leaves the viewport: dropped for good, not recorded as rejected.
  EXPECT_FALSE(state.Judge(true, true, false, false));
  EXPECT_EQ(state.GetRejected().count(1), 0u);
  // Keys 2 and 3 overlap too.
  for (int32_t key : {2, 3}) {
    ASSERT_TRUE(state.Choose(still, kViewport, 0x10, true));
    EXPECT_EQ(CornerIndex(0, state.GetAnchor().x, state.GetAnchor().y), key);
    EXPECT_FALSE(state.Judge(true, true, true, true));
  }
  EXPECT_TRUE(state.GetAvailable().empty());
  // None left: the first rejected corner is drawn although it overlaps.
  ASSERT_TRUE(state.Choose(still, kViewport, 0x10, true));
  EXPECT_TRUE(Near(state.GetAnchor(), 0.0f, 1.0f));
  EXPECT_EQ(state.GetMode(), kCrossAnchorSettled);
  EXPECT_TRUE(state.Judge(true, false, false, false));
  // A failed measurement while trying draws nothing and keeps the corner.
  CrossCardAnchorState other;
  ASSERT_TRUE(other.Choose(still, kViewport, 0x10, true));
  EXPECT_FALSE(other.Judge(true, false, false, false));
  EXPECT_EQ(other.GetMode(), kCrossAnchorTrying);
  EXPECT_EQ(other.GetAvailable().size(), 4u);
  // A free corner settles.
  EXPECT_TRUE(other.Judge(true, true, true, false));
  EXPECT_EQ(other.GetMode(), kCrossAnchorSettled);
  // The reset brings back all four corners.
  other.Reset();
  EXPECT_FALSE(other.IsAnchorSet());
  EXPECT_EQ(other.GetAvailable().size(), 4u);
  EXPECT_TRUE(other.GetRejected().empty());
}

TEST(JunctionCardGeometryTest, RectangleInsetsFollowTheAnchorCornerAndTheScaleTheViewport) {
  struct Case {
    float ax, ay, scale;
    CrossRect expected;
  };
  const CrossRect q{100, 200, 300, 400};
  // Scale 1.6: a = (int)25.6 = 25, b = (int)51.2 = 51.
  const Case cases[] = {
      {0, 1, 1.0f, {132, 216, 284, 368}}, {1, 1, 1.0f, {116, 216, 268, 368}},       {0, 0, 1.0f, {132, 232, 284, 384}},
      {1, 0, 1.0f, {116, 232, 268, 384}}, {0.5f, 0.5f, 1.0f, {132, 216, 284, 368}}, {1, 1, 1.6f, {125, 225, 249, 349}},
  };
  for (const Case& c : cases) {
    const CrossRect r = ShiftRectByCorner(q, vitrel::Vector2f{c.ax, c.ay}, c.scale);
    EXPECT_DOUBLE_EQ(r.x0, c.expected.x0) << c.ax << "," << c.ay << " x" << c.scale;
    EXPECT_DOUBLE_EQ(r.y0, c.expected.y0) << c.ax << "," << c.ay << " x" << c.scale;
    EXPECT_DOUBLE_EQ(r.x1, c.expected.x1) << c.ax << "," << c.ay << " x" << c.scale;
    EXPECT_DOUBLE_EQ(r.y1, c.expected.y1) << c.ax << "," << c.ay << " x" << c.scale;
  }
  EXPECT_NEAR(CrossCardScale(CrossRect{0, 0, 500, 1120}), 1.6, 1e-6);
  EXPECT_NEAR(CrossCardScale(CrossRect{0, 0, 0, 0}), 0.8, 1e-6);
  EXPECT_NEAR(CrossCardScale(CrossRect{0, 10, 500, 10}), 0.8, 1e-6);
}

// A label-icon record: kind and flags, a quantised point, style items
// (placeholder, codes, cell) and a text.
void Icon(Bytes& b, uint8_t kind, uint8_t flags, uint16_t x, uint16_t y, uint16_t z,
          const std::vector<std::array<uint32_t, 4>>& items, const std::string& text) {
  b.U32(static_cast<uint32_t>(kind) | (static_cast<uint32_t>(flags) << 8)).U16(x).U16(y).U16(z);
  b.U32(static_cast<uint32_t>(items.size()));
  for (const auto& item : items) b.U32(item[0]).U32(item[1]).U32(item[2]).U16(static_cast<uint16_t>(item[3]));
  b.U8(0).U32(static_cast<uint32_t>(text.size())).Text(text);
}

TEST(JunctionCardServiceTest, LabelIconsBecomeCardsGuideBoardsAndLabelRecords) {
  Bytes icons;
  icons.U32(6);
  Icon(icons, kCrossCardKindGuideBoard, 0, 900, 900, 0, {}, "<div/>");  // no board there: skipped
  Icon(icons, kCrossCardKindCard, 0x03, 50, 60, 0, {{1, 7, 8, 0}}, "<div>{bg-1}</div>");
  Icon(icons, kCrossCardKindGuideBoard, 0, 14, 20, 3, {{2, 5, 6, 3}}, "<div>{icon-2}</div>");
  Icon(icons, kCrossLabelIconPlain, 0, 30, 30, 0, {{0, 11, 12, 4}}, "");
  Icon(icons, kCrossLabelIconText, 0, 40, 30, 0, {{0, 13, 14, 5}}, "Exit");
  Icon(icons, 9, 0, 40, 30, 0, {{0, 13, 14, 5}}, "ignored");
  const Bytes pairs = junction_test::PointPairs({{10, 20, 0, 18, 20, 6}}, {{1, kCrossPairGuideBoard}});
  const std::vector<uint8_t> body =
      Join({Chunk("DCFF", junction_test::Line(8.0f, 1.0f, {{0, 0, 0}, {50, 60, 0}, {120, 60, 0}})),
            Chunk("ACFF", pairs), Chunk("HCFF", icons),
            Chunk("ICFF", junction_test::CommonData("{\"showSky\":\"0\",\"serverDrawArrow\":\"1\"}"))});
  const std::vector<uint8_t> buffer = junction_test::SingleBuffer(junction_test::Blob(body));
  CrossRoadsMapSvc service(nullptr, kVectorCrossTraceId);
  VectorCrossOverlayData overlay;
  CrossViewParams params;
  params.areaRect = VectorCrossAreaRect{0, 0, 400, 400};
  ASSERT_EQ(service.SetCrossDataBuf(buffer.data(), static_cast<uint32_t>(buffer.size()), &overlay, &params),
            kCrossResultOk);
  service.Build(&overlay, &params);

  // Cards in record order, their flags, style items and templates.
  const CrossCardDataList& cards = service.GetCards();
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0]->kind, kCrossCardKindGuideBoard);
  EXPECT_EQ(cards[1]->kind, kCrossCardKindCard);
  EXPECT_EQ(cards[1]->flags, 0x03);
  EXPECT_EQ(cards[1]->xml, "<div>{bg-1}</div>");
  ASSERT_EQ(cards[1]->styleItems.size(), 1u);
  EXPECT_EQ(cards[1]->styleItems[0].placeholder, 1);
  EXPECT_EQ(cards[1]->styleItems[0].codeA, 7);
  EXPECT_EQ(cards[1]->styleItems[0].codeB, 8);
  ASSERT_EQ(cards[2]->styleItems.size(), 1u);
  EXPECT_EQ(cards[2]->styleItems[0].cell, 3);
  EXPECT_DOUBLE_EQ(cards[2]->world[2], 3.0);
  // Kinds 2 and 3 are label records (the text only for kind 3).
  const std::vector<CrossLabelRecord>& labels = service.GetLabelRecords();
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].codes[0], 11);
  EXPECT_EQ(labels[0].styleCell, 4);
  EXPECT_TRUE(labels[0].text.empty());
  EXPECT_EQ(labels[1].text, "Exit");

  // The card shown in the first view only, with no camera keys, moves to
  // the end of the navigation line.
  const auto navi = service.GetRouteLineGroups().find(kCrossGroupNaviLine);
  ASSERT_NE(navi, service.GetRouteLineGroups().end());
  ASSERT_FALSE(navi->second.records.empty());
  ASSERT_FALSE(navi->second.records.back().points.empty());
  const VectorCrossPoint end = navi->second.records.back().points.back();
  EXPECT_DOUBLE_EQ(cards[1]->local[0], end.x);
  EXPECT_DOUBLE_EQ(cards[1]->local[1], end.y);

  // Objects: the unmatched board makes none and takes no key; the card and
  // the matched board follow from 1000 on.
  const std::vector<std::pair<float, int32_t>> keys = {{kCrossCardObjectKeyBase, kCrossObjectCard},
                                                       {kCrossCardObjectKeyBase + 1, kCrossObjectGuideBoard}};
  EXPECT_EQ(service.GetRenderObjectKeys(), keys);
  // The matched point list was taken out of the map.
  EXPECT_TRUE(service.GetGuideBoardPoints().empty());
  const auto& group = service.GetRenderSource().GetRenderObjectGroup();
  ASSERT_EQ(group.size(), 2u);
  auto* card = dynamic_cast<CZvVectorCrossCardRenderObj*>(group.begin()->second.Get());
  ASSERT_NE(card, nullptr);
  auto* board = dynamic_cast<CZvVectorCrossGuideBoardCardRenderObj*>(std::next(group.begin())->second.Get());
  ASSERT_NE(board, nullptr);
  // An upright quad: top left and top right share the top height, the
  // bottom corners the base height; left corners share x and y.
  const std::vector<vitrel::Vector3f>& p = board->GetPointList();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_FLOAT_EQ(p[0].z, p[1].z);
  EXPECT_FLOAT_EQ(p[2].z, p[3].z);
  EXPECT_GT(p[0].z, p[2].z);
  EXPECT_FLOAT_EQ(p[0].x, p[2].x);
  EXPECT_FLOAT_EQ(p[1].x, p[3].x);
  EXPECT_LT(p[0].x, p[1].x);
  EXPECT_FLOAT_EQ(p[0].y, p[2].y);

  // A second buffer releases the cards and their objects first.
  const std::vector<uint8_t> plain = junction_test::SingleBuffer(junction_test::Blob(
      Join({Chunk("ICFF", junction_test::CommonData("{\"showSky\":\"0\",\"serverDrawArrow\":\"1\"}"))})));
  ASSERT_EQ(service.SetCrossDataBuf(plain.data(), static_cast<uint32_t>(plain.size()), &overlay, &params),
            kCrossResultOk);
  service.Build(&overlay, &params);
  EXPECT_TRUE(service.GetCards().empty());
  EXPECT_TRUE(service.GetRenderSource().GetRenderObjectGroup().empty());
}

TEST(JunctionCardServiceTest, AGuideBoardOfFewerThanFourPointsBuildsNoMarker) {
  CZvVectorCrossGuideBoardCardRenderObj board(nullptr);
  auto resources = vitrel::MakeSmart<CZvVectorCrossRenderResourceManager>();
  auto data = vitrel::MakeSmart<CZvVectorCrossCardData>();
  data->kind = kCrossCardKindGuideBoard;
  data->xml = "<div/>";
  board.SetData(CrossCardDataList{data}, resources.Get());
  board.SetPointList({vitrel::Vector3f(0, 0, 1), vitrel::Vector3f(1, 0, 1), vitrel::Vector3f(0, 0, 0)});
  board.Layout(nullptr);
  EXPECT_FALSE(board.HasMarker());
  // Nothing to show: it does not hold the frame's completion back.
  EXPECT_TRUE(board.IsRenderComplete());
  // Four points but no layout parameter: no marker either, nothing drawn.
  board.SetPointList(
      {vitrel::Vector3f(0, 0, 1), vitrel::Vector3f(1, 0, 1), vitrel::Vector3f(0, 0, 0), vitrel::Vector3f(1, 0, 0)});
  board.Layout(nullptr);
  EXPECT_FALSE(board.HasMarker());
  EXPECT_FALSE(board.IsRenderComplete());
  board.SetVisible(false);
  EXPECT_TRUE(board.IsRenderComplete());
  // An invisible card object does nothing.
  CZvVectorCrossCardRenderObj card(nullptr, nullptr);
  card.Layout(nullptr);
  EXPECT_EQ(card.GetMarkerCount(), 0u);
}

}  // namespace
