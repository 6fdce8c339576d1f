// The hand-over of lines and areas: the polyline, arc and polygon (or
// circle) readers first fill a plain record from their Java options and
// then apply it, through one shared hand-over per kind, to the native
// options and overlay: polylines and arcs to the polyline overlay (type
// codes 2 and 16), polygons and circles to the polygon overlay (type codes
// 10 and 3).
//
// Records live for one read on the thread of the JNI call; the bitmaps they
// hold are global references, converted to images in the hand-over.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/readers/level20_world.h"
#include "jni/overlay/readers/options_reader_registry.h"
#include "jni/values/java_ref_holders.h"

class GLPolylineOptions;
class GLPolylineOverlay;
class GLPolygonOptions;
class GLPolygonOverlay;

namespace orvo_jni {

// Defaults of the records.
inline constexpr uint32_t kLineDefaultColor = 0xFF000000u;
inline constexpr float kLineDefaultTransparency = 1.0f;
inline constexpr int32_t kLineDefaultDottedType = -1;
inline constexpr int32_t kPolylineDefaultCapType = 3;
inline constexpr float kLineDefaultShown = -1.0f;
inline constexpr float kAreaDefaultStrokeWidth = 10.0f;

// Dash kinds of the line overlays.
inline constexpr int32_t kDashNone = 0;
inline constexpr int32_t kDashSquare = 1;
inline constexpr int32_t kDashRound = 2;
// Join types 1, 2 and cap types 1..3 pass; everything else becomes 0.
inline constexpr int32_t kMaxJoinType = 2;
inline constexpr int32_t kMaxCapType = 3;

// Points closer than this in longitude are joined straight by a geodesic
// line (degrees); points this far apart or more never bend.
inline constexpr double kGeodesicStraightBelow = 0.01;
inline constexpr double kGeodesicStraightFrom = 180.0;
// Longitudes below this shift the whole line one world east.
inline constexpr double kWestOfWorld = -180.0;

// A Java BitmapDescriptor as the record keeps it: its bitmap (null when
// absent) and its id.
struct TexturePair {
  GlobalRefHolder bitmap;
  std::string id;
};

struct PolylineRecord {
  float zIndex = 0.0f;
  bool visible = true;
  float width = 0.0f;
  uint32_t color = kLineDefaultColor;
  TexturePair customTexture;
  float footPrintGap = 0.0f;
  TexturePair footPrintTexture;
  bool footPrintUpdated = false;
  std::vector<TexturePair> customTextureList;
  bool customTextureListUpdated = true;
  std::vector<int32_t> customIndexes;
  bool customIndexesUpdated = true;
  std::vector<uint32_t> colorValues;
  bool colorValuesUpdated = true;
  bool useTexture = true;
  bool geodesic = false;
  bool dottedLine = false;
  bool gradient = false;
  float transparency = kLineDefaultTransparency;
  int32_t dottedLineType = kLineDefaultDottedType;
  int32_t lineJoinType = 0;
  int32_t lineCapType = kPolylineDefaultCapType;
  float shownRatio = kLineDefaultShown;
  float shownRangeBegin = kLineDefaultShown;
  float shownRangeEnd = kLineDefaultShown;
  float shownPolylineRangeBegin = kLineDefaultShown;
  float shownPolylineRangeEnd = kLineDefaultShown;
  bool showPolylineRangeEnable = false;
  std::vector<LatLngValue> points;
  bool pointsUpdated = true;
  bool aboveMaskLayer = false;
  bool eraseVisible = false;
  TexturePair eraseTexture;
  bool eraseUpdated = false;
  uint32_t eraseColor = 0;
  bool reducePoint = true;
  bool useEngine = false;
};

struct ArcRecord {
  float zIndex = 0.0f;
  bool visible = true;
  LatLngValue startPoint = kNotSetPoint;
  LatLngValue passedPoint = kNotSetPoint;
  LatLngValue endPoint = kNotSetPoint;
  float strokeWidth = kAreaDefaultStrokeWidth;
  uint32_t strokeColor = kLineDefaultColor;
  float transparency = kLineDefaultTransparency;
  int32_t lineCapType = kPolylineDefaultCapType;
  bool dottedLine = false;
  int32_t dottedLineType = kLineDefaultDottedType;
};

// One hole of an area: its outline and whether it came from a polygon hole
// (or a circle hole).
struct HoleRing {
  std::vector<LatLngValue> points;
  bool polygonHole = false;
};

struct PolygonRecord {
  float zIndex = 0.0f;
  bool visible = true;
  float strokeWidth = kAreaDefaultStrokeWidth;
  uint32_t fillColor = 0;
  uint32_t strokeColor = 0;
  int32_t dottedLineType = kLineDefaultDottedType;
  std::vector<LatLngValue> points;
  bool pointsUpdated = true;
  std::vector<HoleRing> holes;
  bool holesUpdated = true;
  bool usePolylineStroke = true;
  int32_t lineCapType = 0;
  int32_t lineJoinType = 0;
};

// Integral level-20 world points of a line.
struct WorldIntPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const WorldIntPoint& o) const { return x == o.x && y == o.y; }
};

// Runs of equal neighbours: the value of each run and the index where it
// starts (the first run starts at 0). Empty input gives no runs.
template <class T>
void RunLengthEncode(const std::vector<T>& values, std::vector<T>* runs, std::vector<int32_t>* starts) {
  runs->clear();
  starts->clear();
  for (size_t i = 0; i < values.size(); ++i) {
    if (i == 0 || !(values[i] == runs->back())) {
      runs->push_back(values[i]);
      starts->push_back(static_cast<int32_t>(i));
    }
  }
}

// The world points of a line: each point converted (points that are not
// finite are dropped); with `geodesic`, each pair of neighbours replaced by
// its geodesic segment (11 points) or, when they lie less than
// kGeodesicStraightBelow or at least kGeodesicStraightFrom degrees of
// longitude apart, by the two points. When any point lies west of -180
// degrees every x moves one world width east.
std::vector<WorldIntPoint> PolylineWorldPoints(const std::vector<LatLngValue>& points, bool geodesic);

// The base of the polyline and arc readers, which share the hand-over.
class LineOptionsReaderBase : public OptionsReader {
 public:
  using OptionsReader::OptionsReader;
  // Applies the record; nothing when the options or the overlay is null.
  void ApplyPolylineRecord(const PolylineRecord& record, GLPolylineOptions* options, GLPolylineOverlay* overlay) const;
};

// Applies an area record (`isPolygon` false for a circle); nothing when the
// options or the overlay is null.
void ApplyPolygonRecord(const PolygonRecord& record, GLPolygonOptions* options, GLPolygonOverlay* overlay,
                        bool isPolygon);

}  // namespace orvo_jni
