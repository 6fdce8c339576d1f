#include "map_base/geometry/contour/road_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "map_base/geometry/contour/line_geometry.h"

namespace {

using maco::CZvPointListSegment;
using maco::CZvRoad;
using maco::LineGeometry;
using maco::RoadName;
using vitrel::SmartPtr;

// A 2D point list with one contour per list of (x, y) pairs.
std::unique_ptr<LineGeometry> List2D(std::initializer_list<std::vector<float>> contours) {
  auto list = std::make_unique<LineGeometry>(1, 4, true);
  for (const auto& c : contours) {
    EXPECT_EQ(1, list->BeginContour(c[0], c[1]));
    for (size_t i = 2; i < c.size(); i += 2) EXPECT_EQ(1, list->AddPoint(c[i], c[i + 1]));
  }
  return list;
}

std::unique_ptr<LineGeometry> List3D(std::initializer_list<std::vector<float>> contours) {
  auto list = std::make_unique<LineGeometry>(1, 4, false);
  for (const auto& c : contours) {
    EXPECT_EQ(1, list->BeginContour(c[0], c[1], c[2]));
    for (size_t i = 3; i < c.size(); i += 3) EXPECT_EQ(1, list->AddPoint(c[i], c[i + 1], c[i + 2]));
  }
  return list;
}

std::vector<float> PointsOf(const CZvRoad& road) {
  return std::vector<float>(road.Points(), road.Points() + road.PointCount() * road.Stride());
}

SmartPtr<RoadName> Name(const char16_t* text) { return vitrel::MakeSmart<RoadName>(text); }

TEST(RoadLineTest, FillTakesTheSegmentRunToTheContourEnd) {
  auto list = List2D({{0, 0, 1, 0}, {10, 0, 13, 4, 13, 10, 20, 10}});
  const CZvPointListSegment toEnd{1, 1, -1};
  auto road = CZvRoad::Create(list.get(), &toEnd);
  ASSERT_TRUE(road);
  EXPECT_FALSE(road->Is3D());
  EXPECT_EQ((std::vector<float>{13, 4, 13, 10, 20, 10}), PointsOf(*road));
  EXPECT_EQ(13.0, road->MinX());
  EXPECT_EQ(4.0, road->MinY());
  EXPECT_EQ(20.0, road->MaxX());
  EXPECT_EQ(10.0, road->MaxY());
  EXPECT_DOUBLE_EQ(13.0, road->Length());

  const CZvPointListSegment inner{1, 0, 1};
  ASSERT_TRUE(road->Fill(list.get(), &inner));
  EXPECT_EQ((std::vector<float>{10, 0, 13, 4}), PointsOf(*road));
  EXPECT_DOUBLE_EQ(5.0, road->Length());
  EXPECT_EQ(10.0, road->MinX());  // bounds measured anew

  // Without a segment a 2D record takes the first contour only.
  ASSERT_TRUE(road->Fill(list.get(), nullptr));
  EXPECT_EQ((std::vector<float>{0, 0, 1, 0}), PointsOf(*road));
}

TEST(RoadLineTest, SegmentsThatNameNoRunAreRefused) {
  auto list = List2D({{0, 0, 1, 0, 2, 0}, {5, 5, 6, 6}});
  const CZvPointListSegment bad[] = {
      {-1, 0, -1},  // negative contour
      {2, 0, -1},   // past the last contour
      {0, 3, -1},   // first beyond the contour
      {0, 0, 3},    // last beyond the contour
      {0, 2, 1},    // first after last
      {0, 0, -2},   // negative last other than "to the end"
      {1, 0, 2},    // last beyond the second contour
  };
  for (const auto& segment : bad) {
    SCOPED_TRACE(::testing::Message() << segment.contour << "," << segment.first << "," << segment.last);
    EXPECT_FALSE(CZvRoad::Create(list.get(), &segment));
    CZvRoad road(false);
    EXPECT_FALSE(road.Fill(list.get(), &segment));
    EXPECT_EQ(0u, road.PointCount());
    EXPECT_EQ(nullptr, road.Points());
    EXPECT_EQ(-1.0, road.Length());

    const float* first = nullptr;
    uint32_t count = 0;
    auto good = CZvRoad::Create(list.get(), nullptr);
    ASSERT_TRUE(good);
    EXPECT_EQ(maco::kRoadJoinNone, good->CheckJoin(4, list.get(), &segment, &first, &count, false));
  }
  // A list of another point size is refused, and so is no list at all.
  auto list3 = List3D({{0, 0, 0, 1, 1, 1}});
  CZvRoad flat(false);
  EXPECT_FALSE(flat.Fill(list3.get(), nullptr));
  EXPECT_FALSE(CZvRoad::Create(nullptr, nullptr));
}

TEST(RoadLineTest, ThreeDimensionalFillKeepsOnePartPerContour) {
  auto list = List3D({{0, 0, 0, 3, 4, 0}, {10, 10, 1, 10, 10, 3, 10, 12, 3}});
  auto road = CZvRoad::Create(list.get(), nullptr);
  ASSERT_TRUE(road);
  ASSERT_TRUE(road->Is3D());
  EXPECT_EQ(5u, road->PointCount());
  ASSERT_EQ(2u, road->PartCount());
  EXPECT_EQ(0u, road->PartFirstPoint(0));
  EXPECT_EQ(2u, road->PartPointCount(0));
  EXPECT_EQ(2u, road->PartFirstPoint(1));
  EXPECT_EQ(3u, road->PartPointCount(1));
  // 5 + 2 + 2 within the parts; the step between them is no segment.
  EXPECT_DOUBLE_EQ(9.0, road->Length());

  const CZvPointListSegment second{1, 0, -1};
  ASSERT_TRUE(road->Fill(list.get(), &second));
  EXPECT_EQ(1u, road->PartCount());
  EXPECT_EQ(3u, road->PartPointCount(0));
}

TEST(RoadLineTest, PointCountIsCappedAtSixteenBits) {
  LineGeometry list(1, 1024, true);
  ASSERT_EQ(1, list.BeginContour(0, 0));
  for (int i = 1; i < 70000; ++i) ASSERT_EQ(1, list.AddPoint(static_cast<float>(i), 0));
  auto road = CZvRoad::Create(&list, nullptr);
  ASSERT_TRUE(road);
  EXPECT_EQ(65535u, road->PointCount());
  EXPECT_EQ(65534.0f, road->Points()[2 * 65534]);
  EXPECT_EQ(65534.0, road->MaxX());

  // A join that would pass the cap is refused and changes nothing.
  const float piece[] = {65534, 0, 70000, 0};
  EXPECT_FALSE(road->AppendPoints(piece, 2, maco::kRoadJoinAfter));
  EXPECT_EQ(65535u, road->PointCount());

  // The 3D fill of several contours stops at the cap as well.
  LineGeometry list3(2, 1024, false);
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(1, list3.BeginContour(0, static_cast<float>(c), 0));
    for (int i = 1; i < 40000; ++i) ASSERT_EQ(1, list3.AddPoint(static_cast<float>(i), static_cast<float>(c), 0));
  }
  auto road3 = CZvRoad::Create(&list3, nullptr);
  ASSERT_TRUE(road3);
  EXPECT_EQ(65535u, road3->PointCount());
  EXPECT_EQ(40000u, road3->PartPointCount(0));
  EXPECT_EQ(25535u, road3->PartPointCount(1));
}

TEST(RoadLineTest, JoinsAddAllButTheSharedPoint) {
  auto road = CZvRoad::Create(List2D({{0, 0, 10, 0}}).get(), nullptr);
  ASSERT_TRUE(road);

  // A two-point piece starting at the road's last point adds one point.
  auto after = List2D({{10, 0, 10, 5}});
  const float* first = nullptr;
  uint32_t count = 0;
  const int32_t direction = road->CheckJoin(4, after.get(), nullptr, &first, &count, true);
  ASSERT_EQ(maco::kRoadJoinAfter, direction);
  EXPECT_EQ(2u, count);
  EXPECT_EQ(after->ContourPoints(0), first);
  ASSERT_TRUE(road->AppendPoints(first, count, direction));
  EXPECT_EQ((std::vector<float>{0, 0, 10, 0, 10, 5}), PointsOf(*road));
  EXPECT_EQ(5.0, road->MaxY());

  // A piece ending at the road's first point goes in front.
  auto before = List2D({{-5, -5, -3, 0, 0, 0}});
  ASSERT_EQ(maco::kRoadJoinBefore, road->CheckJoin(4, before.get(), nullptr, &first, &count, true));
  ASSERT_TRUE(road->AppendPoints(first, count, maco::kRoadJoinBefore));
  EXPECT_EQ((std::vector<float>{-5, -5, -3, 0, 0, 0, 10, 0, 10, 5}), PointsOf(*road));
  EXPECT_EQ(-5.0, road->MinX());
  EXPECT_DOUBLE_EQ(10.0, road->Length());  // joins keep the length

  // A piece meeting neither end, or of another kind, is not joined.
  auto apart = List2D({{3, 3, 4, 4}});
  EXPECT_EQ(maco::kRoadJoinNone, road->CheckJoin(4, apart.get(), nullptr, &first, &count, true));
  EXPECT_EQ(maco::kRoadJoinNone, road->CheckJoin(5, after.get(), nullptr, &first, &count, true));

  // Pieces the join cannot take.
  const float pts[] = {10, 5, 11, 5};
  EXPECT_FALSE(road->AppendPoints(pts, 2, maco::kRoadJoinNone));
  EXPECT_FALSE(road->AppendPoints(pts, 1, maco::kRoadJoinAfter));
  EXPECT_FALSE(road->AppendPoints(pts, 0, maco::kRoadJoinAfter));
  EXPECT_FALSE(road->AppendPoints(nullptr, 2, maco::kRoadJoinAfter));
  EXPECT_EQ(5u, road->PointCount());
}

TEST(RoadLineTest, JoinCheckResolvesTheSegmentRunOfItsContour) {
  auto road = CZvRoad::Create(List2D({{0, 0, 10, 0}}).get(), nullptr);
  ASSERT_TRUE(road);
  // The run to the end of the second contour starts at the road's end.
  auto list = List2D({{50, 50, 60, 60}, {99, 99, 10, 0, 20, 0, 30, 0}});
  const CZvPointListSegment run{1, 1, -1};
  const float* first = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(maco::kRoadJoinAfter, road->CheckJoin(4, list.get(), &run, &first, &count, false));
  EXPECT_EQ(3u, count);
  ASSERT_TRUE(road->AppendPoints(first, count, maco::kRoadJoinAfter));
  EXPECT_EQ((std::vector<float>{0, 0, 10, 0, 20, 0, 30, 0}), PointsOf(*road));

  // Several contours without a segment, or a one-point run, do not join.
  EXPECT_EQ(maco::kRoadJoinNone, road->CheckJoin(4, list.get(), nullptr, &first, &count, false));
  const CZvPointListSegment single{1, 3, 3};
  EXPECT_EQ(maco::kRoadJoinNone, road->CheckJoin(4, list.get(), &single, &first, &count, false));
}

TEST(RoadLineTest, JoinComparisonsUseEveryCoordinateOfThePointSize) {
  // 3D: equal x and y but another z is another point.
  auto road3 = CZvRoad::Create(List3D({{0, 0, 0, 10, 0, 2}}).get(), nullptr);
  ASSERT_TRUE(road3);
  const float* first = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(maco::kRoadJoinNone,
            road3->CheckJoin(4, List3D({{10, 0, 3, 20, 0, 3}}).get(), nullptr, &first, &count, false));
  auto meets = List3D({{10, 0, 2, 20, 0, 3}});
  EXPECT_EQ(maco::kRoadJoinAfter, road3->CheckJoin(4, meets.get(), nullptr, &first, &count, false));
  // A 2D list against a 3D record is refused rather than misread.
  EXPECT_EQ(maco::kRoadJoinNone, road3->CheckJoin(4, List2D({{10, 0, 20, 0}}).get(), nullptr, &first, &count, false));

  // A 3D join in front keeps the parts in step.
  auto two = CZvRoad::Create(List3D({{0, 0, 0, 1, 0, 0}, {5, 5, 5, 6, 6, 6}}).get(), nullptr);
  ASSERT_TRUE(two);
  const float front[] = {-2, 0, 0, -1, 0, 0, 0, 0, 0};
  ASSERT_TRUE(two->AppendPoints(front, 3, maco::kRoadJoinBefore));
  EXPECT_EQ(6u, two->PointCount());
  EXPECT_EQ(4u, two->PartPointCount(0));
  EXPECT_EQ(4u, two->PartFirstPoint(1));
  EXPECT_EQ(5.0f, two->Points()[3 * two->PartFirstPoint(1)]);
}

TEST(RoadLineTest, NamedJoinsNeedTheSameName) {
  auto list = List2D({{0, 0, 10, 0}});
  auto road = CZvRoad::Create(list.get(), nullptr);
  ASSERT_TRUE(road);
  auto piece = List2D({{10, 0, 20, 0}});
  const auto main = Name(u"Main Street");
  // An unnamed road joins nothing by name.
  EXPECT_FALSE(road->TryJoin(4, piece.get(), nullptr, main.Get()));

  road->SetName(main.Get());
  EXPECT_EQ(11, road->NameLength());
  EXPECT_FALSE(road->TryJoin(4, piece.get(), nullptr, nullptr));
  EXPECT_FALSE(road->TryJoin(4, piece.get(), nullptr, Name(u"High Street").Get()));
  // A named road is not joined where an unnamed one is required.
  const float* first = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(maco::kRoadJoinNone, road->CheckJoin(4, piece.get(), nullptr, &first, &count, true));
  EXPECT_EQ(2u, road->PointCount());

  ASSERT_TRUE(road->TryJoin(4, piece.get(), nullptr, Name(u"Main Street").Get()));
  EXPECT_EQ((std::vector<float>{0, 0, 10, 0, 20, 0}), PointsOf(*road));
}

TEST(RoadLineTest, SettersAndReset) {
  auto road = CZvRoad::Create(List2D({{0, 0, 1, 1}}).get(), nullptr);
  ASSERT_TRUE(road);
  EXPECT_EQ(4u, road->Kind());
  EXPECT_EQ(1u, road->FirstFlag());
  EXPECT_EQ(0u, road->SecondFlag());
  EXPECT_EQ(1.0f, road->Factor());

  // Kind 4, or fewer than 17, keeps the first flag.
  road->SetKind(4, 30);
  EXPECT_EQ(1u, road->FirstFlag());
  road->SetKind(7, 16);
  EXPECT_EQ(1u, road->FirstFlag());
  road->SetKind(7, 17);
  EXPECT_EQ(7u, road->Kind());
  EXPECT_EQ(0u, road->FirstFlag());

  road->SetFlags(false);
  EXPECT_EQ(0u, road->SecondFlag());
  road->SetFlags(true);
  EXPECT_EQ(1u, road->SecondFlag());

  maco::RoadStyleSource source;
  source.values[0] = 10;
  source.values[1] = 11;
  source.values[2] = 12;
  source.values[3] = 13;
  road->SetStyle(1, &source, 2.5f, 3.5f);
  ASSERT_NE(nullptr, road->Style());
  EXPECT_EQ(16u, road->Style()->tag);
  EXPECT_EQ(2.5f, road->Style()->valueA);
  EXPECT_EQ(3.5f, road->Style()->valueB);
  EXPECT_EQ(12, road->Style()->sourceValues[0]);
  EXPECT_EQ(11, road->Style()->sourceValues[1]);
  EXPECT_EQ(13, road->Style()->sourceValues[2]);
  road->SetStyle(1, nullptr, 0, 0);
  EXPECT_EQ(nullptr, road->Style());

  road->SetWidth(6.0f);
  road->SetName(Name(u"A").Get());
  road->SetPluginValues(3, 4);
  road->Reset();
  EXPECT_EQ(0u, road->PointCount());
  EXPECT_EQ(nullptr, road->Points());
  EXPECT_EQ(nullptr, road->Name());
  EXPECT_EQ(0, road->NameLength());
  EXPECT_EQ(0.0f, road->Width());
  EXPECT_EQ(4u, road->Kind());
  EXPECT_EQ(1u, road->FirstFlag());
  EXPECT_EQ(0u, road->SecondFlag());
  EXPECT_EQ(0u, road->PluginValue16());
  EXPECT_EQ(0u, road->PluginValue32());
  // A record without points takes no join.
  const float pts[] = {1, 1, 2, 2};
  EXPECT_FALSE(road->AppendPoints(pts, 2, maco::kRoadJoinAfter));
}

}  // namespace
