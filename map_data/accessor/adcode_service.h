// Administrative codes: the current code of the device, look-ups by code
// and by point, and the detail record of a code. The service of this build
// has no code data: every look-up answers "unknown".
//
// Below it, the data manager's administrative-code accessor: what it owns
// (the domestic and overseas code data with the persistences they read, the
// update-region parser of the shared-tile data source), the empty state it
// is created in, its initialisation and the order in which it releases what
// it owns. Work it posts (creating the overseas data) holds a lifetime token,
// never the accessor itself, so a request that runs after teardown finds
// nothing to do.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qtk/lock.h"

namespace data_engine {

// A look-up key: a country code (156 for this build's data) and a value.
struct AdcodeKey {
  int32_t country = 0;
  int32_t value = 0;
};

// The detail of a code.
struct AdcodeDetail {
  std::string name;
  std::string shortName;
  std::string parentName;
  int32_t level = 0;
};

// Placeholder: has no code data; every look-up answers "unknown" or nothing.
class AdcodeService {
 public:
  static constexpr int32_t kCountryCode = 156;
  // Status of a look-up that found nothing.
  static constexpr int32_t kUnknown = -1;

  virtual ~AdcodeService() {}
  // 0 and the code in `code` when the current code is known.
  virtual int32_t currentCode(int32_t* code);
  // The code for `key`, 0 when unknown.
  virtual int32_t query(const AdcodeKey& key);
  // Codes of the regions containing the point (coordinates in millionths
  // of a degree); appended to `codes`.
  virtual void codesAtPoint(int64_t x, int64_t y, std::vector<int32_t>* codes);
  // 0 and the detail in `detail` when the pair is known.
  virtual int32_t queryDetail(int32_t a, int32_t b, AdcodeDetail* detail);
};

// Results of the administrative-code operations.
using AdcodeStatus = int32_t;
constexpr AdcodeStatus kAdcodeOk = 0;
constexpr AdcodeStatus kAdcodeInvalidParam = -1;
// No data persistence could be obtained for the directory.
constexpr AdcodeStatus kAdcodeNoPersistence = 2;
// Stored in a status before any initialisation has stored a result.
constexpr AdcodeStatus kAdcodeNotInitialised = -100;
// Code of the no-match report to the observer.
constexpr int32_t kAdcodeReportNoMatch = 2;
// Data-source mode in which the update regions come from the shared-tile
// database instead of the domestic code data.
constexpr int32_t kAdcodeSourceShareTile = 2;

// Listener of administrative-code data files: a file that fails to open or
// does not match.
class IAdcodeDataListener {
 public:
  virtual ~IAdcodeDataListener() {}
  virtual void AdcodeDataOpenError(const char* path, int32_t error) = 0;
  virtual void AdcodeDataNoMatched(const char* path) = 0;
};

// Reader of one administrative-code data file.
class AdcodeDataPersistence {
 public:
  virtual ~AdcodeDataPersistence() {}
  // Removes the global data file; false when that fails.
  virtual bool removeGlobalFile() = 0;
};

// Domestic code data over a persistence that it reads and does not own.
class AdcodeData {
 public:
  virtual ~AdcodeData() {}
  virtual AdcodeStatus init() = 0;
};

// Overseas code data over its own persistence (read, not owned).
class OverseasAdcodeData {
 public:
  virtual ~OverseasAdcodeData() {}
  virtual AdcodeStatus init() = 0;
};

// Update regions per tile from the shared-tile database.
class ShareTileUrParser {
 public:
  virtual ~ShareTileUrParser() {}
  // 0 on success.
  virtual int32_t init() = 0;
};

// Opens the code data files of a directory and makes the data objects over
// them. Every answer may be null.
class AdcodeDataSource {
 public:
  virtual ~AdcodeDataSource() {}
  virtual std::unique_ptr<AdcodeDataPersistence> openDomestic(const std::string& dir,
                                                              IAdcodeDataListener* listener) = 0;
  virtual std::unique_ptr<AdcodeData> createDomestic(AdcodeDataPersistence* persistence) = 0;
  virtual bool overseasFileExists(const std::string& dir) = 0;
  virtual std::unique_ptr<AdcodeDataPersistence> openOverseas(const std::string& dir) = 0;
  virtual std::unique_ptr<OverseasAdcodeData> createOverseas(AdcodeDataPersistence* persistence) = 0;
  virtual std::unique_ptr<ShareTileUrParser> createShareTileUrParser(const std::string& dir) = 0;
};

// Placeholder: the code data file formats are not read by this build; every
// file is missing, so no data object is ever made.
class NoAdcodeDataSource : public AdcodeDataSource {
 public:
  std::unique_ptr<AdcodeDataPersistence> openDomestic(const std::string& dir, IAdcodeDataListener* listener) override;
  std::unique_ptr<AdcodeData> createDomestic(AdcodeDataPersistence* persistence) override;
  bool overseasFileExists(const std::string& dir) override;
  std::unique_ptr<AdcodeDataPersistence> openOverseas(const std::string& dir) override;
  std::unique_ptr<OverseasAdcodeData> createOverseas(AdcodeDataPersistence* persistence) override;
  std::unique_ptr<ShareTileUrParser> createShareTileUrParser(const std::string& dir) override;
};

// Receives the accessor's reports (a data file that does not match).
class IAdcodeObserver {
 public:
  virtual ~IAdcodeObserver() {}
  virtual void onAdcodeReport(int32_t code, const std::string& text) = 0;
};

// Operations in progress, summed by the data manager over its accessors.
class IDataInUseCounter {
 public:
  virtual int32_t getInUseCount() = 0;

 protected:
  ~IDataInUseCounter() = default;
};

// The administrative-code accessor interface.
class IDataAdcodeAccessor {
 public:
  virtual void setObserver(IAdcodeObserver* observer) = 0;
  // Stores the data directory; -1 for a missing or empty one. Loads nothing.
  virtual AdcodeStatus initAdcode(const char* dir) = 0;
  // Releases every data object; the accessor may be initialised again.
  virtual void uninitAdcode() = 0;
  // Loads the domestic data when needed; whether it is loaded.
  virtual bool ensureAdcodeInit() = 0;
  // Whether the overseas data is loaded. When its file exists but is not
  // loaded, posts one request to load it.
  virtual bool overseaAdcodeIsInit() = 0;
  virtual int32_t getInUseCount() = 0;
  virtual ~IDataAdcodeAccessor() {}
};

// Posts a function to the thread that runs the accessor's deferred work;
// false when it was not posted (the function is then dropped).
using AdcodePoster = std::function<bool(std::function<void()>)>;

// Placeholder: the query operations on the code data (cities, region codes,
// update regions per tile, area information) are not built yet, so nothing
// is ever in progress; this class owns, initialises and releases the data
// objects.
class DataAdcodeAccessorImp : public IDataAdcodeAccessor, public IDataInUseCounter, public IAdcodeDataListener {
 public:
  // `source` (not owned) outlives the accessor; `post` runs deferred work.
  DataAdcodeAccessorImp(AdcodeDataSource* source, int32_t dataSourceMode, AdcodePoster post);
  // Retires the lifetime token (waiting for a posted request that is running
  // now), then releases the domestic data, its persistence, the
  // update-region parser, the overseas data and its persistence, in that
  // order. Does not report to the observer.
  ~DataAdcodeAccessorImp() override;
  DataAdcodeAccessorImp(const DataAdcodeAccessorImp&) = delete;
  DataAdcodeAccessorImp& operator=(const DataAdcodeAccessorImp&) = delete;

  // IDataAdcodeAccessor
  void setObserver(IAdcodeObserver* observer) override;
  AdcodeStatus initAdcode(const char* dir) override;
  void uninitAdcode() override;
  bool ensureAdcodeInit() override;
  bool overseaAdcodeIsInit() override;
  int32_t getInUseCount() override;

  // IAdcodeDataListener
  void AdcodeDataOpenError(const char* path, int32_t error) override;
  void AdcodeDataNoMatched(const char* path) override;

  // Creates the overseas data (what the posted request runs).
  void createOverseaAdcodeData();

  // The code of an update region: kAdcodeOk and the code in `code`
  // (country kCountryCode), else a non-zero status.
  // Placeholder: there is no code data, so no region is found (kUnknown).
  AdcodeStatus getAdcodeByUrID(uint32_t urId, AdcodeKey& code);
  // The update region of a code.
  // Placeholder: there is no code data, so every code lies in region 0.
  uint32_t getUrIDByAdcode(const AdcodeKey& code);

  // Results of the last initialisations (kAdcodeNotInitialised before any).
  AdcodeStatus adcodeStatus() const;
  AdcodeStatus overseasStatus() const;
  bool overseaCreatePosted() const { return mOverseaCreatePosted.load(); }

 private:
  // What a posted request holds instead of the accessor: the accessor while
  // it lives, null once its destructor has begun. The mutex keeps a running
  // request and the destructor apart.
  struct Lifetime {
    std::mutex mutex;
    DataAdcodeAccessorImp* owner = nullptr;
  };

  AdcodeStatus initDomestic();

  AdcodeDataSource* const mSource;
  const int32_t mDataSourceMode;
  const AdcodePoster mPost;
  const std::shared_ptr<Lifetime> mLifetime;
  mutable qtk::Mutex mMutex;
  std::string mAdcodeDir;
  std::unique_ptr<AdcodeData> mAdcode;
  std::unique_ptr<AdcodeDataPersistence> mDataPersistence;
  std::unique_ptr<ShareTileUrParser> mShareTileUrParser;
  std::unique_ptr<OverseasAdcodeData> mOverseasAdcode;
  std::unique_ptr<AdcodeDataPersistence> mOverseasDataPersistence;
  AdcodeStatus mOverseasStatus = kAdcodeNotInitialised;
  std::atomic<int32_t> mUrInUseCount{0};
  AdcodeStatus mAdcodeStatus = kAdcodeNotInitialised;
  std::atomic<IAdcodeObserver*> mObserver{nullptr};
  std::atomic<bool> mOverseaCreatePosted{false};
};

}  // namespace data_engine
