/*
 * Checks how the region checker maps points to codes, how it queues requests until a valid
 * location arrives, and how the application context uses it. Listeners write to a log owned by the
 * test, so both the number of answers and their order can be compared. Throughout, code 1 means
 * outside both regions, 2 means region A and 3 means region B.
 */
#include "app/region_checker.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Records every answer into a shared log, so the order across listeners
// shows.
struct RegionTestLog {
  std::vector<std::string> events;
};

// Keeps its own codes and release count as well as writing to the shared log. release only counts,
// because the listeners live on the test's stack; the log must outlive them.
class RegionTestListener : public orvo_app::IRegionListener {
 public:
  RegionTestListener(RegionTestLog* log, const std::string& name) : log_(log), name_(name) {}
  void onRegion(int32_t code) override {
    codes.push_back(code);
    log_->events.push_back(name_ + ":region:" + std::to_string(code));
  }
  void release() override {
    ++releases;
    log_->events.push_back(name_ + ":release");
  }

  std::vector<int32_t> codes;
  int releases = 0;

 private:
  RegionTestLog* log_;
  std::string name_;
};

// Keeps empty pieces: "a;;b" gives three pieces and empty text gives one. A stray separator in an
// outline therefore changes the count and cannot go unnoticed.
std::vector<std::string> RegionTestSplit(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t begin = 0;
  for (;;) {
    size_t end = text.find(separator, begin);
    pieces.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) return pieces;
    begin = end + 1;
  }
}

TEST(RegionCheckerTest, CodesOfPoints) {
  struct Case {
    double longitude;
    double latitude;
    int32_t code;
  } cases[] = {
      {114.2, 22.3, 2},    // inside region A
      {113.55, 22.15, 3},  // inside region B
      {116.4, 39.9, 1},    // far away
      {113.83, 22.56, 1},  // inside A's bounding box, outside its outline
      {114.51, 22.4, 1},   // just east of A's bounding box
      {113.7, 22.15, 1},   // between the two regions
      {-114.2, -22.3, 1},  // mirrored point
      {0.0, 0.0, 1},
  };
  orvo_app::RegionChecker checker;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.longitude) + "," + std::to_string(c.latitude));
    // Longitude comes first here and in setLocation. The points inside A's bounding box but
    // outside its outline make sure the box is not the only test.
    EXPECT_EQ(checker.regionCodeOf(c.longitude, c.latitude), c.code);
    EXPECT_EQ(checker.inAnyRegion(c.longitude, c.latitude), c.code != 1);
  }
}

TEST(RegionCheckerTest, OutlinesAreClosedVertexLists) {
  // The vertex counts include the repeated closing vertex, so 99 pieces describe 98 edges.
  struct Case {
    const char* text;
    size_t vertices;
    const char* start;
  } cases[] = {
      {orvo_app::RegionChecker::kRegionAOutline, 99u,
       "114.2325633,22.5400428;114.2384639,22.5408417;114.2436619,22.5466114"},
      {orvo_app::RegionChecker::kRegionBOutline, 30u,
       "113.5495711,22.2141864;113.5590439,22.2128267;113.5678094,22.2101672"},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    std::vector<std::string> pieces = RegionTestSplit(text, ';');
    ASSERT_EQ(pieces.size(), c.vertices);
    EXPECT_EQ(text.compare(0, strlen(c.start), c.start), 0);
    // Compared as text, so the last vertex has to repeat the first digit for digit.
    EXPECT_EQ(pieces.front(), pieces.back());
    for (const std::string& piece : pieces) EXPECT_EQ(RegionTestSplit(piece, ',').size(), 2u) << piece;
  }
}

TEST(RegionCheckerTest, RequestsWaitForTheFirstValidLocationAndAreAnsweredInOrder) {
  orvo_app::RegionChecker checker;
  RegionTestLog log;
  RegionTestListener first(&log, "first");
  RegionTestListener second(&log, "second");

  // A null listener must leave no trace: the expected log further down holds the two real
  // listeners only.
  checker.requestRegion(nullptr);
  checker.requestRegion(&first);
  checker.requestRegion(&second);
  EXPECT_TRUE(log.events.empty());

  // Stored, but beyond 180 degrees: no evaluation.
  checker.setLocation(190.0, 22.3);
  EXPECT_TRUE(log.events.empty());
  // The longitude is valid this time, so it is the latitude alone that must hold the evaluation
  // back.
  checker.setLocation(114.2, 181.0);
  EXPECT_TRUE(log.events.empty());

  checker.setLocation(114.2, 22.3);
  // Each listener gets its code and its release before the next one is served, in the order of the
  // requests.
  const std::vector<std::string> expected = {"first:region:2", "first:release", "second:region:2", "second:release"};
  EXPECT_EQ(log.events, expected);

  // A later location answers nobody twice.
  checker.setLocation(113.55, 22.15);
  EXPECT_EQ(first.codes.size(), 1u);
  EXPECT_EQ(second.releases, 1);
}

TEST(RegionCheckerTest, RequestWithKnownLocationIsAnsweredAtOnce) {
  orvo_app::RegionChecker checker;
  RegionTestLog log;
  checker.setLocation(113.55, 22.15);
  RegionTestListener listener(&log, "l");
  // With a valid location already stored, the answer comes inside this call, which is why the
  // checks can follow directly.
  checker.requestRegion(&listener);
  ASSERT_EQ(listener.codes.size(), 1u);
  EXPECT_EQ(listener.codes[0], 3);
  EXPECT_EQ(listener.releases, 1);

  // An invalid location afterwards makes new requests wait again.
  checker.setLocation(200.0, 0.0);
  RegionTestListener waiting(&log, "w");
  checker.requestRegion(&waiting);
  EXPECT_TRUE(waiting.codes.empty());
  checker.setLocation(116.4, 39.9);
  ASSERT_EQ(waiting.codes.size(), 1u);
  // A valid point outside both regions is still an answer; only an invalid location keeps a
  // listener waiting.
  EXPECT_EQ(waiting.codes[0], 1);
}

// A listener may ask again from inside its answer: listeners run without
// the checker's lock held.
TEST(RegionCheckerTest, ListenerMayRequestAgainFromItsAnswer) {
  // On its answer, asks the checker on behalf of next_. A null next_ ends the chain.
  class Again : public orvo_app::IRegionListener {
   public:
    Again(orvo_app::RegionChecker* checker, orvo_app::IRegionListener* next) : checker_(checker), next_(next) {}
    void onRegion(int32_t code) override {
      got = code;
      if (next_ != nullptr) checker_->requestRegion(next_);
    }
    void release() override {}
    int32_t got = 0;

   private:
    orvo_app::RegionChecker* checker_;
    orvo_app::IRegionListener* next_;
  };
  orvo_app::RegionChecker checker;
  Again inner(&checker, nullptr);
  Again outer(&checker, &inner);
  checker.requestRegion(&outer);
  // This answers outer, whose callback requests for inner. The location is already stored by then,
  // so inner is answered too before this call returns. Holding a non-recursive lock around the
  // callback would hang here.
  checker.setLocation(114.2, 22.3);
  EXPECT_EQ(outer.got, 2);
  EXPECT_EQ(inner.got, 2);
}

}  // namespace

namespace {

// The application context owns a checker: it is fed the device location
// and decides region hand-overs of type 1.
TEST(RegionCheckerTest, ContextOwnsAChecker) {
  orvo_app::AppContext context;
  orvo_app::RegionChecker* checker = dynamic_cast<orvo_app::RegionChecker*>(context.getServices().regionChecker);
  ASSERT_NE(checker, nullptr);

  // setRegion takes latitude before longitude, the reverse of setLocation, so the same point
  // appears with its numbers swapped in the two calls.
  context.setRegion(1, "990000", 39.9, 116.4);  // outside both regions: refused
  EXPECT_EQ(context.regionCode(), "");
  context.setRegion(1, "810000", 22.3, 114.2);
  EXPECT_EQ(context.regionCode(), "810000");

  RegionTestLog log;
  RegionTestListener listener(&log, "ctx");
  checker->requestRegion(&listener);
  // The coordinates given to setRegion only judge that call. They do not count as the device
  // location, so the request still waits for setLocation.
  EXPECT_TRUE(listener.codes.empty());
  context.setLocation(113.55, 22.15);
  EXPECT_EQ(listener.codes, std::vector<int32_t>{3});
}

}  // namespace
