#include "map_data/accessor/adcode_service.h"

#include <stdio.h>

#include <utility>

#include "qtk/host_hooks.h"

namespace data_engine {

int32_t AdcodeService::currentCode(int32_t* /*code*/) { return kUnknown; }

int32_t AdcodeService::query(const AdcodeKey& /*key*/) { return 0; }

void AdcodeService::codesAtPoint(int64_t /*x*/, int64_t /*y*/, std::vector<int32_t>* /*codes*/) {}

int32_t AdcodeService::queryDetail(int32_t /*a*/, int32_t /*b*/, AdcodeDetail* /*detail*/) { return kUnknown; }

}  // namespace data_engine

namespace data_engine {

namespace {

constexpr uint32_t kAdcodeLogInfo = 8;
constexpr uint32_t kAdcodeLogError = 64;
constexpr uint32_t kAdcodeLogGroup = 4;

#define ADCODE_LOG(level, ...)                                                                                         \
  do {                                                                                                                 \
    if (qtk::IHostLogger* adcode_logger = qtk::HostHooks::GetLogger()) {                                               \
      adcode_logger->Log(level, 0, kAdcodeLogGroup, "map_data", "adcode", __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__); \
    }                                                                                                                  \
  } while (0)

}  // namespace

std::unique_ptr<AdcodeDataPersistence> NoAdcodeDataSource::openDomestic(const std::string& /*dir*/,
                                                                        IAdcodeDataListener* /*listener*/) {
  return nullptr;
}

std::unique_ptr<AdcodeData> NoAdcodeDataSource::createDomestic(AdcodeDataPersistence* /*persistence*/) {
  return nullptr;
}

bool NoAdcodeDataSource::overseasFileExists(const std::string& /*dir*/) { return false; }

std::unique_ptr<AdcodeDataPersistence> NoAdcodeDataSource::openOverseas(const std::string& /*dir*/) { return nullptr; }

std::unique_ptr<OverseasAdcodeData> NoAdcodeDataSource::createOverseas(AdcodeDataPersistence* /*persistence*/) {
  return nullptr;
}

std::unique_ptr<ShareTileUrParser> NoAdcodeDataSource::createShareTileUrParser(const std::string& /*dir*/) {
  return nullptr;
}

DataAdcodeAccessorImp::DataAdcodeAccessorImp(AdcodeDataSource* source, int32_t dataSourceMode, AdcodePoster post)
    : mSource(source), mDataSourceMode(dataSourceMode), mPost(std::move(post)), mLifetime(new Lifetime()) {
  mLifetime->owner = this;
}

DataAdcodeAccessorImp::~DataAdcodeAccessorImp() {
  {
    // A posted request running now finishes first; one that runs later
    // finds no owner.
    std::lock_guard<std::mutex> hold(mLifetime->mutex);
    mLifetime->owner = nullptr;
  }
  // Each data object before the persistence it reads.
  mAdcode.reset();
  mDataPersistence.reset();
  mShareTileUrParser.reset();
  mOverseasAdcode.reset();
  mOverseasDataPersistence.reset();
}

void DataAdcodeAccessorImp::setObserver(IAdcodeObserver* observer) { mObserver.store(observer); }

AdcodeStatus DataAdcodeAccessorImp::initAdcode(const char* dir) {
  if (dir == nullptr || dir[0] == '\0') {
    ADCODE_LOG(kAdcodeLogError, "initAdcode: dir==NULL");
    return kAdcodeInvalidParam;
  }
  qtk::AutoLock hold(&mMutex);
  if (mAdcodeDir != dir) {
    ADCODE_LOG(kAdcodeLogInfo, "initAdcode:%s", dir);
    mAdcodeDir = dir;
  }
  return kAdcodeOk;
}

void DataAdcodeAccessorImp::uninitAdcode() {
  qtk::AutoLock hold(&mMutex);
  mAdcode.reset();
  mDataPersistence.reset();
  mOverseasAdcode.reset();
  mOverseasDataPersistence.reset();
  mShareTileUrParser.reset();
}

bool DataAdcodeAccessorImp::ensureAdcodeInit() {
  qtk::AutoLock hold(&mMutex);
  if (mAdcode != nullptr) return true;
  if (mAdcodeDir.empty()) return false;
  initDomestic();
  return mAdcode != nullptr;
}

// Called with mMutex held.
AdcodeStatus DataAdcodeAccessorImp::initDomestic() {
  if (mDataSourceMode == kAdcodeSourceShareTile) {
    std::unique_ptr<ShareTileUrParser> parser = mSource->createShareTileUrParser(mAdcodeDir);
    if (parser != nullptr && parser->init() == 0) mShareTileUrParser = std::move(parser);
    return kAdcodeOk;
  }
  mDataPersistence = mSource->openDomestic(mAdcodeDir, this);
  if (mDataPersistence == nullptr) {
    ADCODE_LOG(kAdcodeLogError, "getDataPersistence failed!:%d", kAdcodeNoPersistence);
    mAdcodeStatus = kAdcodeNoPersistence;
    return mAdcodeStatus;
  }
  std::unique_ptr<AdcodeData> adcode = mSource->createDomestic(mDataPersistence.get());
  mAdcodeStatus = adcode != nullptr ? adcode->init() : kAdcodeNoPersistence;
  if (mAdcodeStatus != kAdcodeOk) {
    adcode.reset();
    mDataPersistence.reset();
  } else {
    mAdcode = std::move(adcode);
  }
  return mAdcodeStatus;
}

bool DataAdcodeAccessorImp::overseaAdcodeIsInit() {
  std::string dir;
  {
    qtk::AutoLock hold(&mMutex);
    if (mOverseasAdcode != nullptr) return true;
    dir = mAdcodeDir;
  }
  if (dir.empty() || !mSource->overseasFileExists(dir)) return false;
  bool expected = false;
  if (!mOverseaCreatePosted.compare_exchange_strong(expected, true)) return false;
  ADCODE_LOG(kAdcodeLogInfo, "send createOverseaAdcodeData message");
  std::shared_ptr<Lifetime> token = mLifetime;
  const bool posted = mPost && mPost([token] {
                        std::lock_guard<std::mutex> hold(token->mutex);
                        if (token->owner != nullptr) token->owner->createOverseaAdcodeData();
                      });
  if (!posted) mOverseaCreatePosted.store(false);
  return false;
}

void DataAdcodeAccessorImp::createOverseaAdcodeData() {
  qtk::AutoLock hold(&mMutex);
  if (mOverseasAdcode == nullptr) {
    std::unique_ptr<AdcodeDataPersistence> persistence = mSource->openOverseas(mAdcodeDir);
    std::unique_ptr<OverseasAdcodeData> adcode =
        persistence != nullptr ? mSource->createOverseas(persistence.get()) : nullptr;
    mOverseasStatus = adcode != nullptr ? adcode->init() : kAdcodeNoPersistence;
    if (mOverseasStatus == kAdcodeOk) {
      mOverseasDataPersistence = std::move(persistence);
      mOverseasAdcode = std::move(adcode);
    } else {
      adcode.reset();
      persistence.reset();
    }
  }
  mOverseaCreatePosted.store(false);
}

int32_t DataAdcodeAccessorImp::getInUseCount() { return mUrInUseCount.load(); }

AdcodeStatus DataAdcodeAccessorImp::getAdcodeByUrID(uint32_t /*urId*/, AdcodeKey& code) {
  code = AdcodeKey();
  return AdcodeService::kUnknown;
}

uint32_t DataAdcodeAccessorImp::getUrIDByAdcode(const AdcodeKey& /*code*/) { return 0; }

void DataAdcodeAccessorImp::AdcodeDataOpenError(const char* path, int32_t error) {
  ADCODE_LOG(kAdcodeLogError, "AdcodeDataOpenError path:%s err:%d", path != nullptr ? path : "null", error);
}

void DataAdcodeAccessorImp::AdcodeDataNoMatched(const char* path) {
  IAdcodeObserver* observer = mObserver.load();
  if (observer == nullptr) return;
  char text[512];
  snprintf(text, sizeof(text), "path:%s", path != nullptr ? path : "null");
  {
    qtk::AutoLock hold(&mMutex);
    if (mDataPersistence == nullptr || !mDataPersistence->removeGlobalFile()) {
      ADCODE_LOG(kAdcodeLogError, "remove global failed");
    }
  }
  observer->onAdcodeReport(kAdcodeReportNoMatch, text);
}

AdcodeStatus DataAdcodeAccessorImp::adcodeStatus() const {
  qtk::AutoLock hold(&mMutex);
  return mAdcodeStatus;
}

AdcodeStatus DataAdcodeAccessorImp::overseasStatus() const {
  qtk::AutoLock hold(&mMutex);
  return mOverseasStatus;
}

#undef ADCODE_LOG

}  // namespace data_engine
