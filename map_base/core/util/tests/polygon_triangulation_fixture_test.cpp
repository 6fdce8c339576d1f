// The area polygons of every tile of the fixture city, as the tile's polygon
// parser hands them to the triangulation: the triangles cover what GLU's
// sweep tessellator (the triangulation these areas had before the ear
// clipper took the rings that do not cross) covers with the odd winding
// rule, in area and point by point.
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_base/core/util/polygon_triangulation.h"
#include "map_base/core/util/tests/awkward_rings.h"
#include "map_data/bmd/bmd_constants.h"

namespace {

using maco::ringtest::RingPoint;

constexpr float kTileSide = 4096.0f;

struct GluTriangles {
  std::vector<RingPoint> corners;
  std::vector<RingPoint> added;
  bool failed = false;
};

void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEdge(GLboolean, void*) {}
void GLAPIENTRY OnVertex(void* vertex, void* data) {
  static_cast<GluTriangles*>(data)->corners.push_back(*static_cast<const RingPoint*>(vertex));
}
void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
  GluTriangles* triangles = static_cast<GluTriangles*>(data);
  // Stable storage for the added points: reserved before the polygon.
  triangles->added.push_back({static_cast<float>(coords[0]), static_cast<float>(coords[1])});
  *out = &triangles->added.back();
}
void GLAPIENTRY OnError(GLenum, void* data) { static_cast<GluTriangles*>(data)->failed = true; }

// GLU's triangles of the rings, odd winding rule, as float corners.
GluTriangles GluTriangulate(const maco::ringtest::AwkwardPolygon& polygon) {
  using Callback = void(GLAPIENTRY*)();
  GluTriangles out;
  size_t points = 0;
  for (const maco::ringtest::Ring& ring : polygon.rings) points += ring.size();
  out.added.reserve(points * points + 16);
  GLUtesselator* tess = gluNewTess();
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&OnBegin));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdge));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&OnError));
  std::vector<GLdouble> coords(points * 3);
  gluTessBeginPolygon(tess, &out);
  size_t at = 0;
  for (const maco::ringtest::Ring& ring : polygon.rings) {
    if (ring.size() < 3) continue;
    gluTessBeginContour(tess);
    for (const RingPoint& p : ring) {
      GLdouble* c = &coords[at++ * 3];
      c[0] = p.x;
      c[1] = p.y;
      c[2] = 0.0;
      gluTessVertex(tess, c, const_cast<RingPoint*>(&p));
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  return out;
}

// The feature's rings as the polygon parser reads them: delta-coded points
// in tile units, each ring up to its ring-end point, scaled to the tile.
maco::ringtest::AwkwardPolygon ParserRings(const bmd::PolygonData& feature) {
  maco::ringtest::AwkwardPolygon polygon;
  maco::ringtest::Ring ring;
  int64_t x = 0;
  int64_t y = 0;
  for (size_t i = 0; i < feature.points.size(); ++i) {
    const bmd::Coord& c = feature.points[i];
    const bool delta = (c.flags & bmd::kCoordDelta) != 0 && i > 0;
    x = delta ? x + c.x : c.x;
    y = delta ? y + c.y : c.y;
    ring.push_back({static_cast<float>(x) / kTileSide, static_cast<float>(y) / kTileSide});
    if ((c.flags & bmd::kCoordRingEnd) != 0) {
      polygon.rings.push_back(std::move(ring));
      ring.clear();
    }
  }
  return polygon;
}

TEST(PolygonTriangulationFixtureTest, EveryFixtureAreaCoversWhatTheSweepCovered) {
  int polygons = 0;
  for (const uint64_t seed : {1u, 3u, 7u}) {
    const bmd::FixtureCity city(seed);
    for (const bmd::FixtureTileId& id : city.Tiles()) {
      bmd::TileData tile;
      ASSERT_TRUE(city.MakeTile(id, &tile));
      for (const auto& group : tile.polygons) {
        for (const bmd::PolygonData& feature : group.features) {
          const maco::ringtest::AwkwardPolygon rings = ParserRings(feature);
          if (rings.rings.empty()) continue;
          SCOPED_TRACE(testing::Message() << "seed " << seed << " tile " << id.level << "/" << id.column << "/"
                                          << id.row << " feature " << feature.f.id);
          maco::TriangulatedPolygon polygon;
          for (const maco::ringtest::Ring& ring : rings.rings) {
            for (const RingPoint& p : ring) polygon.AppendPoint(static_cast<float>(p.x), static_cast<float>(p.y));
            polygon.EndContour();
          }
          ASSERT_TRUE(maco::TriangulatePolygon(&polygon));
          std::vector<RingPoint> ours;
          for (uint16_t index : polygon.GetIndices()) {
            ours.push_back({polygon.GetVertices()[index * 3u], polygon.GetVertices()[index * 3u + 1]});
          }
          const GluTriangles sweep = GluTriangulate(rings);
          ASSERT_FALSE(sweep.failed);
          const maco::ringtest::Coverage mine = maco::ringtest::MeasureCoverage(rings, ours);
          const maco::ringtest::Coverage before = maco::ringtest::MeasureCoverage(rings, sweep.corners);
          EXPECT_NEAR(mine.area, before.area, 1e-6 * before.area);
          EXPECT_EQ(mine.inside_wrong, before.inside_wrong);
          EXPECT_EQ(mine.outside_covered, before.outside_covered);
          EXPECT_EQ(mine.samples_inside, before.samples_inside);
          ++polygons;
        }
      }
    }
  }
  EXPECT_GT(polygons, 100);
}

}  // namespace
