/*
 * Feeds hand-built junction buffers and a fixture file through the scene, the service under it and
 * the camera posture, and checks result codes, filled records, log lines and statistics. A blob is
 * built chunk by chunk, wrapped into a buffer and loaded, which fills an overlay and a view
 * parameter record; Build and LayoutCross then work from the loaded junction. The scene needs
 * Initialize, a resource directory with a visible file and the style flag before a load succeeds,
 * while the service can be loaded directly. The resource path manager, the logger and the
 * statistics service are shared by the whole process, so code that sets one puts it back or clears
 * it. Time comes from a clock the tests move by hand, so glides run without waiting.
 */
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/statistics_service.h"
#include "junction/cross_geometry_ops.h"
#include "junction/cross_render_object_kinds.h"
#include "junction/cross_result_codes.h"
#include "junction/tests/fake_route_mesh.h"
#include "junction/tests/junction_blob_writer.h"
#include "junction/vector_cross_plugin.h"
#include "junction/vector_cross_scene.h"
#include "render/base/engine_types.h"
#include "style/service/style_resource_utils.h"

namespace {

using junction_test::Blob;
using junction_test::Bytes;
using junction_test::Chunk;
using junction_test::Join;

// Records every event's integer keys.
class RecordingStatistics : public orvo_app::IStatisticsService, public orvo_app::IStatisticsContext {
 public:
  // Keeps integer entries and discards types, headers and text. Entries are appended, so a key
  // added twice is kept twice.
  struct Event : orvo_app::IStatisticsEvent {
    std::vector<std::pair<std::string, int64_t>> ints;
    void setMainType(int32_t) override {}
    void setSubType(int32_t) override {}
    void setHeader(int64_t) override {}
    void addText(const char*, const char*) override {}
    void addInt(const char* key, int64_t value) override { ints.emplace_back(key, value); }
    bool hasData() const override { return !ints.empty(); }
  };
  // Answers true for a single pair of types, so code that asks first records nothing under other
  // types.
  bool isEnabled(int32_t main, int32_t sub) override {
    return main == kCrossStatisticsMainType && sub == kCrossStatisticsSubType;
  }
  // The recorder owns the events. The raw pointer handed out stays valid when the vector grows,
  // because growing moves the unique_ptrs and not the events they hold.
  orvo_app::IStatisticsEvent* createEvent() override {
    events.push_back(std::make_unique<Event>());
    return events.back().get();
  }
  // Submitting just counts, and dropping leaves the event in the list. Values() therefore sees an
  // event's integers from the moment they are added, whether or not it is submitted.
  void submitEvent(orvo_app::IStatisticsEvent*) override { ++submitted; }
  void dropEvent(orvo_app::IStatisticsEvent*) override {}
  // The recorder is its own context, so acquiring creates nothing and releasing has nothing to
  // free.
  orvo_app::IStatisticsContext* acquireContext() override { return this; }
  void releaseContext(orvo_app::IStatisticsContext*) override {}
  void completeRecord(orvo_app::IStatisticsEvent*) override {}
  // The values recorded under `key`, in order.
  std::vector<int64_t> Values(const std::string& key) const {
    // Walks the events in creation order and the entries of each in insertion order. A missing key
    // gives an empty vector, and repeated values are all returned, so tests can compare whole
    // histories such as {0, 1}.
    std::vector<int64_t> out;
    for (const auto& e : events) {
      for (const auto& kv : e->ints) {
        if (kv.first == key) out.push_back(kv.second);
      }
    }
    return out;
  }
  std::vector<std::unique_ptr<Event>> events;
  int submitted = 0;
};

// Puts a recorder in place for one scope and restores the earlier service at its end. The member
// stats is constructed before the constructor body installs it, and the destructor body uninstalls
// it before the member is destroyed.
class StatisticsInstall {
 public:
  StatisticsInstall() { previous_ = orvo_app::SetStatisticsService(&stats); }
  ~StatisticsInstall() { orvo_app::SetStatisticsService(previous_); }
  RecordingStatistics stats;

 private:
  orvo_app::IStatisticsService* previous_;
};

// Keeps every engine log line with its module and tag while it lives.
class LogCapture : public vitrel::EngineLogger {
 public:
  // The earlier logger is read in the initializer list, before this object replaces it; the other
  // way round it would save itself. Nested captures must end in reverse order for the first logger
  // to come back.
  LogCapture() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~LogCapture() override { vitrel::SetLogger(previous_); }
  void Log(uint32_t, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    // Text beyond 1023 characters is cut, because vsnprintf keeps one byte for the terminator. A
    // search for something past that point would not find it.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Stored as "module/tag: text". Searches such as "map/vectorcross: [this=" depend on this
    // layout, as they check module, tag and the start of the message at once.
    lines.push_back(std::string(module) + "/" + tag + ": " + text);
  }
  // The number of lines holding `part`.
  int Count(const std::string& part) const {
    // Counts lines and not occurrences: a line that holds the part twice adds one.
    int n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;

 private:
  vitrel::EngineLogger* previous_;
};

// A temporary directory removed at the end (files given by name).
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/junction_res_XXXXXX";
    path = mkdtemp(pattern);
  }
  // rmdir removes empty directories only, so the files go first. A file made in the directory by
  // other means than Add() would keep it from being removed.
  ~TempDir() {
    for (const std::string& f : files) unlink((path + "/" + f).c_str());
    rmdir(path.c_str());
  }
  // The stream is a temporary that closes at the end of the statement, so the one-byte file is on
  // disk before the name is recorded.
  void Add(const std::string& name) {
    std::ofstream(path + "/" + name) << "x";
    files.push_back(name);
  }
  std::string path;
  std::vector<std::string> files;
};

// A junction at a main road: 100 m square bounds, a centimetre grid.
junction_test::BlobFrame Frame() {
  junction_test::BlobFrame f;
  const double x0 = 12956000.0, y0 = 4852000.0;
  f.bboxMin[0] = x0;
  f.bboxMin[1] = y0;
  f.bboxMax[0] = x0 + 100;
  f.bboxMax[1] = y0 + 100;
  f.quantMin[0] = x0;
  f.quantMin[1] = y0;
  f.quantMin[2] = 0;
  // 655.35 m at 0.01 m a step is 65535 steps, the largest 16-bit value. A stored coordinate of
  // 5000 is thus 50 m from the corner, the middle of the 100 m bounds, and 10000 is their far
  // edge.
  f.quantMax[0] = x0 + 655.35;
  f.quantMax[1] = y0 + 655.35;
  f.quantMax[2] = 655.35;
  return f;
}

// The values a test may vary; the defaults give two camera keys and cross type 30. An empty json
// leaves the common data chunk out altogether, which is a different input from an empty JSON
// object.
struct BlobSpec {
  int keys = 2;
  float pitch = 40.0f;
  std::string json = "{\"crossType\":\"30\"}";
  float keyAngle0 = 0.0f;
  float keyAngle1 = 0.0f;
};

// Builds the blob of a straight route that runs west to east through the middle of the bounds. The
// posture tests rely on the two keys differing in pitch, 40 for the first and 50 for the second,
// to tell which key the camera rests on.
std::vector<uint8_t> JunctionBlob(const BlobSpec& spec = BlobSpec()) {
  std::vector<junction_test::KeySpec> keys;
  if (spec.keys >= 1) keys.push_back({0, 0, 50, 40, 60, spec.keyAngle0});
  if (spec.keys >= 2) keys.push_back({2, 1, 45, 50, 50, spec.keyAngle1});
  for (int k = 2; k < spec.keys; ++k) keys.push_back({2, 2, 45, 50, 50, 0});
  std::vector<uint8_t> body = Join({
      Chunk("CCFF", junction_test::CommonCamera(50, spec.pitch, 60, 0)),
      Chunk("DCFF", junction_test::Line(8.0f, 1.0f, {{0, 5000, 0}, {5000, 5000, 0}, {10000, 5000, 0}})),
  });
  // With no keys the chunk is absent, not present with a count of zero. That is how
  // PostureShowTypesAndEvents gets a junction without camera animation.
  if (!keys.empty()) body = Join({body, Chunk("FCFF", junction_test::CameraKeys(keys))});
  if (!spec.json.empty()) body = Join({body, Chunk("ICFF", junction_test::CommonData(spec.json))});
  return Blob(body, Frame());
}

// Gives each test a scene for which the resource and style checks already hold, so a load fails or
// succeeds on its buffer alone. Time starts at 1000 and moves when a test writes now_.
class JunctionSceneTest : public ::testing::Test {
 protected:
  // The file is added before the path is set and the style flag follows Initialize, all ahead of
  // the first load. Without the file a load returns kCrossResultNoResources, without the flag
  // kCrossResultNoStyle.
  void SetUp() override {
    dir_.Add("style.png");
    CCustomResPathManager::Instance().SetCusResPath(dir_.path.c_str(), kCrossCloudResourceKind);
    scene_ = vitrel::MakeSmart<CZvVectorCrossScene>();
    scene_->Initialize(nullptr);
    // The lambda captures the fixture and reads now_ at each call, so assigning to now_ takes
    // effect at the next LayoutCross.
    scene_->SetClock([this] { return now_; });
    uint8_t style = 1;
    scene_->UpdateState(kCrossSceneOpStyleFlag, &style);
    overlay_.attr.minX = 0;
    overlay_.attr.minY = 0;
    overlay_.attr.maxX = 512;
    overlay_.attr.maxY = 512;
  }
  // The path manager outlives the fixture, and dir_ is deleted right after this. A path left
  // behind would lead the next test to a directory that no longer exists.
  void TearDown() override { CCustomResPathManager::Instance().Clear(); }

  // Callers may pass a temporary that is gone once this returns, so later layout steps run without
  // the buffer. The overlay, in contrast, stays in use after the load: RouteDistanceAndPointsAhead
  // moves the vehicle by writing to overlay_.
  int32_t Load(const std::vector<uint8_t>& buffer) {
    return scene_->SetVectorData(buffer.data(), static_cast<int32_t>(buffer.size()), &overlay_, &params_);
  }

  TempDir dir_;
  int64_t now_ = 1000;
  vitrel::SmartPtr<CZvVectorCrossScene> scene_;
  VectorCrossOverlayData overlay_;
  CrossViewParams params_;
};

// Makes its own scene because the fixture would already satisfy two of the checks. Each step
// removes one obstacle, so the next result code shows which check comes next: resources, flag
// byte, style, then the buffer's own content.
TEST(JunctionSceneChecksTest, CloudResourcesVectorFlagAndStyleAreCheckedInOrder) {
  StatisticsInstall install;
  // An earlier test may have left a path in the shared manager, and the first step needs none.
  CCustomResPathManager::Instance().Clear();
  auto scene = vitrel::MakeSmart<CZvVectorCrossScene>();
  scene->Initialize(nullptr);
  VectorCrossOverlayData overlay;
  CrossViewParams params;
  const std::vector<uint8_t> buffer = junction_test::SingleBuffer(JunctionBlob());
  auto load = [&](const std::vector<uint8_t>& b) {
    return scene->SetVectorData(b.data(), static_cast<int32_t>(b.size()), &overlay, &params);
  };
  // No directory, an empty one, one holding only a hidden file: 10101.
  LogCapture log;
  EXPECT_EQ(load(buffer), kCrossResultNoResources);
  EXPECT_EQ(log.Count("map/RoadCrossImage: [this="), 1);
  EXPECT_EQ(log.Count("]The path of cloud resource is empty or invalid!!!"), 1);
  TempDir dir;
  CCustomResPathManager::Instance().SetCusResPath(dir.path.c_str(), kCrossCloudResourceKind);
  EXPECT_EQ(load(buffer), kCrossResultNoResources);
  dir.Add(".x");
  EXPECT_EQ(load(buffer), kCrossResultNoResources);
  // The refusals so far came before a service was made, so a scene without resources holds none.
  EXPECT_EQ(scene->GetService(), nullptr);
  // A visible file satisfies the resource check, so the next refusal comes from the flag byte:
  // 0xFD is 11111101 in binary, with just bit 1 off.
  dir.Add("a.png");
  // Flag byte without bit 1: 4000, before any service exists.
  EXPECT_EQ(load(junction_test::SingleBuffer(JunctionBlob(), 0, 0xFD)), kCrossResultNoVectorFlag);
  EXPECT_EQ(scene->GetService(), nullptr);
  // Style flag unset: 10103, the service is made but loads nothing.
  EXPECT_EQ(load(buffer), kCrossResultNoStyle);
  // ASSERT and not EXPECT, since the next line dereferences the pointer.
  ASSERT_NE(scene->GetService(), nullptr);
  EXPECT_FALSE(scene->GetService()->IsLoaded());
  // UpdateState(15, null) keeps the flag and still records "hasStyle".
  scene->UpdateState(kCrossSceneOpStyleFlag, nullptr);
  EXPECT_EQ(scene->GetStyleFlag(), 0);
  EXPECT_EQ(install.stats.Values("hasStyle"), (std::vector<int64_t>{0}));
  uint8_t style = 1;
  scene->UpdateState(kCrossSceneOpStyleFlag, &style);
  // The history holds one entry per UpdateState call, each with the flag as it stood after the
  // call: 0 for the null argument, then 1.
  EXPECT_EQ(install.stats.Values("hasStyle"), (std::vector<int64_t>{0, 1}));
  // Two valid buffers reuse one service.
  CrossRoadsMapSvc* first = scene->GetService();
  EXPECT_EQ(load(buffer), kCrossResultOk);
  EXPECT_EQ(load(buffer), kCrossResultOk);
  // The same address after two loads means that pointers a caller took from the scene earlier
  // still refer to the live service.
  EXPECT_EQ(scene->GetService(), first);
  EXPECT_TRUE(first->IsLoaded());
  // Once verified, the directory is not consulted again.
  CCustomResPathManager::Instance().Clear();
  EXPECT_EQ(load(buffer), kCrossResultOk);
  // A service error comes back unchanged and leaves the service empty.
  EXPECT_EQ(load(junction_test::SingleBuffer(JunctionBlob(), 4)), kCrossResultBadVersion);
  // first is still valid here, because a failed load empties the service without destroying it.
  EXPECT_FALSE(first->IsLoaded());
}

// Checks one successful load from end to end: what the blob holds must show up in the view
// parameters, the overlay and the service, in units that agree with each other.
TEST_F(JunctionSceneTest, LoadedJunctionFillsTheRecords) {
  ASSERT_EQ(Load(junction_test::SingleBuffer(JunctionBlob())), kCrossResultOk);
  EXPECT_EQ(params_.level, kCrossServiceLevel);
  // The bounds are 100 m wide, so their centre lies 50 m from the lower corner.
  EXPECT_DOUBLE_EQ(params_.centre[0], Frame().bboxMin[0] + 50);
  EXPECT_EQ(params_.pitched, 1);
  EXPECT_EQ(params_.showType, kCrossShowKeys);
  EXPECT_EQ(params_.crossType, 30);
  // The route line chunk sets this flag, and the line's width of 8 arrives unscaled in
  // naviLineWidth below.
  EXPECT_EQ(params_.routeLinePresent, 1);
  EXPECT_FLOAT_EQ(params_.naviLineWidth, 8.0f);
  ASSERT_EQ(overlay_.routePoints.size(), 3u);
  // The route's middle point is 50 m east of the bounds' west edge: the
  // junction centre, local x 0.
  EXPECT_NEAR(overlay_.routePoints[1].x, 0, 1);
  const CrossRoadsMapSvc* service = scene_->GetService();
  ASSERT_NE(service, nullptr);
  EXPECT_GT(service->GetScale(), 0.0f);
  // The overlay's width is in scaled units: the line's 8 m times the service's scale.
  // naviLineWidth keeps the plain 8, so the two must not be mixed up.
  EXPECT_FLOAT_EQ(overlay_.guideArrowWidth, 8.0f * service->GetScale());
  EXPECT_FLOAT_EQ(overlay_.outputScale, 1.0f);
  EXPECT_FLOAT_EQ(params_.unitsPerPixel, service->GetUnitsPerPixel());
  // An identity matrix has 1 in this place, so another value shows that the load wrote a real
  // projection.
  EXPECT_NE(params_.projectionMatrix[0], 1.0f);
  EXPECT_FLOAT_EQ(overlay_.orthoMatrix[15], 1.0f);
}

// FittedRect widens the bounds to the viewport's aspect ratio around their centre, then adds 0.5 m
// on each side. For 400 x 200 the height stays 100 and the width becomes 200, from -50 to 150, and
// the margins make that -50.5 to 150.5.
TEST(JunctionGeometryTest, FittedRectKeepsTheBoundsShorterSideAndAddsMargins) {
  CrossViewParams params;
  params.bounds[0] = 0;
  params.bounds[1] = 0;
  params.bounds[2] = 100;
  params.bounds[3] = 100;
  // w and h are the viewport's size; expect holds minimum x, minimum y, maximum x and maximum y,
  // as FittedRect writes them.
  struct Case {
    int32_t w, h;
    double expect[4];
  };
  const Case cases[] = {
      {400, 200, {-50.5, -0.5, 150.5, 100.5}},  // aspect 2: 200 x 100 m plus margins
      {200, 400, {-0.5, -50.5, 100.5, 150.5}},  // aspect 0.5
      {300, 300, {-0.5, -0.5, 100.5, 100.5}},
  };
  for (const Case& c : cases) {
    params.areaRect = VectorCrossAreaRect{0, 0, c.w, c.h};
    double rect[4];
    params.FittedRect(rect);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(rect[i], c.expect[i]) << c.w << "x" << c.h << " " << i;
  }
  // Zero-size bounds still give a rectangle 1 m wide.
  params.bounds[2] = 0;
  // The viewport is still 300 x 300 from the last case. Bounds of width 0 gain 0.5 on each side,
  // which gives exactly 1 and keeps later divisions by the width away from zero.
  params.bounds[3] = 0;
  double rect[4];
  params.FittedRect(rect);
  EXPECT_DOUBLE_EQ(rect[2] - rect[0], 1.0);
}

// Calls the camera fit without loading a buffer, so the parameters are filled by hand. The near
// and far planes belong to the record that is passed in and not to the single call, so a second
// fit finds them already set.
TEST(JunctionGeometryTest, PitchedFitFillsNearAndFarOnceAndMatricesMatchTheCamera) {
  CrossRoadsMapSvc service(nullptr, kVectorCrossTraceId);
  CrossViewParams params;
  params.bounds[0] = 12956000;
  params.bounds[1] = 4852000;
  params.bounds[2] = 12956100;
  params.bounds[3] = 4852100;
  // The centre has to agree with the bounds above, since no load derives it here.
  params.centre[0] = 12956050;
  params.centre[1] = 4852050;
  params.areaRect = VectorCrossAreaRect{0, 0, 400, 300};
  double rect[4];
  params.FittedRect(rect);
  CrossCameraRecord record{100.0f, 60.0f, 30.0f, 0.0f, 0.0f};
  vitrel::Vector3f eye, target;
  service.FitPitchedCamera(params, rect, 400, 300, &record, 0.0f, &eye, &target);
  // The distance to the ground along a view line falling 30 degrees from a height of 100. As sin
  // 30 is 0.5, x is 200 times the scale, which puts the near plane at 20 and the far plane at 8000
  // times the scale.
  const float x = service.GetScale() * 100.0f / std::sin(30.0f * 0.017453292f);
  // The tolerances grow with x because the scale is worked out by the fit and not fixed here; an
  // absolute tolerance would be too tight or too loose depending on it.
  EXPECT_NEAR(record.nearPlane, 0.1f * x, 1e-3f * x);
  EXPECT_NEAR(record.farPlane, 40.0f * x, 1e-2f * x);
  // Reads the far plane back out of the matrix, so the record and the projection cannot drift
  // apart unnoticed.
  EXPECT_NEAR(ProjectionFarPlane(service.GetProjectionMatrix()), record.farPlane, 1e-2f * x);
  EXPECT_NEAR(eye.z, service.GetScale() * 100.0f, 1e-2f);
  EXPECT_GT(target.x, eye.x);  // looking east at map angle 0
  const float keptNear = record.nearPlane;
  // The same record at another angle: its planes are nonzero now and have to survive. Recomputing
  // them on each fit would let the clipping range change while the camera turns.
  service.FitPitchedCamera(params, rect, 400, 300, &record, 90.0f, &eye, &target);
  EXPECT_FLOAT_EQ(record.nearPlane, keptNear);
  EXPECT_EQ(service.GetViewport().width, 400);
  // A viewport of height 0 leaves the camera alone.
  const float before = service.GetProjectionMatrix()[0];
  service.FitPitchedCamera(params, rect, 400, 0, &record, 0.0f, &eye, &target);
  EXPECT_FLOAT_EQ(service.GetProjectionMatrix()[0], before);
}

// Groups small helpers that need no service: the orthographic matrix, copying a range of points
// and the control points of an S curve.
TEST(JunctionGeometryTest, OrthoMatrixAndPointRanges) {
  float m[16];
  MakeCrossOrthoMatrix(-10, 10, -5, 5, 0, 100, m);
  // The scale on an axis is 2 over its extent: 2 / 20 is 0.1 for x and 2 / 10 is 0.2 for y. Depth
  // maps to 0..1 and not to -1..1, so its scale is 1 / 100.
  EXPECT_FLOAT_EQ(m[0], 0.1f);
  EXPECT_FLOAT_EQ(m[5], 0.2f);
  EXPECT_FLOAT_EQ(m[10], 0.01f);
  EXPECT_FLOAT_EQ(m[14], 0.0f);
  // Works out as 1 / 0.01, or 100, the far value passed to MakeCrossOrthoMatrix: the depth at
  // which the mapped value reaches 1.
  EXPECT_FLOAT_EQ(ProjectionFarPlane(m), std::fabs((1.0f - 0.0f) / (0.01f - 0.0f)));
  // Both ends of a range are included, so 1 to 2 copies two elements, and the largest valid last
  // index is the length minus one. A refused range must leave the output untouched, which the
  // empty check after the three refusals confirms.
  const std::vector<int> source = {1, 2, 3};
  std::vector<int> out;
  EXPECT_FALSE(AppendPointRange(source, 0, 3, &out));  // last equal to the length
  EXPECT_FALSE(AppendPointRange(source, 2, 1, &out));
  EXPECT_FALSE(AppendPointRange(source, -1, 1, &out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(AppendPointRange(source, 1, 2, &out));
  EXPECT_EQ(out, (std::vector<int>{2, 3}));
  std::vector<vitrel::Vector3f> curve;
  // Start and end coincide, so there is no direction to bend along. Four control points are still
  // expected, all on that one point.
  SCurveControlPoints(vitrel::Vector3f(1, 2, 3), vitrel::Vector3f(1, 2, 3), 1.0f, &curve);
  ASSERT_EQ(curve.size(), 4u);
  for (const auto& p : curve) EXPECT_TRUE(vitrel::Vector3f::Equals(p, vitrel::Vector3f(1, 2, 3)));
}

// Each row is a one-chunk buffer. It shows that crossType and showSky count only as JSON strings,
// that scale is taken as a number or a string, and that cross type 25 is turned into -1. Data in
// another format or broken JSON leaves the defaults in place.
TEST(JunctionServiceTest, CommonDataConversions) {
  struct Case {
    const char* json;
    uint8_t format;
    int32_t crossType;
    float scale;
    uint8_t showSky;
    // The view parameter is one byte wide, so -1 becomes 255 there.
    uint8_t crossTypeByte;  // 255 for -1; 0 derived from show type 0 without common data
  };
  const Case cases[] = {
      {"{\"crossType\":\"25\"}", 1, -1, 1.0f, 0, 255}, {"{\"crossType\":\"100\"}", 1, 100, 1.0f, 0, 100},
      {"{\"crossType\":100}", 1, -1, 1.0f, 0, 255},    {"{\"scale\":1.5}", 1, -1, 1.5f, 0, 255},
      {"{\"scale\":\"1.5\"}", 1, -1, 1.5f, 0, 255},    {"{\"showSky\":\"1\"}", 1, -1, 1.0f, 1, 255},
      {"{\"showSky\":1}", 1, -1, 1.0f, 0, 255},        {"{\"showSky\":\"1\"}", 2, -1, 1.0f, 0, 0},  // not JSON format
      {"{\"showSky\":\"1\"", 1, -1, 1.0f, 0, 0},                                                    // not valid JSON
  };
  // One service serves all rows on purpose. The second row sets cross type 100 and the third
  // expects -1, so a value left over from the previous load would show.
  CrossRoadsMapSvc service(nullptr, kVectorCrossTraceId);
  for (const Case& c : cases) {
    const std::vector<uint8_t> buffer =
        junction_test::SingleBuffer(Blob(Chunk("ICFF", junction_test::CommonData(c.json, c.format)), Frame()));
    // Fresh records for each row, so that a field the load does not write cannot pass with the
    // previous row's value.
    VectorCrossOverlayData overlay;
    CrossViewParams params;
    ASSERT_EQ(service.SetCrossDataBuf(buffer.data(), static_cast<uint32_t>(buffer.size()), &overlay, &params),
              kCrossResultOk)
        << c.json;
    EXPECT_EQ(service.GetCommon().crossType, c.crossType) << c.json;
    EXPECT_FLOAT_EQ(service.GetCommon().dataScale, c.scale) << c.json;
    EXPECT_EQ(service.GetCommon().showSky, c.showSky) << c.json;
    EXPECT_FLOAT_EQ(params.dataScale, c.scale) << c.json;
    EXPECT_EQ(params.crossType, c.crossTypeByte) << c.json;
    EXPECT_EQ(service.IsCrossType100(), c.crossType == 100) << c.json;
  }
}

// Reuses one service for several buffers to show that the list of screen objects is rebuilt each
// time and that nothing of an earlier junction remains, even when the new buffer is refused.
TEST(JunctionServiceTest, ScreenObjectsFollowTheSwitchesAndASecondBufferClearsTheFirst) {
  CrossRoadsMapSvc service(nullptr, kVectorCrossTraceId);
  // Runs the two steps a junction needs here in their order: the data first, then Build on the
  // same overlay and parameters.
  auto load = [&](const std::string& json, VectorCrossOverlayData* overlay, CrossViewParams* params) {
    BlobSpec spec;
    spec.json = json;
    const std::vector<uint8_t> buffer = junction_test::SingleBuffer(JunctionBlob(spec));
    EXPECT_EQ(service.SetCrossDataBuf(buffer.data(), static_cast<uint32_t>(buffer.size()), overlay, params),
              kCrossResultOk);
    service.Build(overlay, params);
  };
  VectorCrossOverlayData overlay;
  CrossViewParams params;
  // Set once before the first load; the later loads get the same parameter record with this
  // viewport still in it.
  params.areaRect = VectorCrossAreaRect{0, 0, 400, 400};
  load("{\"showSky\":\"1\",\"serverDrawArrow\":\"0\"}", &overlay, &params);
  // The vectors are compared element by element, so this fixes the order as well, with the guide
  // line ahead of the sky.
  const std::vector<std::pair<float, int32_t>> both = {{kCrossGuideLineObjectKey, kCrossObjectGuideLine},
                                                       {kCrossSkyObjectKey, kCrossObjectSky}};
  EXPECT_EQ(service.GetRenderObjectKeys(), both);
  EXPECT_EQ(service.GetCameraKeys().size(), 2u);
  // showSky 0 with serverDrawArrow 1: only cards remain (none here).
  load("{\"showSky\":\"0\",\"serverDrawArrow\":\"1\"}", &overlay, &params);
  EXPECT_TRUE(service.GetRenderObjectKeys().empty());
  // A failing buffer still drops the previous junction first.
  const std::vector<uint8_t> bad = junction_test::SingleBuffer(std::vector<uint8_t>(200, 7));
  // The wrapper around the 200 bytes is valid and its content is not, so the refusal comes from
  // reading the blob and not from the buffer's outer checks.
  EXPECT_EQ(service.SetCrossDataBuf(bad.data(), static_cast<uint32_t>(bad.size()), &overlay, &params),
            kCrossResultBadBlob);
  EXPECT_FALSE(service.IsLoaded());
  EXPECT_TRUE(service.GetCameraKeys().empty());
  EXPECT_TRUE(service.GetRouteLineGroups().empty());
  // With nothing loaded the layout reports false instead of touching the empty lists.
  EXPECT_FALSE(service.LayoutCross(nullptr));
  // ClearCross empties the service.
  load("{}", &overlay, &params);
  // An empty JSON object is enough: both switches are optional and their absence does not stop a
  // load.
  EXPECT_TRUE(service.IsLoaded());
  service.ClearCross();
  EXPECT_FALSE(service.IsLoaded());
}

// One model and four typed points go in; two render items and one backdrop item come out. Covers
// how items are merged, ordered and split over the two lists.
TEST(JunctionServiceTest, ModelsMarkersAndTheBackdropBecomeMeshItems) {
  junction_test::ModelSpec quad;
  quad.vertices = {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}};
  // Read as differences, 0, 1, 1 adds up to 0, 1, 2, so the triangle uses each of the three
  // vertices once. indexDeltas works the same way.
  quad.positionDeltas = {0, 1, 1};
  quad.indexDeltas = {0, 1, 1};
  quad.triangles = 1;
  quad.classCode = kCrossModelClass;
  quad.subCode = 24;
  // Types 5 and 6 are markers (sheet A cells 0 and 1), 4 the backdrop; 30
  // is nothing.
  const Bytes pairs = junction_test::PointPairs(
      {{0, 0, 0, 1000, 0, 0}, {0, 0, 0, 0, 1000, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1}},
      {{(uint64_t{2} << 32) | 7, 5}, {(uint64_t{2} << 32) | 7, 6}, {(uint64_t{4} << 32) | 3, 4}, {1, 30}});
  // The low 32 bits of a point's code are its class code: (2 << 32) | 7 gives the markers 7, and
  // (4 << 32) | 3 gives the backdrop 3, as checked below.
  const std::vector<uint8_t> body = Join({Chunk("ECFF", junction_test::ModelBody(quad)), Chunk("ACFF", pairs)});
  const std::vector<uint8_t> buffer = junction_test::SingleBuffer(Blob(body, Frame()));
  CrossRoadsMapSvc service(nullptr, kVectorCrossTraceId);
  VectorCrossOverlayData overlay;
  CrossViewParams params;
  ASSERT_EQ(service.SetCrossDataBuf(buffer.data(), static_cast<uint32_t>(buffer.size()), &overlay, &params),
            kCrossResultOk);
  const CrossMeshItemList& items = service.GetRenderItems();
  // Two and not four: the markers share one item, the backdrop goes to its own list, and the point
  // of type 30 produces nothing.
  ASSERT_EQ(items.size(), 2u);
  // The two markers share their codes and merge; they sort before the model.
  EXPECT_EQ(items[0]->classCode, 7);
  // Two markers of four corners each. Merging puts them behind one another in a single vertex
  // buffer.
  EXPECT_EQ(items[0]->vertexCount, 8);
  EXPECT_TRUE(items[0]->indexIs32);
  EXPECT_EQ(items[1]->classCode, static_cast<int32_t>(kCrossModelClass));
  EXPECT_EQ(items[1]->drawMode, kCrossDrawModeModel);
  ASSERT_EQ(service.GetBackdropItems().size(), 1u);
  EXPECT_EQ(service.GetBackdropItems()[0]->classCode, 3);
  EXPECT_EQ(params.backdropPresent, 1);
  // The next buffer releases them first.
  const std::vector<uint8_t> empty =
      junction_test::SingleBuffer(Blob(Chunk("CCFF", junction_test::CommonCamera(60, 0, 100, 0)), Frame()));
  ASSERT_EQ(service.SetCrossDataBuf(empty.data(), static_cast<uint32_t>(empty.size()), &overlay, &params),
            kCrossResultOk);
  // The new buffer has just a camera chunk, so anything still in these lists would come from the
  // earlier junction.
  EXPECT_TRUE(service.GetRenderItems().empty());
  EXPECT_TRUE(service.GetBackdropItems().empty());
}

// Follows two kinds of label from typed points to screen records. The first keeps its source
// position, the second is projected through the fitted camera.
TEST(JunctionServiceTest, RouteLabelPointsAndLabelRecordsBecomeScreenLabels) {
  // A route label point (type 1) and an "into the tunnel" label (101).
  const Bytes pairs = junction_test::PointPairs({{100, 200, 0, 100, 200, 0}, {5000, 5000, 0, 5200, 5000, 0}},
                                                {{(uint64_t{9} << 32) | 8, 1}, {(uint64_t{3} << 32) | 2, 101}});
  const std::vector<uint8_t> body =
      Join({Chunk("CCFF", junction_test::CommonCamera(50, 40, 60, 0)), Chunk("ACFF", pairs)});
  const std::vector<uint8_t> buffer = junction_test::SingleBuffer(Blob(body, Frame()));
  CrossRoadsMapSvc service(nullptr, kVectorCrossTraceId);
  VectorCrossOverlayData overlay;
  // Set before Build, which copies it into the label records.
  overlay.attr.labelScale = 0.5f;
  CrossViewParams params;
  params.areaRect = VectorCrossAreaRect{0, 0, 400, 300};
  ASSERT_EQ(service.SetCrossDataBuf(buffer.data(), static_cast<uint32_t>(buffer.size()), &overlay, &params),
            kCrossResultOk);
  EXPECT_EQ(params.showType, kCrossShowLabels);
  ASSERT_EQ(overlay.routeLabelIds.size(), 1u);
  // The 64-bit code is split with its low half first: (9 << 32) | 8 becomes the pair 8 and 9.
  EXPECT_EQ(overlay.routeLabelIds[0], std::make_pair(8, 9));
  ASSERT_EQ(service.GetLabelRecords().size(), 1u);
  EXPECT_EQ(service.GetLabelRecords()[0].text, kCrossLabelTextTunnel);
  double rect[4];
  params.FittedRect(rect);
  // Has to come before Build, which projects the tunnel label with this camera. The two null
  // pointers say that the eye and the target are not wanted.
  service.FitPitchedCamera(params, rect, 400, 300, &service.GetCameraRecord(), 0.0f, nullptr, nullptr);
  service.Build(&overlay, &params);
  const auto& labels = service.GetRouteLabelRecords();
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].name, "1");
  EXPECT_EQ(labels[0].codes[0], 8);
  // Equal positions mean that this label was passed on without projection; the last check shows
  // the opposite for the other label.
  EXPECT_TRUE(vitrel::Vector3f::Equals(labels[0].screen, labels[0].source));
  EXPECT_FLOAT_EQ(labels[0].labelScale, 0.5f);
  EXPECT_EQ(labels[1].name, kCrossLabelTextTunnel);
  EXPECT_FLOAT_EQ(labels[1].angle, kCrossLabelAngle);
  // The label at the junction centre projects inside the viewport.
  EXPECT_LE(std::fabs(labels[1].screen.x), 200.0f);
  // Screen positions are measured from the viewport's middle, so half of 400 x 300 limits them to
  // 200 and 150 either way.
  EXPECT_LE(std::fabs(labels[1].screen.y), 150.0f);
  EXPECT_FALSE(vitrel::Vector3f::Equals(labels[1].screen, labels[1].source));
}

// Compare with the fixture junction, whose cross type 30 makes each segment begin at the route's
// start. Without a cross type a segment begins just past the previous arrow, so neighbours do not
// overlap.
TEST(JunctionServiceTest, SegmentsWithoutACrossTypeStartAheadOfTheLastArrow) {
  // No common data: cross type -1. Keys at the arrows of route points 1
  // and 3 of a 100 m route of five points.
  const std::vector<uint8_t> body =
      Join({Chunk("CCFF", junction_test::CommonCamera(50, 40, 60, 0)),
            Chunk("DCFF",
                  junction_test::Line(
                      8.0f, 1.0f, {{0, 5000, 0}, {2500, 5000, 0}, {5000, 5000, 0}, {7500, 5000, 0}, {10000, 5000, 0}})),
            Chunk("FCFF", junction_test::CameraKeys({{1, 1, 50, 40, 60, 0}, {3, 3, 45, 50, 50, 0}}))});
  const std::vector<uint8_t> buffer = junction_test::SingleBuffer(Blob(body, Frame()));
  CrossRoadsMapSvc service(nullptr, kVectorCrossTraceId);
  VectorCrossOverlayData overlay;
  CrossViewParams params;
  params.areaRect = VectorCrossAreaRect{0, 0, 400, 400};
  ASSERT_EQ(service.SetCrossDataBuf(buffer.data(), static_cast<uint32_t>(buffer.size()), &overlay, &params),
            kCrossResultOk);
  overlay.guideArrowWidth = 8.0f;
  service.Build(&overlay, &params);
  const auto& segments = service.GetRouteLineGroups().at(kCrossGroupSegments).records;
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].first, 0);
  EXPECT_EQ(segments[0].last, 1);
  // Route points 0 and 1, both ends included.
  EXPECT_EQ(segments[0].points.size(), 2u);
  // The second starts with the point ahead of arrow 1, then route points
  // from the sample after it.
  EXPECT_EQ(segments[1].first, 2);
  EXPECT_EQ(segments[1].last, 4);
  // Route points 2, 3 and 4 make three, and the extra point in front of them makes four.
  ASSERT_EQ(segments[1].points.size(), 4u);
  EXPECT_GT(segments[1].points[0].x, overlay.routePoints[1].x);
  // The route runs due east, so comparing x alone places the extra point between route points 1
  // and 2.
  EXPECT_LT(segments[1].points[0].x, overlay.routePoints[2].x);
}

// A range past the end is skipped and reading goes on, while a reversed range stops it. The order
// of the four ranges matters: 1-2 stands after the bad 1-3 to show that the list was not abandoned
// there.
TEST(JunctionServiceTest, RangesPastTheRouteAreSkipped) {
  // Ranges 0-1, 1-2 fit the 3-point route; 1-3 runs past it; 2-1 ends the
  // list.
  const Bytes ranges =
      Bytes().U32(0).U32(0).U32(9).U32(0).U32(4).U16(0).U16(1).U16(1).U16(3).U16(1).U16(2).U16(2).U16(1);
  // The fifth 32-bit value above is the number of ranges, 4, and has to match the four pairs of
  // 16-bit values behind it.
  const std::vector<uint8_t> body =
      Join({Chunk("DCFF", junction_test::Line(8.0f, 1.0f, {{0, 5000, 0}, {5000, 5000, 0}, {10000, 5000, 0}})),
            Chunk("GCFF", ranges)});
  const std::vector<uint8_t> buffer = junction_test::SingleBuffer(Blob(body, Frame()));
  CrossRoadsMapSvc service(nullptr, kVectorCrossTraceId);
  VectorCrossOverlayData overlay;
  CrossViewParams params;
  ASSERT_EQ(service.SetCrossDataBuf(buffer.data(), static_cast<uint32_t>(buffer.size()), &overlay, &params),
            kCrossResultOk);
  const auto& groups = service.GetRouteLineGroups();
  ASSERT_EQ(groups.count(kCrossGroupArrows), 1u);
  const auto& records = groups.at(kCrossGroupArrows).records;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, (kCrossGroupArrows << 16) | 0);
  EXPECT_EQ(records[1].first, 1);
  // The index in the low 16 bits counts the records that were kept. Range 1-2 is third in the list
  // but gets 1, not 2, because 1-3 was dropped.
  EXPECT_EQ(records[1].id, (kCrossGroupArrows << 16) | 1);
  EXPECT_EQ(records[1].points.size(), 2u);
}

// Loads junctions with no, one and two camera keys in turn on one scene. The number of keys
// decides the show type, and the show type decides whether the advance event has an effect.
TEST_F(JunctionSceneTest, PostureShowTypesAndEvents) {
  StatisticsInstall install;
  // No keys: show type 0, Update does nothing.
  BlobSpec none;
  none.keys = 0;
  ASSERT_EQ(Load(junction_test::SingleBuffer(JunctionBlob(none))), kCrossResultOk);
  // The reference stays good through the later loads because the scene keeps the same service.
  VectorCrossPostureImplOpt& posture = scene_->GetService()->GetPosture();
  EXPECT_EQ(posture.GetShowType(), kPostureShowNone);
  EXPECT_EQ(posture.GetState(), kCrossStateStart);
  scene_->LayoutCross(nullptr);
  EXPECT_EQ(posture.GetState(), kCrossStateStart);

  // One key: events are refused, the camera rests on the key.
  BlobSpec one;
  one.keys = 1;
  ASSERT_EQ(Load(junction_test::SingleBuffer(JunctionBlob(one))), kCrossResultOk);
  EXPECT_EQ(posture.GetShowType(), kPostureShowStatic);
  int32_t advance = kCrossPostureEventAdvance;
  {
    LogCapture log;
    scene_->SetCrossState(kCrossSvcStatePostureEvent, &advance);
    // The inner scope limits the capture to this one event, so lines from later steps neither add
    // to the count nor go missing from the usual logger.
    EXPECT_EQ(log.Count("map/vectorcross: [this="), 1);
    EXPECT_EQ(log.Count("]the showType is non dynamicShow, set invalid"), 1);
  }
  // The first call puts the camera on the key, and the second shows that it stays there.
  scene_->LayoutCross(nullptr);
  scene_->LayoutCross(nullptr);
  EXPECT_EQ(posture.GetState(), kCrossStateHold);
  EXPECT_EQ(posture.GetCrossIndex(), 0);
  EXPECT_FLOAT_EQ(posture.GetPitch(), 40.0f);

  // Event 4 before the first update: the camera starts on the last key and
  // holds.
  ASSERT_EQ(Load(junction_test::SingleBuffer(JunctionBlob())), kCrossResultOk);
  EXPECT_EQ(posture.GetShowType(), kPostureShowDynamic);
  scene_->SetCrossState(kCrossSvcStatePostureEvent, &advance);
  scene_->LayoutCross(nullptr);
  EXPECT_EQ(posture.GetState(), kCrossStateHold);
  // Index 1 is the last of two keys; its pitch of 50 differs from the first key's 40, so the
  // camera cannot have stayed on key 0.
  EXPECT_EQ(posture.GetCrossIndex(), 1);
  EXPECT_FLOAT_EQ(posture.GetPitch(), 50.0f);
  scene_->LayoutCross(nullptr);
  EXPECT_EQ(posture.GetState(), kCrossStateHold);
  // Both events are recorded, the refused one as well: the first pair of values comes from the
  // junction with one key, the second from the one with two. The load without keys sent no event
  // and left no entry.
  EXPECT_EQ(install.stats.Values("posEvent"), (std::vector<int64_t>{4, 4}));
  EXPECT_EQ(install.stats.Values("crossSize"), (std::vector<int64_t>{1, 2}));
}

// From 350 to 10 degrees the difference is -340, or +20 the short way through 0. The glide has to
// take the 20.
TEST_F(JunctionSceneTest, GlideTurnsTheShortWayAndEndsOnTheLastKey) {
  BlobSpec spec;
  spec.keyAngle0 = 350.0f;
  spec.keyAngle1 = 10.0f;
  ASSERT_EQ(Load(junction_test::SingleBuffer(JunctionBlob(spec))), kCrossResultOk);
  VectorCrossPostureImplOpt& posture = scene_->GetService()->GetPosture();
  scene_->LayoutCross(nullptr);  // start: key 0
  EXPECT_FLOAT_EQ(posture.GetAngle(), 350.0f);
  int32_t advance = kCrossPostureEventAdvance;
  scene_->SetCrossState(kCrossSvcStatePostureEvent, &advance);
  scene_->LayoutCross(nullptr);  // hold -> glide
  EXPECT_EQ(posture.GetState(), kCrossStateAnimate);
  // Fixes the start time: now_ is still 1000, so the glide is over at 1000 plus kCrossGlideMillis.
  scene_->LayoutCross(nullptr);  // glide set up at value 0
  EXPECT_TRUE(posture.IsAnimatingToLastKey());
  float last = posture.GetAngle();
  // Samples the glide every 300 ms and stops short of its end, where the state changes and is
  // checked separately.
  for (int64_t t = 100; t < kCrossGlideMillis; t += 300) {
    now_ = 1000 + t;
    scene_->LayoutCross(nullptr);
    // Moves angles from 180 up down by a full turn, so 350 reads as -10 and 370 as 10. The path
    // then rises from -10 to 10 and can be compared step by step without a jump at 0.
    const float a = posture.GetAngle() >= 180.0f ? posture.GetAngle() - 360.0f : posture.GetAngle();
    const float b = last >= 180.0f ? last - 360.0f : last;
    EXPECT_GE(a, b - 1e-3f) << t;  // only ever turning towards +10 through 0
    last = posture.GetAngle();
  }
  // Exactly the full duration: the glide has to end at this moment and not one frame later.
  now_ = 1000 + kCrossGlideMillis;
  scene_->LayoutCross(nullptr);
  EXPECT_EQ(posture.GetState(), kCrossStateHold);
  EXPECT_FALSE(posture.IsAnimatingToLastKey());
  // The angle is left unwrapped at the end, so code that reads it has to accept values of 360 and
  // more.
  EXPECT_NEAR(posture.GetAngle(), 370.0f, 1e-3f);  // 350 + 20
  EXPECT_FLOAT_EQ(posture.GetPitch(), 50.0f);
}

// Covers the link between the route and the vehicle: the vehicle's position is projected onto the
// route to get a distance, and a distance is turned back into a point.
TEST_F(JunctionSceneTest, RouteDistanceAndPointsAhead) {
  ASSERT_EQ(Load(junction_test::SingleBuffer(JunctionBlob())), kCrossResultOk);
  CrossRoadsMapSvc* service = scene_->GetService();
  VectorCrossPostureImplOpt& posture = service->GetPosture();
  ASSERT_EQ(posture.routeSamples.size(), 3u);
  // The overlay points at the posture's own vector and not at a copy, so it is valid just as long
  // as the posture is.
  EXPECT_EQ(overlay_.routeSamples, &posture.routeSamples);
  // A sample holds the distance from the start, that distance as a share of the whole, and the
  // heading. The middle point of this route has 0.5 and the last 1.
  EXPECT_DOUBLE_EQ(posture.routeSamples[2][1], 1.0);
  EXPECT_NEAR(posture.routeSamples[1][1], 0.5, 1e-3);
  EXPECT_NEAR(posture.routeSamples[0][2], 0.0, 1e-9);  // heading east
  const double total = posture.routeSamples[2][0];
  // The vehicle on the middle route point, a little off to the side.
  const int32_t* origin = service->GetOrigin();
  // Route points are relative to the service's origin and the vehicle's position is absolute, so
  // the origin is added back. The 3 to the side is at right angles to the route and must not
  // change the distance.
  overlay_.positionX = overlay_.routePoints[1].x + origin[0];
  overlay_.positionY = overlay_.routePoints[1].y + origin[1] + 3;
  EXPECT_NEAR(posture.GetRouteDistance(), posture.routeSamples[1][0], 1.0);
  // Far away from every segment it still projects onto the nearest end.
  overlay_.positionX = origin[0] - 1e6;
  // The projection is held to the ends of the route, so a vehicle far to the west gives 0 and not
  // a negative distance.
  EXPECT_NEAR(posture.GetRouteDistance(), 0.0, 1e-6);
  double point[3];
  int32_t index = -1;
  ASSERT_TRUE(posture.PointAtDistance(0, total * 0.75, point, &index));
  // The index names the route point ahead. Three quarters of the way lies between point 1 at 0.5
  // and point 2 at 1.0, so it is 2, and the position is a quarter of the length past point 1.
  EXPECT_EQ(index, 2);
  EXPECT_NEAR(point[0], overlay_.routePoints[1].x + origin[0] + total * 0.25, 1.0);
  // Beyond the route's end there is no point to give; the call refuses instead of stopping at the
  // end. A start index past the three samples is refused in the same way.
  EXPECT_FALSE(posture.PointAtDistance(0, total * 1.5, point, &index));
  EXPECT_FALSE(posture.PointAtDistance(5, 1.0, point, &index));
}

// The first of three junctions is loaded and two wait in a queue. Each advance takes the next one
// until the queue is empty, and from then on the last junction stays.
TEST_F(JunctionSceneTest, SeveralJunctionsFollowOneAnotherAtTheLastKey) {
  const std::vector<uint8_t> buffer = junction_test::SeveralBuffer({JunctionBlob(), JunctionBlob(), JunctionBlob()});
  ASSERT_EQ(Load(buffer), kCrossResultOk);
  CrossRoadsMapSvc* service = scene_->GetService();
  EXPECT_EQ(service->GetQueuedCount(), 2u);
  int32_t advance = kCrossPostureEventAdvance;
  // The clock stands still in this loop. While junctions are queued, the layout after the glide
  // begins moves on at once and does not wait for the glide's duration.
  for (size_t remaining : {1u, 0u}) {
    scene_->LayoutCross(nullptr);  // start on key 0
    scene_->SetCrossState(kCrossSvcStatePostureEvent, &advance);
    scene_->LayoutCross(nullptr);  // hold -> glide
    scene_->LayoutCross(nullptr);  // at the last key: the next junction
    EXPECT_EQ(service->GetQueuedCount(), remaining);
    // Back at the start state, so the next round has to place the camera on key 0 of the new
    // junction before an event can advance it.
    EXPECT_EQ(service->GetPosture().GetState(), kCrossStateStart);
  }
  // The third one glides to its end and stays.
  scene_->LayoutCross(nullptr);
  scene_->SetCrossState(kCrossSvcStatePostureEvent, &advance);
  scene_->LayoutCross(nullptr);
  scene_->LayoutCross(nullptr);
  // With the queue empty the glide runs its full time, so the clock has to move before the camera
  // can rest on the last key.
  now_ += kCrossGlideMillis;
  scene_->LayoutCross(nullptr);
  EXPECT_EQ(service->GetPosture().GetState(), kCrossStateHold);
  EXPECT_EQ(service->GetPosture().GetCrossIndex(), 1);
  EXPECT_TRUE(service->IsLoaded());
}

// The fixture junction (tools/fixture_junction): three junctions at the
// fixture city's middle crossing, followed one after another.
TEST(JunctionFixtureTest, TheFixtureJunctionLoadsAndGlidesThroughItsThreeBlobs) {
  const std::string dir = JUNCTION_FIXTURE_DIR;
  std::ifstream file(dir + "/junction.bin", std::ios::binary);
  // The extra parentheses around the first argument matter: without them the line would declare a
  // function named buffer.
  const std::vector<uint8_t> buffer((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as an empty vector, so this check catches a missing fixture
  // before the load does.
  ASSERT_FALSE(buffer.empty()) << "run tools/fixture_junction junction/tests/fixture";
  CCustomResPathManager::Instance().SetCusResPath((dir + "/res").c_str(), kCrossCloudResourceKind);
  int64_t now = 0;
  auto scene = vitrel::MakeSmart<CZvVectorCrossScene>();
  scene->Initialize(nullptr);
  // Captures now by reference. It is declared before the scene, so it still exists when the scene
  // is destroyed.
  scene->SetClock([&] { return now; });
  uint8_t style = 1;
  scene->UpdateState(kCrossSceneOpStyleFlag, &style);
  VectorCrossOverlayData overlay;
  overlay.attr.maxX = 512;
  overlay.attr.maxY = 512;
  CrossViewParams params;
  ASSERT_EQ(scene->SetVectorData(buffer.data(), static_cast<int32_t>(buffer.size()), &overlay, &params),
            kCrossResultOk);
  CrossRoadsMapSvc* service = scene->GetService();
  EXPECT_EQ(service->GetQueuedCount(), 2u);
  EXPECT_EQ(service->GetCommon().crossType, 30);
  EXPECT_EQ(params.showType, kCrossShowKeys);
  EXPECT_EQ(params.backdropPresent, 1);
  EXPECT_EQ(overlay.routePoints.size(), 5u);
  EXPECT_EQ(overlay.routeLabelPoints.size(), 1u);
  // The sizes and the object list below describe the first of the three junctions, which is the
  // current one until an advance event.
  EXPECT_EQ(service->GetRenderItems().size(), 2u);  // the deck and the marker
  EXPECT_EQ(service->GetBackdropItems().size(), 1u);
  // The guide board's points went to its card object.
  EXPECT_TRUE(service->GetGuideBoardPoints().empty());
  EXPECT_EQ(service->GetRouteLineGroups().at(kCrossGroupArrows).records.size(), 2u);
  // Guide line, sky, the card and the guide board.
  const std::vector<std::pair<float, int32_t>> keys = {{kCrossGuideLineObjectKey, kCrossObjectGuideLine},
                                                       {kCrossSkyObjectKey, kCrossObjectSky},
                                                       {kCrossCardObjectKeyBase, kCrossObjectCard},
                                                       {kCrossCardObjectKeyBase + 1, kCrossObjectGuideBoard}};
  EXPECT_EQ(service->GetRenderObjectKeys(), keys);
  // Segments between the keys' arrows: cross type 30 starts each at the
  // route's start.
  const auto& segments = service->GetRouteLineGroups().at(kCrossGroupSegments).records;
  // Two segments, one for each key. The second starts at 0 again and covers all five points, while
  // without a cross type it would start past the first arrow.
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].last, 1);
  EXPECT_EQ(segments[1].first, 0);
  EXPECT_EQ(segments[1].last, 4);
  EXPECT_EQ(segments[1].id, (kCrossGroupSegments << 16) | 1);
  EXPECT_EQ(service->GetRouteLineGroups().at(kCrossGroupNaviLine).records[0].points.size(), 5u);
  EXPECT_FALSE(service->GetGuideLinePolygons().empty());
  for (const auto& quad : service->GetGuideLinePolygons()) EXPECT_EQ(quad.size(), 4u);
  // The sky line lies ahead of the screen's middle (the camera looks east
  // at the first key's angle 0), 12 m up.
  EXPECT_NEAR(service->GetSkyLinePoint().z, 12.0f * service->GetScale(), 1e-3f);
  EXPECT_GT(service->GetSkyLinePoint().x, 0.0f);
  int32_t advance = kCrossPostureEventAdvance;
  // The same three-step round as in SeveralJunctionsFollowOneAnotherAtTheLastKey, again with the
  // clock standing still.
  for (size_t remaining : {1u, 0u}) {
    scene->LayoutCross(nullptr);
    scene->SetCrossState(kCrossSvcStatePostureEvent, &advance);
    scene->LayoutCross(nullptr);
    scene->LayoutCross(nullptr);
    EXPECT_EQ(service->GetQueuedCount(), remaining);
  }
  scene->LayoutCross(nullptr);
  scene->SetCrossState(kCrossSvcStatePostureEvent, &advance);
  scene->LayoutCross(nullptr);
  // 300 frames of the glide's 1660 ms; the camera ends on the last key.
  for (int frame = 0; frame < 300; ++frame) {
    now += 6;
    scene->LayoutCross(nullptr);
  }
  EXPECT_EQ(service->GetPosture().GetState(), kCrossStateHold);
  EXPECT_FLOAT_EQ(service->GetPosture().GetPitch(), 55.0f);
  EXPECT_FLOAT_EQ(params.unitsPerPixel, service->GetUnitsPerPixel());
  // The manager is shared by the process, so the fixture's path must not reach the tests that
  // follow.
  CCustomResPathManager::Instance().Clear();
}

// The fixture junction (cross type 30): the navigation line, the segments
// between its two keys and its two arrow ranges each become walls and top.
TEST(JunctionFixtureTest, TheGuideRouteIsTessellatedByTheOverlaysTessellator) {
  const std::string dir = JUNCTION_FIXTURE_DIR;
  std::ifstream file(dir + "/junction.bin", std::ios::binary);
  const std::vector<uint8_t> buffer((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(buffer.empty());
  CCustomResPathManager::Instance().SetCusResPath((dir + "/res").c_str(), kCrossCloudResourceKind);
  struct Case {
    bool withTessellator;
  };
  // The run without a factory shows that the junction still loads and has its route records, with
  // no meshes made from them.
  for (const Case c : {Case{false}, Case{true}}) {
    // Shared between the fake tessellator, which writes to it, and this test, which reads it after
    // the load.
    auto log = std::make_shared<junction_test::FakeRouteLog>();
    auto scene = vitrel::MakeSmart<CZvVectorCrossScene>();
    scene->Initialize(nullptr);
    uint8_t style = 1;
    scene->UpdateState(kCrossSceneOpStyleFlag, &style);
    VectorCrossOverlayData overlay;
    overlay.attr.maxX = 512;
    overlay.attr.maxY = 512;
    // Must be in place before SetVectorData, since the meshes are made during the load; Build and
    // LayoutCross are not called here.
    if (c.withTessellator) overlay.routeMeshFactory = junction_test::FakeRouteFactory(log);
    CrossViewParams params;
    ASSERT_EQ(scene->SetVectorData(buffer.data(), static_cast<int32_t>(buffer.size()), &overlay, &params),
              kCrossResultOk);
    CrossRoadsMapSvc* service = scene->GetService();
    const auto& groups = service->GetRouteLineGroups();
    for (int32_t group : {kCrossGroupNaviLine, kCrossGroupSegments, kCrossGroupArrows}) {
      const CrossMeshItemList& items = service->GetGuideRouteItems(group);
      const auto& records = groups.at(group).records;
      if (!c.withTessellator) {
        EXPECT_TRUE(items.empty()) << group;
        continue;
      }
      // Walls then top for every record, under the record's id and codes.
      ASSERT_EQ(items.size(), 2 * (group == kCrossGroupNaviLine ? 1 : records.size())) << group;
      for (size_t i = 0; i < items.size(); ++i) {
        // Items come in pairs: 0 and 1 belong to record 0, 2 and 3 to record 1. Within a pair the
        // walls use the record's second word and the top its first, and a record with too few
        // words gives -1.
        const CrossRouteLineRecord& record = records[i / 2];
        const size_t word = i % 2 == 0 ? 1 : 0;
        EXPECT_EQ(items[i]->kind, record.id) << group << " " << i;
        EXPECT_EQ(items[i]->classCode, static_cast<int32_t>(record.styleCode)) << group << " " << i;
        EXPECT_EQ(items[i]->subCode, record.words.size() > word ? static_cast<int32_t>(record.words[word]) : -1)
            << group << " " << i;
      }
    }
    // An unknown group number gives an empty list and no failure.
    EXPECT_TRUE(service->GetGuideRouteItems(7).empty());
    if (!c.withTessellator) continue;
    // One tessellation per record: the line and the segments at half the
    // arrow's width with the rounded head, the arrow ranges at their own
    // width with a pointed one, after the arrow texture rectangles.
    const size_t segments = groups.at(kCrossGroupSegments).records.size();
    const auto& arrows = groups.at(kCrossGroupArrows).records;
    // The log is in call order: the line, then the segments, then the arrow ranges. With two
    // segments and two ranges that makes five entries.
    ASSERT_EQ(log->params.size(), 1 + segments + arrows.size());
    for (size_t i = 0; i < log->params.size(); ++i) {
      const CrossRouteMeshParams& p = log->params[i];
      EXPECT_FLOAT_EQ(p.headAngle, kCrossHeadAngle) << i;
      EXPECT_FLOAT_EQ(p.unitsPerPixel, service->GetUnitsPerPixel()) << i;
      // Entry 0 is the line and entries 1 to segments are the segments, so later ones are arrow
      // ranges. With two segments, entry 3 maps to range 3 - 1 - 2 = 0.
      if (i <= segments) {
        EXPECT_FLOAT_EQ(p.halfWidth, overlay.guideArrowWidth / 2.0f) << i;
        EXPECT_FLOAT_EQ(p.headRounding, kCrossHeadRounding) << i;
      } else {
        // An arrow range carries its own width in metres, so it is scaled here, while
        // guideArrowWidth already includes the scale.
        EXPECT_FLOAT_EQ(p.halfWidth, arrows[i - 1 - segments].width * service->GetScale() / 2.0f) << i;
        EXPECT_FLOAT_EQ(p.headRounding, 0.0f) << i;
      }
    }
    // The texture rectangles are set once for all tessellations and not once for each record.
    EXPECT_EQ(log->rectCalls, 1);
    EXPECT_FLOAT_EQ(log->body.y1, 0.968f);
    // The line runs along the whole trimmed route.
    ASSERT_EQ(log->lines[0].size(), overlay.routePoints.size());
    EXPECT_FLOAT_EQ(log->lines[0].back().x, static_cast<float>(overlay.routePoints.back().x));
  }
  CCustomResPathManager::Instance().Clear();
}

// Follows the operator from the plugin's host through a component table to the scene it acts on,
// and checks what each step does when something is null or already there.
TEST(JunctionOperatorTest, HostKeepsOneOperatorAndNullComponentsAreRefused) {
  auto scene = vitrel::MakeSmart<CZvVectorCrossScene>();
  CZvVectorCrossPlugin plugin;
  // Starts at a value other than the expected host id, so the comparison shows that
  // CreateComponent wrote it.
  int32_t id = -1;
  vitrel::SmartPtr<vitrel::ComponentHost> host =
      vitrel::SmartPtr<vitrel::ComponentHost>::Adopt(plugin.CreateComponent(kVectorCrossSceneType, &id));
  EXPECT_EQ(id, GetVectorCrossHostId());
  auto* cross = dynamic_cast<CZvVectorCrossOperatorHost*>(host.Get());
  ASSERT_NE(cross, nullptr);
  cross->AttachScene(scene.Get());
  vitrel::Component* first = cross->GetComponent(kVectorCrossOperatorKey);
  ASSERT_NE(first, nullptr);
  // AttachScene has already made the operator, so a second request is refused. The first one stays
  // in place, and pointers to it remain usable.
  EXPECT_FALSE(cross->CreateOperator(scene.Get()));
  EXPECT_EQ(cross->GetComponent(kVectorCrossOperatorKey), first);
  EXPECT_EQ(cross->GetComponentCount(), 1u);
  // Refused because the component is null: the key itself is still free, as the host holds one
  // component under another key.
  EXPECT_FALSE(cross->AddComponent(kVectorCrossOperatorKey + 1, static_cast<vitrel::Component*>(nullptr)));

  // Found through a component table; the operator acts on the scene as it
  // is at the call.
  vitrel::ComponentTable table(false);
  // The search goes by the host's id, so the host has to be registered under exactly that key.
  ASSERT_TRUE(table.Add(GetVectorCrossHostId(), host.Get()));
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> op = FindVectorCrossOperator(&table);
  ASSERT_TRUE(op);
  double point[3] = {0, 0, 0};
  int32_t local[3];
  // The scene has loaded nothing and has no service to supply an origin, so the conversion reports
  // failure.
  EXPECT_FALSE(op->ToLocal(point, -1, local));  // no service yet
  op->SetRefreshFlag(1);
  // The flag set through the operator arrives in the scene itself, so the operator works on the
  // scene and not on a copy of its state.
  EXPECT_EQ(scene->GetRefreshFlag(), 1);
  EXPECT_EQ(op->GetAttributeFlag(), 1);
  EXPECT_EQ(op->ReservedValue(), 0);
  // A null table gives an empty pointer and is not dereferenced.
  EXPECT_EQ(FindVectorCrossOperator(static_cast<vitrel::ComponentTable*>(nullptr)).Get(), nullptr);

  vitrel::SmartPtr<maco::MapCoreScene> made =
      vitrel::SmartPtr<maco::MapCoreScene>::Adopt(plugin.CreateScene(kVectorCrossSceneType));
  EXPECT_NE(dynamic_cast<CZvVectorCrossScene*>(made.Get()), nullptr);
  // The plugin answers an unknown scene type with null, so a caller has to check before using the
  // result.
  EXPECT_EQ(plugin.CreateScene("label"), nullptr);
}

}  // namespace
