// The administrative-code service of the data layer: which country, city
// and county contain a point, whether a point lies inside the domestic
// data, the chain of higher areas of a code, names, centres and lists of
// areas, the update regions of a tile and the tiles of an update region,
// and the versions of the data files. It holds no data itself: it routes
// each question by country to the domestic look-up (veld::Adcode) or the
// overseas one (veld::OverseasAdcode), or, when the data provider serves
// lane-level data only, to the shared tile content index.
//
// Life cycle: initAdcode only stores the data directory; the first question
// creates the look-up it needs (a new "tempDownload/global.db" replaces
// "global.db" first, with one rename). The overseas data are created at
// once when "overseas.db" is in place, or by a posted request when a new
// one waits in "overseas/". Work it posts holds a lifetime token, never the
// accessor itself, so a request that runs after teardown finds nothing.
//
// Threads: every question may come from any thread. The look-ups are
// created and released under the service's mutex, which questions do not
// take: each question holds a counted snapshot of the look-ups it uses, so
// uninitAdcode and the destructor drop the service's references and the
// objects go when the last question using them ends.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/adcode/adcode.h"
#include "map_data/adcode/adcode_types.h"
#include "map_data/adcode/data_persistence.h"
#include "map_data/adcode/overseas_adcode.h"
#include "map_data/adcode/share_tile_ur_db_parser.h"
#include "qtk/lock.h"

namespace veld {
class DataAccessorImp;
class IDataProvider;
}  // namespace veld

namespace data_engine {

using veld::AdCityInfo;
using veld::AdminCode;
using veld::AdminCodeArray;
using veld::AdMapPoint;
using veld::AreaExtraInfo;
using veld::AreaInfo;
using veld::AreaLevel;
using IAdcodeDataListener = adcode::IAdcodeDataListener;

// Results of the administrative-code operations.
using AdcodeStatus = int32_t;
constexpr AdcodeStatus kAdcodeOk = 0;
constexpr AdcodeStatus kAdcodeInvalidParam = -1;
constexpr AdcodeStatus kAdcodeNoData = -1;
// No data persistence could be obtained for the directory.
constexpr AdcodeStatus kAdcodeNoPersistence = 2;
// The data provider does not serve standard map data.
constexpr AdcodeStatus kAdcodeNoSource = 9;
// Stored in a status before any initialisation has stored a result.
constexpr AdcodeStatus kAdcodeNotInitialised = -100;
// getCityInfoForAdcode: no province above the code, no area record.
constexpr AdcodeStatus kAdcodeNoProvince = -2;
constexpr AdcodeStatus kAdcodeNoArea = -3;
// Data kind of the per-city records in the offline stores of update regions.
constexpr uint8_t kAdcodeUrRecordDataType = 33;
// readUrRecords while an offline update is in progress.
constexpr int32_t kAdcodeUrRecordsUpdating = 4;
// getUrIDByAdcode without data.
constexpr uint32_t kAdcodeUnknownUrId = 0xFFFFFFFFu;
// Kinds of the observer's reports.
constexpr int32_t kAdcodeReportOpenError = 1;
constexpr int32_t kAdcodeReportNoMatch = 2;
// Data sources of the data provider: standard map data, lane-level data
// (update regions from the shared tile content index).
constexpr int32_t kAdcodeSourceStandard = 1;
constexpr int32_t kAdcodeSourceShareTile = 2;
// Initialisation flags with a "town_shape" directory, and the language
// they use.
constexpr int32_t kAdcodeSeparateFileFlags = 15;
// The domestic box of checkPointFeatures, in degrees.
constexpr double kDomesticWest = 72.007709;
constexpr double kDomesticEast = 137.843729;
constexpr double kDomesticSouth = 0.830562;
constexpr double kDomesticNorth = 55.829619;
// getRegionCodes asks tiles at this level at least.
constexpr int32_t kRegionCodesLevel = 8;
// Level preset of a tile key without its own.
constexpr int32_t kTileKeyPresetLevel = 14;
// World coordinates of city records are at this level.
constexpr int32_t kCityWorldLevel = 20;
// Fixed text fields of CityInfo.
constexpr size_t kCityInfoNameBytes = 64;
constexpr size_t kCityInfoName3Bytes = 128;
constexpr size_t kCityInfoName2Bytes = 20;
// Observer messages are formatted into this many bytes.
constexpr size_t kAdcodeMessageBytes = 260;

// The engine's questions about codes (the application service object asks
// them): a key is a country code and a code.
struct AdcodeKey {
  int32_t country = 0;
  int32_t value = 0;
};

// The names and level of a code.
struct AdcodeDetail {
  std::string name;
  std::string shortName;
  std::string parentName;
  int32_t level = 0;
};

class AdcodeService {
 public:
  static constexpr int32_t kCountryCode = 156;
  // Status of a look-up that found nothing.
  static constexpr int32_t kUnknown = -1;

  virtual ~AdcodeService() {}
  // 0 and the code in `code` when the current code of the device is known.
  virtual int32_t currentCode(int32_t* code) = 0;
  // The code for `key` when the data know it, 0 when unknown.
  virtual int32_t query(const AdcodeKey& key) = 0;
  // Codes of the areas containing the point (coordinates in millionths of
  // a degree); appended to `codes`.
  virtual void codesAtPoint(int64_t x, int64_t y, std::vector<int32_t>* codes) = 0;
  // 0 and the detail of code b of country a when it is known.
  virtual int32_t queryDetail(int32_t a, int32_t b, AdcodeDetail* detail) = 0;
};

// A city's record for its callers: code, province, names (UTF-8, cut to
// fit) and update region.
struct CityInfo {
  uint32_t adcode = 0;
  uint32_t provinceAdcode = 0;
  char name[kCityInfoNameBytes] = {};
  char name3[kCityInfoName3Bytes] = {};
  char name2[kCityInfoName2Bytes] = {};
  uint16_t urId = 0;
};

// Receives the accessor's reports of bad data files: kind 1 (open error) or
// 2 (content mismatch), the file name and a message.
class IAdcodeObserver {
 public:
  virtual ~IAdcodeObserver() {}
  virtual void onAdcodeReport(int32_t kind, const std::string& fileName, const std::string& text) = 0;
};

// Operations in progress, summed by the data manager over its accessors.
class IDataInUseCounter {
 public:
  virtual int32_t getInUseCount() = 0;

 protected:
  ~IDataInUseCounter() = default;
};

// An owned object with the deleter of whoever made it.
template <typename T>
using AdcodeOwned = std::unique_ptr<T, std::function<void(T*)>>;

// Opens the code data files of a directory and makes the look-ups over
// them. Every answer may be null.
class AdcodeDataSource {
 public:
  virtual ~AdcodeDataSource() {}
  virtual AdcodeOwned<adcode::DataPersistence> openDomestic(const std::string& dir, int32_t flags, int32_t language,
                                                            adcode::IAdcodeDataListener* listener) = 0;
  // The look-up over the persistence, initialised: null with its status.
  virtual AdcodeOwned<veld::Adcode> createDomestic(adcode::DataPersistence* persistence, int32_t* status) = 0;
  // Whether "overseas.db" is in place, or a new one waits in "overseas/".
  virtual bool overseasFileInPlace(const std::string& dir) = 0;
  virtual bool overseasFileExists(const std::string& dir) = 0;
  virtual AdcodeOwned<adcode::DataPersistence> openOverseas(const std::string& dir, int32_t language) = 0;
  virtual AdcodeOwned<veld::OverseasAdcode> createOverseas(adcode::DataPersistence* persistence, int32_t* status) = 0;
  // The shared tile content index of the directory, initialised; null when
  // it cannot be.
  virtual AdcodeOwned<adcode::ShareTileUrDBParser> createShareTileUrParser(const std::string& dir) = 0;
  // Removes the persistence's data file; false when that fails.
  virtual bool removeDataFile(adcode::DataPersistence* persistence) = 0;
};

// The data files of a directory as they are.
class FileAdcodeDataSource : public AdcodeDataSource {
 public:
  AdcodeOwned<adcode::DataPersistence> openDomestic(const std::string& dir, int32_t flags, int32_t language,
                                                    adcode::IAdcodeDataListener* listener) override;
  AdcodeOwned<veld::Adcode> createDomestic(adcode::DataPersistence* persistence, int32_t* status) override;
  bool overseasFileInPlace(const std::string& dir) override;
  bool overseasFileExists(const std::string& dir) override;
  AdcodeOwned<adcode::DataPersistence> openOverseas(const std::string& dir, int32_t language) override;
  AdcodeOwned<veld::OverseasAdcode> createOverseas(adcode::DataPersistence* persistence, int32_t* status) override;
  AdcodeOwned<adcode::ShareTileUrDBParser> createShareTileUrParser(const std::string& dir) override;
  bool removeDataFile(adcode::DataPersistence* persistence) override;
};

// Moves DIR/SUBDIR/NAME over DIR/NAME with one rename (a failed rename
// keeps both files) and then removes DIR/SUBDIR. True when a file moved.
bool adcodeMoveNewFile(const std::string& dir, const char* subDir, const char* fileName);

// The administrative-code accessor interface.
class IDataAdcodeAccessor {
 public:
  virtual void setObserver(IAdcodeObserver* observer) = 0;
  // Stores the data directory; -1 for a missing or empty one. Loads nothing.
  virtual AdcodeStatus initAdcode(const char* dir) = 0;
  // Releases every look-up; the next question initialises again.
  virtual void uninitAdcode() = 0;
  // Loads the domestic data when needed; whether it is loaded.
  virtual bool ensureAdcodeInit() = 0;
  // Whether the overseas data is loaded; may create it, or post one
  // request to create it.
  virtual bool overseaAdcodeIsInit() = 0;
  virtual int32_t getInUseCount() = 0;
  virtual ~IDataAdcodeAccessor() {}
};

// Posts a function to the thread that runs the accessor's deferred work;
// false when it was not posted (the function is then dropped).
using AdcodePoster = std::function<bool(std::function<void()>)>;

class DataAdcodeAccessorImp : public IDataAdcodeAccessor,
                              public AdcodeService,
                              public IDataInUseCounter,
                              public adcode::IAdcodeDataListener,
                              public adcode::IAdcodeDataProvider {
 public:
  // `source` (not owned) outlives the accessor; `dataSourceMode` is the
  // provider's data source (1 standard, 2 lane-level); `post` runs deferred
  // work; `language` the provider's data language; `provider` (may be null)
  // the data provider whose offline stores readUrRecords reads.
  DataAdcodeAccessorImp(AdcodeDataSource* source, int32_t dataSourceMode, AdcodePoster post, int32_t language = 0,
                        veld::IDataProvider* provider = nullptr);
  // Retires the lifetime token (waiting for a posted request running now),
  // then drops the domestic look-up and its persistence, the shared index,
  // the overseas look-up and its persistence, in that order.
  ~DataAdcodeAccessorImp() override;
  DataAdcodeAccessorImp(const DataAdcodeAccessorImp&) = delete;
  DataAdcodeAccessorImp& operator=(const DataAdcodeAccessorImp&) = delete;

  // IDataAdcodeAccessor
  void setObserver(IAdcodeObserver* observer) override;
  AdcodeStatus initAdcode(const char* dir) override;
  void uninitAdcode() override;
  bool ensureAdcodeInit() override { return adcodeIsInit(); }
  bool overseaAdcodeIsInit() override;
  int32_t getInUseCount() override;

  // AdcodeService: answered from the look-ups. The service does not follow
  // the device, so it has no current code.
  int32_t currentCode(int32_t* code) override;
  int32_t query(const AdcodeKey& key) override;
  void codesAtPoint(int64_t x, int64_t y, std::vector<int32_t>* codes) override;
  int32_t queryDetail(int32_t a, int32_t b, AdcodeDetail* detail) override;

  // adcode::IAdcodeDataListener
  void AdcodeDataOpenError(const char* path, int32_t error) override;
  void AdcodeDataNoMatched(const char* path) override;
  // adcode::IAdcodeDataProvider
  uint32_t urIdOfAdcode(int32_t adcode) override;
  int32_t readUrRecords(int32_t key, int32_t country, uint32_t urId, adcode::IUrRecordVisitor* visitor) override;

  // Whether the domestic look-up exists, creating it when the directory is
  // set.
  bool adcodeIsInit();
  // Creates the domestic persistence and look-up: 0, -1 when one exists,
  // or the failing status.
  AdcodeStatus adCodeInitWithFlags(const char* dir, int32_t flags, int32_t language);
  // Creates the overseas data (what the posted request runs).
  void createOverseaAdcodeData();

  // The questions.
  AdcodeStatus getAdmincodes(const AdMapPoint& point, AdminCodeArray& array);
  int32_t getCityInfoList(int32_t country, std::vector<AdCityInfo>* out);
  int32_t getCityInfoForAdcodeEx(int32_t country, uint32_t adcode, AdCityInfo& out);
  int32_t getAreaListByType(int32_t country, AreaLevel level, std::vector<AreaInfo>* out);
  AdcodeStatus getAdcodeByUrID(uint32_t urId, AdminCode& code);
  uint32_t getUrIDByAdcode(const AdminCode& code);
  AdcodeStatus getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out);
  AdcodeStatus getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out, AreaLevel level);
  // Update regions (or overseas countries) of a tile key.
  int32_t getCities(int32_t tileId, std::vector<uint32_t>* out);
  int32_t getCities(int32_t tileId, std::vector<AdminCode>* out);
  int32_t getTilesByUR(uint32_t urId, uint32_t level, std::vector<uint32_t>* out);
  AdcodeStatus getFormatVersion(uint32_t& version);
  AdcodeStatus getDataVersion(uint32_t& version);
  AdcodeStatus getOverseasFormatVersion(uint32_t& version);
  AdcodeStatus getOverseasDataVersion(uint32_t& version);
  // Distinct country codes inside a tile key, ascending.
  int32_t getRegionCodes(int32_t tileId, std::vector<int32_t>* out);
  int32_t getAdcodesByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<AdminCode>* out);
  int32_t getTilesByAdcode(int32_t country, uint32_t adcode, uint32_t level, std::vector<uint32_t>* out);
  AdcodeStatus checkPointFeatures(const AdMapPoint& point, bool& inDomestic, bool& outside);
  uint32_t getRegionList(std::vector<AreaInfo>* out);
  int32_t getCityInfoForAdcode(int32_t country, uint32_t adcode, CityInfo& info);
  AdcodeStatus getUpLevelAdCode(const AdminCode& code, AreaLevel level, AdminCode& out);
  uint32_t getSubAreaList(const AdminCode& code, std::vector<AreaInfo>* out);
  int32_t getSubAreaList(const AdminCode& code, std::vector<AreaInfo>* out, AreaLevel level);
  AdcodeStatus getAreaInfo(int32_t country, int32_t adcode, AreaInfo& out);
  AreaLevel getAreaLevelByAdCode(const AdminCode& code);
  int32_t getURsByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out);
  // Keeps the overseas database's address (`globalDBInfo`, an http or https
  // URL) and sets the download pending: the next getAdmincodes that finds its
  // point overseas hands the download to the pre-download manager, which
  // puts the file where the overseas data is taken from ("overseas/" of the
  // data directory, made when missing). Empty texts change nothing (logged).
  void updateGlobalDB(const std::string& globalDBInfo, const std::string& resPath);
  int32_t getUrQueryCount() const { return urQueryCount_.load(); }
  int32_t queryCount() const { return queryCount_.load(); }

  // Results of the last initialisations (kAdcodeNotInitialised before any).
  AdcodeStatus adcodeStatus() const;
  AdcodeStatus overseasStatus() const;
  bool overseaCreatePosted() const { return overseasCreationPosted_.load(); }
  bool overseasDownloadPending() const { return overseasDownloadPending_.load(); }

 private:
  // What a posted request holds instead of the accessor: the accessor while
  // it lives, null once its destructor has begun. The mutex keeps a running
  // request and the destructor apart.
  struct Lifetime {
    std::mutex mutex;
    DataAdcodeAccessorImp* owner = nullptr;
  };
  // A look-up with the persistence it reads, released in that order.
  template <typename L>
  struct DataSet {
    AdcodeOwned<adcode::DataPersistence> persistence;
    AdcodeOwned<L> lookup;
    ~DataSet() {
      lookup.reset();
      persistence.reset();
    }
  };
  using Domestic = DataSet<veld::Adcode>;
  using Overseas = DataSet<veld::OverseasAdcode>;
  using ShareIndex = AdcodeOwned<adcode::ShareTileUrDBParser>;

  std::shared_ptr<Domestic> domestic() const;
  std::shared_ptr<Overseas> overseas() const;
  std::shared_ptr<ShareIndex> shareIndex() const;
  void lazyInit();
  std::string dataDir() const;
  bool standardSource() const { return dataSourceMode_ == kAdcodeSourceStandard || dataSourceMode_ == 0; }
  bool laneSource() const { return dataSourceMode_ == kAdcodeSourceShareTile; }
  std::shared_ptr<ShareIndex> shareIndexForQuestion();
  void fillWorld(AdCityInfo* city) const;
  void report(int32_t kind, const char* path, const char* message);

  AdcodeDataSource* const source_;
  // Reads the offline stores of update regions (null without a provider).
  std::unique_ptr<veld::DataAccessorImp> records_;
  const int32_t dataSourceMode_;
  const int32_t language_;
  const AdcodePoster post_;
  const std::shared_ptr<Lifetime> lifetime_;
  // Creation and release of the look-ups.
  mutable qtk::Mutex mutex_;
  // Guards the directory and the snapshots' slots (never held while asking).
  mutable std::mutex slotLock_;
  std::string dataDir_;
  std::shared_ptr<Domestic> domestic_;
  std::shared_ptr<ShareIndex> shareIndex_;
  std::shared_ptr<Overseas> overseas_;
  std::atomic<int32_t> urQueryCount_{0};
  std::atomic<int32_t> queryCount_{0};
  std::atomic<AdcodeStatus> status_{kAdcodeNotInitialised};
  std::atomic<AdcodeStatus> overseasStatus_{kAdcodeNotInitialised};
  std::atomic<IAdcodeObserver*> observer_{nullptr};
  std::atomic<bool> overseasDownloadPending_{false};
  std::atomic<bool> overseasCreationPosted_{false};
  // The overseas database's address given to updateGlobalDB (under slotLock_).
  std::string overseasUrl_;
};

}  // namespace data_engine
