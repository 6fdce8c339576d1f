/*
 * Checks the accessor's life cycle on one thread: when data is opened, what a failed load leaves
 * behind, and in which order everything is released. Posted requests stay in a manual queue until
 * the test runs them, which lets a test look at the state before, during and after the overseas
 * creation. The recording source writes each open and delete to a journal, and the tests clear it
 * between steps so that each comparison covers one step only.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_data/accessor/adcode_service.h"
#include "map_data/accessor/tests/adcode_test_support.h"

namespace data_engine {
namespace {

using data_engine_test::Journal;
using data_engine_test::RecordingSource;
using Lines = std::vector<std::string>;

// Keeps posted requests until the test runs them.
struct ManualPoster {
  std::vector<std::function<void()>> queue;
  AdcodePoster poster() {
    // The closure refers to this object, so the poster must outlive the accessors that use it. The
    // fixture ensures this: tests hold accessors as locals, which go before the fixture's members.
    return [this](std::function<void()> fn) {
      queue.push_back(std::move(fn));
      return true;
    };
  }
  void runAll() {
    std::vector<std::function<void()>> now;
    // The queue is swapped out first, so a closure that posts again adds to the fresh queue and
    // does not disturb the loop; the new request waits for the next runAll.
    now.swap(queue);
    for (auto& fn : now) fn();
  }
};

class RecordingObserver : public IAdcodeObserver {
 public:
  void onAdcodeReport(int32_t code, const std::string& fileName, const std::string& text) override {
    // The file name is kept in its own list, so a report reads as code and text, such as "2
    // path:null".
    reports.push_back(std::to_string(code) + " " + text);
    fileNames.push_back(fileName);
  }
  Lines fileNames;
  Lines reports;
};

class AdcodeAccessorTest : public ::testing::Test {
 protected:
  std::unique_ptr<DataAdcodeAccessorImp> Make(int32_t mode = 0) {
    return std::unique_ptr<DataAdcodeAccessorImp>(new DataAdcodeAccessorImp(&source_, mode, poster_.poster()));
  }
  Journal journal_;
  RecordingSource source_{&journal_};
  ManualPoster poster_;
};

TEST_F(AdcodeAccessorTest, NewAccessorIsEmptyAndItsTeardownReleasesNothing) {
  std::unique_ptr<DataAdcodeAccessorImp> accessor = Make();
  EXPECT_EQ(kAdcodeNotInitialised, accessor->adcodeStatus());
  EXPECT_EQ(kAdcodeNotInitialised, accessor->overseasStatus());
  EXPECT_EQ(0, accessor->getInUseCount());
  // The same count must be reachable through the counter interface, which is a separate base of
  // the accessor.
  EXPECT_EQ(0, static_cast<IDataInUseCounter*>(accessor.get())->getInUseCount());
  EXPECT_FALSE(accessor->overseaCreatePosted());
  // Without a directory nothing is loaded and nothing is posted.
  EXPECT_FALSE(accessor->ensureAdcodeInit());
  EXPECT_FALSE(accessor->overseaAdcodeIsInit());
  EXPECT_TRUE(poster_.queue.empty());
  accessor.reset();
  EXPECT_EQ(Lines(), journal_.lines());
}

TEST_F(AdcodeAccessorTest, InitStoresTheDirectoryAndLoadsOnDemand) {
  std::unique_ptr<DataAdcodeAccessorImp> accessor = Make();
  EXPECT_EQ(kAdcodeInvalidParam, accessor->initAdcode(nullptr));
  EXPECT_EQ(kAdcodeInvalidParam, accessor->initAdcode(""));
  EXPECT_EQ(kAdcodeOk, accessor->initAdcode("/codes"));
  // Storing the directory opens nothing. The first ensureAdcodeInit does, and the second finds the
  // data loaded, so the journal below holds a single open line.
  EXPECT_EQ(Lines(), journal_.lines());

  ASSERT_TRUE(accessor->ensureAdcodeInit());
  EXPECT_TRUE(accessor->ensureAdcodeInit());
  EXPECT_EQ(kAdcodeOk, accessor->adcodeStatus());
  EXPECT_EQ(Lines({"open domestic /codes"}), journal_.lines());
  // The cast picks the listener base, whose address can differ from that of the accessor object
  // itself.
  EXPECT_EQ(static_cast<IAdcodeDataListener*>(accessor.get()), source_.lastListener);
}

TEST_F(AdcodeAccessorTest, FailedInitReleasesDataBeforePersistence) {
  std::unique_ptr<DataAdcodeAccessorImp> accessor = Make();
  accessor->initAdcode("/codes");
  // Two failures are tried in turn. Without a persistence the status is kAdcodeNoPersistence; with
  // one, a failing init passes its own code, 5, on as the status.
  source_.domesticExists = false;
  EXPECT_FALSE(accessor->ensureAdcodeInit());
  EXPECT_EQ(kAdcodeNoPersistence, accessor->adcodeStatus());

  source_.domesticExists = true;
  source_.domesticInit = 5;
  journal_.clear();
  // The earlier failure does not stick: this call opens the data again. Both objects are released
  // within the failed call, so the teardown further down has nothing left to delete.
  EXPECT_FALSE(accessor->ensureAdcodeInit());
  EXPECT_EQ(5, accessor->adcodeStatus());
  EXPECT_EQ(Lines({"open domestic /codes", "delete adcode", "delete domestic persistence"}), journal_.lines());
  journal_.clear();
  accessor.reset();
  EXPECT_EQ(Lines(), journal_.lines());
}

// The accessor has several base interfaces, and deleting it through either of the two tried here
// must run the full destructor with the same release order.
TEST_F(AdcodeAccessorTest, TeardownReleasesInItsFixedOrder) {
  const struct {
    const char* what;
    bool deleteThroughListener;
  } cases[] = {{"accessor interface", false}, {"listener interface", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    journal_.clear();
    std::unique_ptr<DataAdcodeAccessorImp> accessor = Make();
    accessor->initAdcode("/codes");
    ASSERT_TRUE(accessor->ensureAdcodeInit());
    EXPECT_FALSE(accessor->overseaAdcodeIsInit());
    EXPECT_TRUE(accessor->overseaCreatePosted());
    // Asked again while the request is pending: no second request.
    EXPECT_FALSE(accessor->overseaAdcodeIsInit());
    ASSERT_EQ(1u, poster_.queue.size());
    poster_.runAll();
    // Running the request clears the pending mark, and from then on the ask answers true.
    EXPECT_FALSE(accessor->overseaCreatePosted());
    EXPECT_TRUE(accessor->overseaAdcodeIsInit());
    EXPECT_EQ(kAdcodeOk, accessor->overseasStatus());
    journal_.clear();

    if (c.deleteThroughListener) {
      // release() gives up the smart pointer's ownership, so the delete through the interface is
      // the only one.
      IAdcodeDataListener* listener = accessor.release();
      delete listener;
    } else {
      IDataAdcodeAccessor* base = accessor.release();
      delete base;
    }
    EXPECT_EQ(Lines({"delete adcode", "delete domestic persistence", "delete overseas", "delete overseas persistence"}),
              journal_.lines());
  }
}

TEST_F(AdcodeAccessorTest, ShareTileModeKeepsTheParserAndUninitReleasesOnce) {
  std::unique_ptr<DataAdcodeAccessorImp> accessor = Make(kAdcodeSourceShareTile);
  accessor->initAdcode("/tiles");
  // In this mode the call answers false although the parser was opened. The parser is kept until
  // uninitAdcode, and the teardown must not delete it a second time.
  EXPECT_FALSE(accessor->ensureAdcodeInit());
  EXPECT_EQ(Lines({"open parser /tiles"}), journal_.lines());
  journal_.clear();
  accessor->uninitAdcode();
  EXPECT_EQ(Lines({"delete parser"}), journal_.lines());
  journal_.clear();
  accessor.reset();
  EXPECT_EQ(Lines(), journal_.lines());

  // uninit's own order: domestic pair, overseas pair.
  accessor = Make();
  accessor->initAdcode("/codes");
  ASSERT_TRUE(accessor->ensureAdcodeInit());
  accessor->overseaAdcodeIsInit();
  poster_.runAll();
  journal_.clear();
  accessor->uninitAdcode();
  EXPECT_EQ(Lines({"delete adcode", "delete domestic persistence", "delete overseas", "delete overseas persistence"}),
            journal_.lines());
  journal_.clear();
  accessor.reset();
  EXPECT_EQ(Lines(), journal_.lines());
}

TEST_F(AdcodeAccessorTest, RequestPostedBeforeTeardownFindsNothingAfterIt) {
  std::unique_ptr<DataAdcodeAccessorImp> accessor = Make();
  accessor->initAdcode("/codes");
  EXPECT_FALSE(accessor->overseaAdcodeIsInit());
  ASSERT_EQ(1u, poster_.queue.size());
  accessor.reset();
  // The queued closure outlives the accessor it was made by, and running it must neither open nor
  // delete anything.
  poster_.runAll();
  EXPECT_EQ(Lines(), journal_.lines());
}

// A refused post must not leave the request marked as pending, or the second ask would post
// nothing. Two asks therefore make two attempts.
TEST_F(AdcodeAccessorTest, RefusedPostCanBeRetried) {
  int attempts = 0;
  DataAdcodeAccessorImp accessor(&source_, 0, [&attempts](std::function<void()>) {
    ++attempts;
    return false;
  });
  accessor.initAdcode("/codes");
  EXPECT_FALSE(accessor.overseaAdcodeIsInit());
  EXPECT_FALSE(accessor.overseaCreatePosted());
  EXPECT_FALSE(accessor.overseaAdcodeIsInit());
  EXPECT_EQ(2, attempts);
}

TEST_F(AdcodeAccessorTest, NoMatchRemovesTheGlobalFileAndReports) {
  std::unique_ptr<DataAdcodeAccessorImp> accessor = Make();
  accessor->initAdcode("/codes");
  ASSERT_TRUE(accessor->ensureAdcodeInit());
  journal_.clear();
  // Without an observer the call returns without removing the global file either, not just without
  // a report.
  accessor->AdcodeDataNoMatched("/codes/g.dat");  // no observer: nothing
  EXPECT_EQ(Lines(), journal_.lines());
  RecordingObserver observer;
  accessor->setObserver(&observer);
  accessor->AdcodeDataNoMatched("/codes/g.dat");
  // A null path still removes and reports: the text becomes "path:null" and the file name is
  // empty, whereas "/codes/g.dat" yields "g.dat".
  accessor->AdcodeDataNoMatched(nullptr);
  EXPECT_EQ(Lines({"remove global domestic persistence", "remove global domestic persistence"}), journal_.lines());
  EXPECT_EQ(Lines({"2 path:/codes/g.dat", "2 path:null"}), observer.reports);
  EXPECT_EQ(Lines({"g.dat", ""}), observer.fileNames);
}

}  // namespace
}  // namespace data_engine
