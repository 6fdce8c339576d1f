/*
 * Checks the service object against fake data services and then against a real application
 * context. The fakes hang on one provider and either write their calls as text into a shared log
 * or return values computed from their arguments, so a test can tell what was forwarded, in which
 * order and with which numbers. Notifications are followed the other way, from the object or its
 * observer interface to a listener. The last test builds the object on a temporary root directory
 * and looks at the modules it registered.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/app_context.h"
#include "engine/module_host.h"
#include "engine/orvo_app_service_object.h"
#include "engine/orvo_engine_app.h"
#include "map_data/engine/data_module.h"
#include "qtk/file.h"
#include "qtk/host_hooks.h"
#include "storage/storage_module.h"

namespace {

// Services that write every call into one log.
struct ServiceTestLog {
  std::vector<std::string> calls;
};

// Logs each call as one line. Text targets are quoted and numeric ones are not, so the log shows
// which setTarget overload was called.
class ServiceTestRequests : public data_engine::IRequestService {
 public:
  explicit ServiceTestRequests(ServiceTestLog* log) : log_(log) {}
  void setMode(int64_t mode) override { log_->calls.push_back("mode " + std::to_string(mode)); }
  void setTarget(int64_t id, const std::string& text) override {
    log_->calls.push_back("target " + std::to_string(id) + " '" + text + "'");
  }
  void setTarget(int64_t id, int64_t value) override {
    log_->calls.push_back("target " + std::to_string(id) + " " + std::to_string(value));
  }
  int32_t submit(int64_t value) override {
    log_->calls.push_back("submit " + std::to_string(value));
    // A fixed number that no test passes in, so seeing it come back from submitRequest shows that
    // the result of submit is handed through.
    return 77;
  }
  std::string pendingText() override { return pending; }
  std::string pending;

 private:
  ServiceTestLog* log_;
};

// Fills the answer whether it returns true or false; only key 0 gives false. The caller can thus
// be checked for passing on both the text and the result.
class ServiceTestQueries : public data_engine::IQueryService {
 public:
  bool query(int64_t value, int32_t key, std::string* answer) override {
    *answer = "answer " + std::to_string(value) + "/" + std::to_string(key);
    return key != 0;
  }
};

class ServiceTestUpdates : public data_engine::IUpdateService {
 public:
  explicit ServiceTestUpdates(ServiceTestLog* log) : log_(log) {}
  void notify(int32_t a, int32_t b, int32_t c) override {
    log_->calls.push_back("notify " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
  }
  void notifyWithText(int32_t a, int32_t b, int32_t c, const std::string& text, bool flag) override {
    log_->calls.push_back("notifyText " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + " '" +
                          text + "' " + (flag ? "true" : "false"));
  }
  // Keeps the bare pointer without owning it, so a test can count the registrations and call the
  // observer itself.
  void addObserver(data_engine::IUpdateObserver* observer) override { observers.push_back(observer); }
  std::vector<data_engine::IUpdateObserver*> observers;

 private:
  ServiceTestLog* log_;
};

class ServiceTestAdcodes : public data_engine::AdcodeService {
 public:
  // Writes the code even when the status reports a failure, so a caller that ignores the status
  // would return 440300.
  int32_t currentCode(int32_t* code) override {
    *code = 440300;
    return status;
  }
  // Packs both key fields into one number: country 156 and value 12 give 156000012. Values must
  // stay below 1000000 to be told apart from the country.
  int32_t query(const data_engine::AdcodeKey& key) override { return key.country * 1000000 + key.value; }
  // Records the converted coordinate and appends two codes without clearing the list first.
  void codesAtPoint(int64_t x, int64_t y, std::vector<int32_t>* codes) override {
    lastX = x;
    lastY = y;
    codes->push_back(110000);
    codes->push_back(110105);
  }
  // The level is the sum of both arguments, so 2 and 3 give 5 and show that both arrived.
  int32_t queryDetail(int32_t a, int32_t b, data_engine::AdcodeDetail* detail) override {
    detail->name = "name";
    detail->shortName = "short";
    detail->parentName = "parent";
    detail->level = a + b;
    return 5;
  }
  int32_t status = 0;
  int64_t lastX = 0;
  int64_t lastY = 0;
};

// The request and update services write into the same log, which keeps the order of calls across
// the two. They hold its address, so a copy of this provider would still log into the first one.
class ServiceTestProvider : public data_engine::DataProvider {
 public:
  ServiceTestProvider() : requests(&log), updates(&log) {}
  data_engine::IMapDataPathProvider* pathProvider() override { return nullptr; }
  data_engine::IRequestService* requestService() override { return &requests; }
  data_engine::AdcodeService* adcodeService() override { return &adcodes; }
  data_engine::IQueryService* queryService() override { return &queries; }
  data_engine::IUpdateService* updateService() override { return &updates; }

  ServiceTestLog log;
  ServiceTestRequests requests;
  ServiceTestQueries queries;
  ServiceTestUpdates updates;
  ServiceTestAdcodes adcodes;
};

class ServiceTestListener : public IOrvoAppServiceListener {
 public:
  // Packs an event into one number: what 3 with value 4 is stored as 304. This stays unambiguous
  // for values from 0 to 99.
  void onServiceEvent(int32_t what, int32_t value) override { events.push_back(what * 100 + value); }
  std::vector<int32_t> events;
};

TEST(AppServiceObjectTest, SubmitRequestSetsUpTheRequestService) {
  ServiceTestProvider provider;
  OrvoAppServiceObject object(&provider);
  OrvoServiceRequest request;
  // With no text set, the numeric value becomes the target. The mode has to be set first and the
  // submit has to come last, as the log is compared in order.
  request.id = 3;
  request.value = 9;
  request.mode = 5;
  request.submitValue = 11;
  EXPECT_EQ(object.submitRequest(request), 77);
  // The value is still 9 here, so the second round shows that a text takes precedence over the
  // number.
  request.text = "route";
  EXPECT_EQ(object.submitRequest(request), 77);
  const std::vector<std::string> expected = {"mode 5", "target 3 9",       "submit 11",
                                             "mode 5", "target 3 'route'", "submit 11"};
  EXPECT_EQ(provider.log.calls, expected);

  provider.log.calls.clear();
  // The flag true leaves the request service alone; false sets its mode back to 0.
  object.resetRequests(true);
  EXPECT_TRUE(provider.log.calls.empty());
  object.resetRequests(false);
  EXPECT_EQ(provider.log.calls, std::vector<std::string>{"mode 0"});
}

TEST(AppServiceObjectTest, PendingTextGoesToTheUpdateServiceOnlyWhenPresent) {
  ServiceTestProvider provider;
  OrvoAppServiceObject object(&provider);
  // The fake's pending text is still default-constructed, and neither form of notification may be
  // sent for it.
  object.pushPendingText();
  EXPECT_TRUE(provider.log.calls.empty());

  provider.requests.pending = "pending";
  EXPECT_EQ(object.getPendingText(), "pending");
  object.pushPendingText();
  // One push gives two calls in this order: the plain notification, then the one with the text,
  // both with the numbers 0, 2, 4.
  const std::vector<std::string> expected = {"notify 0,2,4", "notifyText 0,2,4 'pending' true"};
  EXPECT_EQ(provider.log.calls, expected);

  provider.log.calls.clear();
  object.notifyUpdate(1, 2, 3);
  object.notifyUpdateWithText(4, 5, 6, "x", false);
  const std::vector<std::string> forwarded = {"notify 1,2,3", "notifyText 4,5,6 'x' false"};
  EXPECT_EQ(provider.log.calls, forwarded);
}

TEST(AppServiceObjectTest, AdministrativeCodes) {
  ServiceTestProvider provider;
  OrvoAppServiceObject object(&provider);
  EXPECT_EQ(object.getCurrentAdcode(), 440300);
  // Any status but 0 is meant to hide the code; the fake still writes 440300, yet 0 is expected.
  provider.adcodes.status = 3;
  EXPECT_EQ(object.getCurrentAdcode(), 0);
  // The caller gives only the value 12; the object supplies country 156, and the fake makes 156 *
  // 1000000 + 12 of them.
  EXPECT_EQ(object.queryAdcode(12), 156000012);

  std::vector<OrvoAdcodeEntry> codes;
  // Degrees reach the service as whole millionths: 116.397128 becomes 116397128 and 39.916527
  // becomes 39916527.
  object.adcodesAtPoint({116.397128, 39.916527}, &codes);
  EXPECT_EQ(provider.adcodes.lastX, 116397128);
  EXPECT_EQ(provider.adcodes.lastY, 39916527);
  ASSERT_EQ(codes.size(), 2u);
  // The province and city fields repeat the code itself, for the province-like 110000 as well as
  // for 110105.
  for (size_t i = 0; i < codes.size(); ++i) {
    const int32_t code = i == 0 ? 110000 : 110105;
    EXPECT_EQ(codes[i].code, code);
    EXPECT_EQ(codes[i].provinceCode, code);
    EXPECT_EQ(codes[i].cityCode, code);
  }
  // A point that is no coordinate is not converted.
  for (double bad : {static_cast<double>(NAN), static_cast<double>(INFINITY), 1e300}) {
    object.adcodesAtPoint({bad, 39.9}, &codes);
    object.adcodesAtPoint({116.4, bad}, &codes);
  }
  // Six calls with a bad longitude or latitude neither add to the list nor clear it: the two
  // entries of the good point remain.
  EXPECT_EQ(codes.size(), 2u);

  data_engine::AdcodeDetail detail;
  EXPECT_EQ(object.queryAdcodeDetail(2, 3, &detail), 5);
  EXPECT_EQ(detail.name, "name");
  EXPECT_EQ(detail.shortName, "short");
  EXPECT_EQ(detail.parentName, "parent");
  EXPECT_EQ(detail.level, 5);

  OrvoServiceQuery query;
  query.key = 4;
  EXPECT_TRUE(object.queryByPoint(99, &query));
  EXPECT_EQ(query.answer, "answer 99/4");
  // A false result still comes with the answer text, so the object must not drop it.
  query.key = 0;
  EXPECT_FALSE(object.queryByPoint(1, &query));
  EXPECT_EQ(query.answer, "answer 1/0");
}

TEST(AppServiceObjectTest, NotificationsReachTheListener) {
  ServiceTestProvider provider;
  OrvoAppServiceObject object(&provider);
  object.reportStarted(1, 1);  // no listener yet: nothing
  // A null listener must not register the object with the update service; the first real one
  // registers it exactly once.
  object.setListener(nullptr);
  EXPECT_TRUE(provider.updates.observers.empty());

  ServiceTestListener listener;
  object.setListener(&listener);
  ASSERT_EQ(provider.updates.observers.size(), 1u);
  data_engine::IUpdateObserver* observer = provider.updates.observers[0];
  EXPECT_EQ(observer, static_cast<data_engine::IUpdateObserver*>(&object));

  object.reportStarted(1, 2);
  object.reportProgress(3, 4);
  object.reportFinished(5, 6);
  object.reportFailed(7, 8);
  // The object is now called as the update service would call it. These four arrive as 901 to 904,
  // behind the four direct reports.
  observer->onUpdateStarted(9, 1);
  observer->onUpdateProgress(9, 2);
  observer->onUpdateFinished(9, 3);
  observer->onUpdateFailed(9, 4);
  EXPECT_EQ(observer->observerFlags(), 0);
  EXPECT_EQ(listener.events, (std::vector<int32_t>{102, 304, 506, 708, 901, 902, 903, 904}));
}

TEST(AppServiceObjectTest, WithoutProviderEverythingAnswersNothing) {
  OrvoAppServiceObject object(static_cast<data_engine::DataProvider*>(nullptr));
  ServiceTestListener listener;
  object.setListener(&listener);
  object.resetRequests(false);
  object.pushPendingText();
  object.notifyUpdate(1, 2, 3);
  object.notifyUpdateWithText(1, 2, 3, "t", true);
  EXPECT_EQ(object.getDataProvider(), nullptr);
  EXPECT_EQ(object.submitRequest(OrvoServiceRequest()), 0);
  EXPECT_EQ(object.getCurrentAdcode(), 0);
  EXPECT_EQ(object.queryAdcode(1), 0);
  OrvoServiceQuery query;
  EXPECT_FALSE(object.queryByPoint(1, &query));
  std::vector<OrvoAdcodeEntry> codes;
  object.adcodesAtPoint({116.4, 39.9}, &codes);
  EXPECT_TRUE(codes.empty());
  data_engine::AdcodeDetail detail;
  // A missing provider is reported as -1 here, while the other numeric queries give 0.
  EXPECT_EQ(object.queryAdcodeDetail(1, 2, &detail), -1);
  EXPECT_EQ(object.getPendingText(), "");
  // The listener still hears the notifications it is given directly.
  object.reportFinished(1, 5);
  EXPECT_EQ(listener.events, std::vector<int32_t>{105});
}

// Set up against a context: root path, storage module 1, module host 0 with
// the record, and the data module's provider.
TEST(AppServiceObjectTest, SetsUpTheContextModules) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array, and it
  // names the directory from then on.
  char pattern[] = "/tmp/app_service_objectXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // The trailing slash matters because the expected paths are made by plain appending, as in root
  // + "log/".
  const std::string root = std::string(pattern) + "/";

  orvo_app::AppContext context;
  EngineInitParams record;
  record.text1 = root;
  record.text3 = "third";
  {
    // The inner scope destroys the object before the context it was built on.
    OrvoAppServiceObject object(&context, record);
    EXPECT_EQ(context.getAppInfo().rootPath, root);

    ASSERT_NE(object.storageModule(), nullptr);
    EXPECT_EQ(context.module(orvo_app::AppContext::kModuleStorage), object.storageModule());
    EXPECT_EQ(object.storageModule()->directory(), root + "log/");

    ASSERT_NE(object.moduleHost(), nullptr);
    EXPECT_EQ(context.module(orvo_app::AppContext::kModuleHost), object.moduleHost());
    EXPECT_EQ(object.moduleHost()->initRecord().text3, "third");

    data_engine::DataModule* dataModule =
        data_engine::DataModule::FromFacet(context.getService(orvo_app::kServiceDataModule));
    ASSERT_NE(dataModule, nullptr);
    EXPECT_EQ(object.getDataProvider(), dataModule->getDataProvider());
    // init (7) and start (7) both reached the data module.
    auto* imp = dynamic_cast<data_engine::OrvoAppDataModuleImp*>(dataModule);
    ASSERT_NE(imp, nullptr);
    EXPECT_TRUE(imp->started());
    EXPECT_EQ(imp->dataParam().root_path, root);
    EXPECT_EQ(imp->dataParam().config_data, "third");

    // The provider's map data path follows the chosen data folder.
    data_engine::DataEngineSettings::get().setDataFolder(root + "data");
    EXPECT_EQ(object.getDataProvider()->pathProvider()->getMapDataPath(), root + "data/map/");
    data_engine::DataEngineSettings::get().setDataFolder("");
    EXPECT_EQ(object.getDataProvider()->pathProvider()->getMapDataPath(), "");

    context.registerModule(orvo_app::AppContext::kModuleStorage, nullptr);
    context.registerModule(orvo_app::AppContext::kModuleHost, nullptr);
  }
  qtk::HostHooks::Install(nullptr);
  qtk::RemoveDirectory(pattern, true);
}

}  // namespace
