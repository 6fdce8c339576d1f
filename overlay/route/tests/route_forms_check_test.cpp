// One damaged route refused alike in every form: each damage is made once
// on a form-neutral route and handed over as a binary buffer (with either
// checksum), a JSON document and a structured record, through the parser
// factory the route overlay uses. Every form refuses it and logs the same
// reason.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/tests/route_forms_test_support.h"
#include "overlay/route/tests/route_log_capture.h"

namespace veld {
namespace {

using routetest::FormRoute;
using routetest::RouteLogCapture;

// Integer geographic units in one degree. An int32_t holds at most 596 whole degrees at this scale
// (2,145,600,000), so products such as 200 * 3,600,000 = 720,000,000 are out of the world without
// overflowing.
constexpr int32_t kGeoDegree = 3600000;

enum class Form { kBinary, kBinaryHeaderChecksum, kJson, kRecord };
constexpr Form kForms[] = {Form::kBinary, Form::kBinaryHeaderChecksum, Form::kJson, Form::kRecord};

const char* FormName(Form form) {
  switch (form) {
    case Form::kBinary:
      return "binary";
    case Form::kBinaryHeaderChecksum:
      return "binary, header checksum";
    case Form::kJson:
      return "json";
    case Form::kRecord:
      return "record";
  }
  return "?";
}

// Parses `route` in `form` as the route overlay does; the bytes live as
// long as the parser is read.
struct Parsed {
  // Declared before `parser`: members are destroyed in reverse order, so the parser goes before
  // the buffer whose address it was given. The record form leaves this empty.
  std::vector<uint8_t> bytes;
  std::unique_ptr<CMapRouteOverLayParser> parser;
  bool accepted = false;
};

void ParseIn(Form form, const FormRoute& route, Parsed* out) {
  switch (form) {
    case Form::kBinary:
    case Form::kBinaryHeaderChecksum:
      // The buffer is stored in `out` before its address is taken, so that it outlives this call;
      // a local vector would be gone by the time the caller reads the parser.
      out->bytes = routetest::BinaryForm(route, form == Form::kBinaryHeaderChecksum);
      out->accepted = createRouteParser(out->parser, out->bytes.data(), static_cast<uint32_t>(out->bytes.size()),
                                        route_data::kBufTypeBinary, 0.0f, 0.0f);
      return;
    case Form::kJson: {
      const std::string text = routetest::JsonForm(route);
      // No terminating NUL is copied, so the size handed over is that of the text alone.
      out->bytes.assign(text.begin(), text.end());
      out->accepted = createRouteParser(out->parser, out->bytes.data(), static_cast<uint32_t>(out->bytes.size()),
                                        route_data::kBufTypeJson, 0.0f, 0.0f);
      return;
    }
    case Form::kRecord:
      out->accepted = createRouteParser(out->parser, routetest::RecordForm(route), 0.0f, 0.0f);
      return;
  }
}

TEST(RouteForms, TheSoundRouteReadsTheSameInEveryForm) {
  const FormRoute route;
  Parsed binary;
  // The reference is read from the record form, which carries the points as integers, and is kept
  // in `binary`; the loop then holds all four forms against it.
  ParseIn(Form::kRecord, route, &binary);
  ASSERT_TRUE(binary.accepted);
  for (Form form : kForms) {
    SCOPED_TRACE(FormName(form));
    RouteLogCapture log;
    Parsed parsed;
    ParseIn(form, route, &parsed);
    ASSERT_TRUE(parsed.accepted);
    EXPECT_FALSE(log.Contains("route refused"));
    const CMapRouteOverLayParser& p = *parsed.parser;
    ASSERT_EQ(p.GetPt2DNum(), 3);
    for (int i = 0; i < 3; ++i) {
      // The JSON form carries degrees as text: within a world unit.
      EXPECT_NEAR(p.GetPt2DXs()[i], binary.parser->GetPt2DXs()[i], 1) << i;
      EXPECT_NEAR(p.GetPt2DYs()[i], binary.parser->GetPt2DYs()[i], 1) << i;
    }
    ASSERT_EQ(p.GetLineStateNum(), 2);
    // Line states are flat (status, first point) pairs, so elements 2 and 3 are the second record:
    // status 2 from point 2.
    EXPECT_EQ(p.GetLineStates()[2], 2);
    EXPECT_EQ(p.GetLineStates()[3], 2);
    EXPECT_EQ(p.GetRoadNameNum(), 1);
  }
}

TEST(RouteForms, ADamagedRouteIsRefusedAlikeInEveryForm) {
  // `damage` changes a sound route and `reason` is the text after the `route refused: ` prefix.
  // Two status values show the flag rule: 99 is 0x63, with both 0x20 and 0x40 set, and 0x1A1 is
  // 0x100 + 0x80 + 0x20 + 1 = 417. The road moved to point 1 keeps its 3 points and would end at
  // 4, past the route's 3.
  struct Case {
    const char* what;
    void (*damage)(FormRoute&);
    const char* reason;
  } cases[] = {
      {"longitude 596 degrees", [](FormRoute& r) { r.points[1].lon = INT32_MAX; }, "point 1 outside the world"},
      {"longitude 200 degrees", [](FormRoute& r) { r.points[1].lon = 200 * kGeoDegree; }, "point 1 outside the world"},
      {"latitude 95 degrees", [](FormRoute& r) { r.points[1].lat = 95 * kGeoDegree; }, "point 1 outside the world"},
      {"latitude beyond the Mercator world", [](FormRoute& r) { r.points[2].lat = -86 * kGeoDegree; },
       "point 2 outside the world"},
      {"status -1", [](FormRoute& r) { r.states[1].state = -1; }, "status record 1: status -1 outside 0 to 511"},
      {"status past the status bits", [](FormRoute& r) { r.states[0].state = 512; },
       "status record 0: status 512 outside 0 to 511"},
      {"status 99, the flags of two route scenes", [](FormRoute& r) { r.states[1].state = 99; },
       "status record 1: status 99 carries the flags of more than one route scene"},
      {"status 0x180 of scene 3 with 0x20 of scene 1", [](FormRoute& r) { r.states[0].state = 0x1A1; },
       "status record 0: status 417 carries the flags of more than one route scene"},
      {"status past the points", [](FormRoute& r) { r.states[1].point2DIndex = 3; },
       "status record 1: point 3 outside the route's 3 points"},
      {"status before the points", [](FormRoute& r) { r.states[0].point2DIndex = -1; },
       "status record 0: point -1 outside the route's 3 points"},
      {"statuses out of point order",
       [](FormRoute& r) {
         // All three indexes lie inside the route's 3 points, so only their order (0, 2, 1) can be
         // the reason.
         r.states = {{1, 0, 0, 0}, {2, 2, 0, 0}, {3, 1, 0, 0}};
       },
       "status record 2: point 1 before the previous record's point 2"},
      {"road past the points", [](FormRoute& r) { r.roads[0].point2DIndex = 1; },
       "road 0: points 1 + 3 outside the route's 3 points"},
      {"road before the points",
       [](FormRoute& r) {
         // The sum -1 + 2 = 1 lies inside the route, so a check of the road's end alone would let
         // it pass; the start needs a test of its own.
         r.roads[0] = {"Main", -1, 2, 120, 4};
       },
       "road 0: points -1 + 2 outside the route's 3 points"},
      {"road of negative size",
       [](FormRoute& r) {
         // Again the sum is a harmless 1, so only a test of the size itself can refuse this road.
         r.roads[0] = {"Main", 2, -1, 120, 4};
       },
       "road 0: points 2 + -1 outside the route's 3 points"},
      {"negative road length", [](FormRoute& r) { r.roads[0].roadLength = -5; }, "road 0: length -5 negative"},
      {"one point",
       [](FormRoute& r) {
         // The status record at point 2 and the road of 3 points would not fit a single point and
         // could give another reason, so they go too and the point count is the only damage.
         r.points.resize(1);
         r.states = {{1, 0, 0, 0}};
         r.roads.clear();
       },
       "a route of 1 point, at least 2 are needed"},
  };
  for (const Case& c : cases) {
    // A new route for each case keeps damages from adding up, while the four forms share the one
    // damaged route.
    FormRoute route;
    c.damage(route);
    for (Form form : kForms) {
      SCOPED_TRACE(std::string(c.what) + " as " + FormName(form));
      RouteLogCapture log;
      Parsed parsed;
      ParseIn(form, route, &parsed);
      EXPECT_FALSE(parsed.accepted);
      EXPECT_TRUE(log.Contains(std::string("route refused: ") + c.reason));
      EXPECT_EQ(log.LevelOf("route refused: "), route_data::kLogError);
      // A refused route still leaves a parser object, which the calls below dereference; it must
      // report nothing of the route.
      ASSERT_NE(parsed.parser, nullptr);
      EXPECT_EQ(parsed.parser->GetPt2DNum(), 0);
      EXPECT_EQ(parsed.parser->GetLineStateNum(), 0);
    }
  }
}

// A plain status with the flags of one route scene is a status of the
// route scenes in every form; so is every update type of 0 to 2, and any
// other update type is refused in the forms that carry one.
TEST(RouteForms, StatusesWithOneScenesFlagsAndTheThreeUpdateTypesAreTaken) {
  // Only the first record changes. 31 is 0x1F, the low five bits without a flag; 0x23 adds 0x20
  // and 0x47 adds 0x40. 0x80 and 0x100 are taken alone and, in 0x181, together, unlike 0x20 with
  // 0x40.
  for (const int32_t status : {0, 31, 0x23, 0x47, 0x181, 0x80, 0x1F | 0x100}) {
    FormRoute route;
    route.states[0].state = status;
    for (Form form : kForms) {
      SCOPED_TRACE(std::to_string(status) + " as " + FormName(form));
      Parsed parsed;
      ParseIn(form, route, &parsed);
      EXPECT_TRUE(parsed.accepted);
    }
  }
  for (const int32_t updateType : {-1, 0, 1, 2, 3, 1000}) {
    FormRoute route;
    route.updateType = updateType;
    const bool sound = updateType >= 0 && updateType <= 2;
    // `BinaryForm` writes no update type, so a binary buffer would have nothing to refuse here.
    for (Form form : {Form::kJson, Form::kRecord}) {
      SCOPED_TRACE(std::to_string(updateType) + " as " + FormName(form));
      RouteLogCapture log;
      Parsed parsed;
      ParseIn(form, route, &parsed);
      EXPECT_EQ(sound, parsed.accepted);
      if (sound) {
        EXPECT_EQ(parsed.parser->GetUpdateType(), updateType);
      } else {
        // Only fragments are looked for, so the forms may word the sentence around them
        // differently.
        EXPECT_TRUE(log.Contains("route refused: ") && log.Contains("update") && log.Contains("0 to 2")) << log.Text();
      }
    }
  }
}

}  // namespace
}  // namespace veld
