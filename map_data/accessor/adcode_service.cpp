/*
 * Answers administrative-code questions from three data sets opened on demand: the domestic one,
 * the overseas one and, for the lane source, a share index. A typical question counts itself,
 * checks the data source mode, opens the data if needed, takes a shared_ptr snapshot of the set
 * and asks its lookup. mutex_ serialises opening and closing, while slotLock_ is held briefly for
 * the set pointers, the data directory and the overseas address; where both are needed, mutex_ is
 * taken first. initAdcode only records the directory, and it must come before the first question
 * for the data to open.
 */
#include "map_data/accessor/adcode_service.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <set>
#include <utility>

#include "map_data/accessor/data_accessor.h"
#include "map_data/adcode/adcode_bytes.h"
#include "map_data/adcode/adcode_constants.h"
#include "map_data/base/data_log.h"
#include "map_data/engine/data_registers.h"
#include "map_data/engine/launch_recorder.h"
#include "map_data/online_data/map_tile_pre_download_manager.h"
#include "map_data/sqlite/binary_data_buffer.h"
#include "qtk/clock.h"
#include "qtk/file.h"
#include "qtk/geo_converter.h"
#include "qtk/path.h"
#include "qtk/tile_math.h"

namespace data_engine {

namespace {

constexpr const char* kTagInit = "init.adcode";
constexpr const char* kTagAdcode = "adcode";
constexpr const char* kTagAdcodeInit = "adcode.init";
constexpr const char* kTagGlobalUpdate = "GlobalUpdate";
constexpr const char* kTempDownloadDir = "tempDownload";
constexpr const char* kOverseasDir = "overseas";
constexpr double kMicroDegrees = 1000000.0;

// Counts a question in flight for its whole duration.
class Counted {
 public:
  // Counting in the constructor and destructor keeps the counter balanced over every early return
  // of a question. A question that calls another counts twice while the inner one runs, so the
  // counter is not the number of outside callers.
  explicit Counted(std::atomic<int32_t>* count) : count_(count) { count_->fetch_add(1); }
  ~Counted() { count_->fetch_sub(1); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

 private:
  std::atomic<int32_t>* count_;
};

// Moves ownership from the default deleter to one passed along with the pointer. A null object
// stays null, which is how a failed open reaches the caller.
template <typename T>
AdcodeOwned<T> owned(std::unique_ptr<T> object) {
  return AdcodeOwned<T>(object.release(), [](T* p) { delete p; });
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Accepts a file of whatever kind, directories included. A stat that fails for another reason than
// a missing path also gives false.
bool existsAny(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

void launchMark(const char* key) { recordLaunchMilestone(key); }

// Copies UTF-16 into a fixed UTF-8 field, cut to fit and NUL-terminated.
void copyName(const std::u16string& text, char* field, size_t size) {
  const std::string utf8 = adcode::utf8Of(text);
  // The field takes at most size - 1 bytes plus the NUL: with size 8, a 10-byte name keeps its
  // first 7 bytes. size must be at least 1, because the subtraction is unsigned and would wrap at
  // 0.
  const size_t n = utf8.size() < size - 1 ? utf8.size() : size - 1;
  memcpy(field, utf8.data(), n);
  field[n] = '\0';
}

}  // namespace

// The data files as they are.

AdcodeOwned<adcode::DataPersistence> FileAdcodeDataSource::openDomestic(const std::string& dir, int32_t flags,
                                                                        int32_t language,
                                                                        adcode::IAdcodeDataListener* listener) {
  std::unique_ptr<adcode::DataPersistence> persistence = adcode::getDataPersistence(dir.c_str(), flags, language);
  // Attached before createDomestic runs init on this persistence, so the listener is in place by
  // then.
  if (persistence != nullptr) persistence->setListener(listener);
  return owned(std::move(persistence));
}

// The lookup works on a persistence it does not own, so the caller keeps that object alive for as
// long as the lookup. When init fails, the lookup is destroyed here and the caller gets null with
// the reason in *status.
AdcodeOwned<veld::Adcode> FileAdcodeDataSource::createDomestic(adcode::DataPersistence* persistence, int32_t* status) {
  auto adcode = std::make_unique<veld::Adcode>(persistence);
  *status = adcode->init();
  if (*status != 0) return nullptr;
  return owned(std::move(adcode));
}

// Looks directly in the data directory: for "/d" that is "/d/" plus the file name. A file found
// here can be opened without a move.
bool FileAdcodeDataSource::overseasFileInPlace(const std::string& dir) {
  return existsAny(dir + "/" + adcode::kOverseasFileName);
}

// Looks at the waiting place of a new download: for "/d" that is "/d/overseas/" plus the file
// name. createOverseaAdcodeData moves it up before opening it.
bool FileAdcodeDataSource::overseasFileExists(const std::string& dir) {
  return existsAny(dir + "/" + kOverseasDir + "/" + adcode::kOverseasFileName);
}

AdcodeOwned<adcode::DataPersistence> FileAdcodeDataSource::openOverseas(const std::string& dir, int32_t language) {
  return owned(adcode::getDataPersistence(dir.c_str(), adcode::kFlagOverseas, language));
}

AdcodeOwned<veld::OverseasAdcode> FileAdcodeDataSource::createOverseas(adcode::DataPersistence* persistence,
                                                                       int32_t* status) {
  auto overseas = std::make_unique<veld::OverseasAdcode>(persistence);
  *status = overseas->init();
  if (*status != 0) return nullptr;
  return owned(std::move(overseas));
}

AdcodeOwned<adcode::ShareTileUrDBParser> FileAdcodeDataSource::createShareTileUrParser(const std::string& dir) {
  auto parser = std::make_unique<adcode::ShareTileUrDBParser>(1);
  parser->setPath(dir.c_str());
  // A parser that fails to start is dropped here. lazyInit then leaves the slot empty, so a later
  // question tries again.
  if (parser->init() != 0) return nullptr;
  return owned(std::move(parser));
}

bool FileAdcodeDataSource::removeDataFile(adcode::DataPersistence* persistence) {
  return persistence->removeDataFile() == 0;
}

// Puts a freshly downloaded file in the place of the one in use. Both callers hold mutex_ and call
// this before they open the database, so the open that follows reads the new file. False means
// either that no new file was waiting or that the rename failed; the callers go on with whatever
// file is in place.
bool adcodeMoveNewFile(const std::string& dir, const char* subDir, const char* fileName) {
  const std::string folder = dir + "/" + subDir;
  const std::string newPath = folder + "/" + fileName;
  const std::string oldPath = dir + "/" + fileName;
  if (!existsAny(newPath)) return false;
  // One rename replaces the old file: there is never a moment without one,
  // and a failed rename keeps both.
  const bool moved = rename(newPath.c_str(), oldPath.c_str()) == 0;
  DBL_LOG(kDataLogInfo, kTagAdcodeInit, "renameFile %s to %s, rc=%d", newPath.c_str(), oldPath.c_str(), moved ? 1 : 0);
  // The whole folder goes, with anything else in it, so only a finished move may reach this. After
  // a failed rename the folder stays and the next open tries the move again.
  if (moved && isDirectory(folder)) qtk::Path(folder).RemoveAll();
  return moved;
}

// The accessor.

DataAdcodeAccessorImp::DataAdcodeAccessorImp(AdcodeDataSource* source, int32_t dataSourceMode, AdcodePoster post,
                                             int32_t language, veld::IDataProvider* provider)
    : source_(source),
      records_(provider != nullptr ? std::make_unique<veld::DataAccessorImp>(provider) : nullptr),
      dataSourceMode_(dataSourceMode),
      language_(language),
      post_(std::move(post)),
      lifetime_(std::make_shared<Lifetime>()) {
  // Posted requests hold this shared token instead of the accessor itself, so the token can
  // outlive the accessor and tell them that it is gone.
  lifetime_->owner = this;
}

DataAdcodeAccessorImp::~DataAdcodeAccessorImp() {
  {
    // A posted request running now finishes first; one that runs later
    // finds no owner.
    std::lock_guard<std::mutex> hold(lifetime_->mutex);
    lifetime_->owner = nullptr;
  }
  // The sets are swapped into locals under slotLock_ and released after it is free, so closing a
  // database does not hold up the slot lock.
  std::shared_ptr<Domestic> domestic;
  std::shared_ptr<ShareIndex> share;
  std::shared_ptr<Overseas> overseas;
  {
    std::lock_guard<std::mutex> hold(slotLock_);
    domestic.swap(domestic_);
    share.swap(shareIndex_);
    overseas.swap(overseas_);
  }
  domestic.reset();
  share.reset();
  overseas.reset();
}

// Returns a counted copy of the slot. The holder keeps its set alive even when uninitAdcode
// empties the slot in the meantime. The slot can also empty between adcodeIsInit() and this call,
// which is why questions test the copy for null again.
std::shared_ptr<DataAdcodeAccessorImp::Domestic> DataAdcodeAccessorImp::domestic() const {
  std::lock_guard<std::mutex> hold(slotLock_);
  return domestic_;
}

std::shared_ptr<DataAdcodeAccessorImp::Overseas> DataAdcodeAccessorImp::overseas() const {
  std::lock_guard<std::mutex> hold(slotLock_);
  return overseas_;
}

std::shared_ptr<DataAdcodeAccessorImp::ShareIndex> DataAdcodeAccessorImp::shareIndex() const {
  std::lock_guard<std::mutex> hold(slotLock_);
  return shareIndex_;
}

std::string DataAdcodeAccessorImp::dataDir() const {
  std::lock_guard<std::mutex> hold(slotLock_);
  return dataDir_;
}

void DataAdcodeAccessorImp::setObserver(IAdcodeObserver* observer) { observer_.store(observer); }

// Records the directory and opens nothing. A null or empty path leaves the earlier directory in
// force. Sets that are already open stay as they are when the directory changes; the new one
// counts from the next open, for example after uninitAdcode.
AdcodeStatus DataAdcodeAccessorImp::initAdcode(const char* dir) {
  if (dir == nullptr || dir[0] == '\0') {
    DBL_LOG(kDataLogInfo, kTagInit, "%s", "initAdcode: dir==NULL");
    return kAdcodeInvalidParam;
  }
  std::lock_guard<std::mutex> hold(slotLock_);
  if (dataDir_ != dir) {
    DBL_LOG(kDataLogInfo, kTagInit, "initAdcode:%s", dir);
    dataDir_ = dir;
  }
  return kAdcodeOk;
}

void DataAdcodeAccessorImp::uninitAdcode() {
  // Waits for an open in progress, so a set cannot be published by it right after the slots were
  // emptied.
  qtk::AutoLock hold(&mutex_);
  DBL_LOG(kDataLogInfo, kTagAdcode, "%s", "DataAdcodeAccessorImp::uninitAdcode");
  // The data directory is kept, so a later question opens the data again without a new initAdcode.
  std::shared_ptr<Domestic> domestic;
  std::shared_ptr<Overseas> overseas;
  std::shared_ptr<ShareIndex> share;
  {
    std::lock_guard<std::mutex> slots(slotLock_);
    domestic.swap(domestic_);
    overseas.swap(overseas_);
    share.swap(shareIndex_);
  }
  // Questions still running keep their snapshots; the rest goes now.
  domestic.reset();
  overseas.reset();
  share.reset();
}

// Opens the domestic data on the calling thread when a directory is known. No failure is
// remembered here: as long as the slot is empty, each question tries again. For the lane source
// lazyInit makes only the share index, so that source does not get its domestic set from here.
bool DataAdcodeAccessorImp::adcodeIsInit() {
  if (domestic() != nullptr) return true;
  if (dataDir().empty()) return false;
  lazyInit();
  return domestic() != nullptr;
}

void DataAdcodeAccessorImp::lazyInit() {
  const std::string dir = dataDir();
  if (dir.empty()) return;
  // The lane source needs only the share index and returns before the domestic data is touched.
  if (laneSource()) {
    qtk::AutoLock hold(&mutex_);
    // Tested under mutex_, since another thread may have made the index while this one waited.
    if (shareIndex() != nullptr) return;
    AdcodeOwned<adcode::ShareTileUrDBParser> parser = source_->createShareTileUrParser(dir);
    if (parser == nullptr) return;
    auto share = std::make_shared<ShareIndex>(std::move(parser));
    std::lock_guard<std::mutex> slots(slotLock_);
    shareIndex_ = std::move(share);
    return;
  }
  // The layout on disk picks the mode: a shape directory means separate files, opened with their
  // own flags and language 0. Without one, flags are 0 and the configured language applies.
  if (isDirectory(dir + "/" + adcode::kShapeDir)) {
    adCodeInitWithFlags(dir.c_str(), kAdcodeSeparateFileFlags, 0);
  } else {
    adCodeInitWithFlags(dir.c_str(), 0, language_);
  }
}

// Opens the domestic data set and publishes it only when everything worked. -1 means that a set
// already exists; status_ then keeps the result of the earlier init.
AdcodeStatus DataAdcodeAccessorImp::adCodeInitWithFlags(const char* dir, int32_t flags, int32_t language) {
  if (domestic() != nullptr) return -1;
  qtk::AutoLock hold(&mutex_);
  // Asked again under mutex_: two threads can both pass the first test, and the second would
  // otherwise open the data once more and replace the set.
  if (domestic() != nullptr) return -1;
  // Has to come before the open, or this set would still read the old file.
  adcodeMoveNewFile(dir, kTempDownloadDir, adcode::kGlobalFileName);
  AdcodeOwned<adcode::DataPersistence> persistence = source_->openDomestic(dir, flags, language, this);
  if (persistence == nullptr) {
    DBL_LOG(kDataLogInfo, kTagInit, "getDataPersistence failed!:%d", kAdcodeNoPersistence);
    status_.store(kAdcodeNoPersistence);
    return kAdcodeNoPersistence;
  }
  launchMark("D_data_Adcode_init_start");
  const int64_t start = qtk::MonotonicMicros();
  int32_t status = 0;
  AdcodeOwned<veld::Adcode> adcode = source_->createDomestic(persistence.get(), &status);
  // A null lookup with status 0 would pass the failure test below and be published, so it gets an
  // error status of its own.
  if (adcode == nullptr && status == 0) status = kAdcodeNoPersistence;
  DBL_LOG(kDataLogInfo, kTagInit, "adcode_perf adcode->init:%d cost %d us\n", status,
          static_cast<int32_t>(qtk::MonotonicMicros() - start));
  launchMark("D_data_Adcode_init_end");
  status_.store(status);
  if (status != 0) {
    // A file that failed its check was removed by the persistence; an
    // unreadable one stays for the next try.
    adcode.reset();
    persistence.reset();
    return status;
  }
  // Set before the set is published, so no question meets a persistence without its provider.
  persistence->setDataProvider(this);
  auto set = std::make_shared<Domestic>();
  set->persistence = std::move(persistence);
  set->lookup = std::move(adcode);
  // Publishing is the last step, so other threads see either no set or a complete one.
  std::lock_guard<std::mutex> slots(slotLock_);
  domestic_ = std::move(set);
  return 0;
}

// Has two ways to the overseas data. A file in its final place is opened at once on the calling
// thread. A file still waiting in "overseas/" is left to a posted request, and the answer is false
// until that request has run, so callers treat false as not yet available and may ask again.
bool DataAdcodeAccessorImp::overseaAdcodeIsInit() {
  if (overseas() != nullptr) return true;
  const std::string dir = dataDir();
  if (dir.empty()) return false;
  if (source_->overseasFileInPlace(dir)) {
    createOverseaAdcodeData();
    return overseas() != nullptr;
  }
  if (!source_->overseasFileExists(dir)) return false;
  bool expected = false;
  // Lets one request through at a time: the first caller turns false into true and posts, while
  // the others find true and leave. createOverseaAdcodeData clears the flag again.
  if (!overseasCreationPosted_.compare_exchange_strong(expected, true)) return false;
  DBL_LOG(kDataLogInfo, kTagInit, "%s", "send createOverseaAdcodeData message");
  std::shared_ptr<Lifetime> token = lifetime_;
  // The task holds the token's mutex for its whole run. The destructor needs the same mutex to
  // clear the owner, so the accessor cannot go away while the task uses it.
  const bool posted = post_ && post_([token] {
                        std::lock_guard<std::mutex> hold(token->mutex);
                        if (token->owner != nullptr) token->owner->createOverseaAdcodeData();
                      });
  // Without the thread the request waits for another way (the download
  // side's unzip result); asking again may post it then.
  if (!posted) overseasCreationPosted_.store(false);
  return false;
}

// Runs either on the posting thread or directly from overseaAdcodeIsInit. With the international
// switch off nothing is made, even when the file is there.
void DataAdcodeAccessorImp::createOverseaAdcodeData() {
  const std::string dir = dataDir();
  if (dir.empty() || !getInternationalMapSwitch() || overseas() != nullptr) {
    // Cleared on this way out too; left set, it would block later posts.
    overseasCreationPosted_.store(false);
    return;
  }
  {
    qtk::AutoLock hold(&mutex_);
    // A second look under mutex_, because another caller may have finished the same work during
    // the wait.
    if (overseas() == nullptr) {
      // Brings a waiting download into place first, since openOverseas is given the data directory
      // and not "overseas/".
      adcodeMoveNewFile(dir, kOverseasDir, adcode::kOverseasFileName);
      AdcodeOwned<adcode::DataPersistence> persistence = source_->openOverseas(dir, language_);
      if (persistence != nullptr) {
        launchMark("D_data_overseaAdcode_init_start");
        const int64_t start = qtk::MonotonicMicros();
        int32_t status = 0;
        AdcodeOwned<veld::OverseasAdcode> lookup = source_->createOverseas(persistence.get(), &status);
        if (lookup == nullptr && status == 0) status = kAdcodeNoPersistence;
        DBL_LOG(kDataLogInfo, kTagInit, "adcode_perf overseasAdCode->init:%d cost %d us", status,
                static_cast<int32_t>(qtk::MonotonicMicros() - start));
        launchMark("D_data_overseaAdcode_init_end");
        overseasStatus_.store(status);
        // As with the domestic set, the provider is attached and the pair completed before the
        // slot is filled. On failure both objects go, the lookup first, and the slot stays empty
        // for another try.
        if (status == 0) {
          persistence->setDataProvider(this);
          auto set = std::make_shared<Overseas>();
          set->persistence = std::move(persistence);
          set->lookup = std::move(lookup);
          std::lock_guard<std::mutex> slots(slotLock_);
          overseas_ = std::move(set);
        } else {
          lookup.reset();
          persistence.reset();
        }
      }
    }
  }
  // Reached after success and failure alike, so a failed creation can be posted again.
  overseasCreationPosted_.store(false);
}

// Reports urQueryCount_, which covers record reads and the lane source's index questions. Ordinary
// questions count in queryCount_ and do not show here.
int32_t DataAdcodeAccessorImp::getInUseCount() { return urQueryCount_.load(); }

void DataAdcodeAccessorImp::report(int32_t kind, const char* path, const char* message) {
  IAdcodeObserver* observer = observer_.load();
  if (observer == nullptr) return;
  // Cuts the path after its last separator of either kind: "/data/x.bin" gives "x.bin". A path
  // without a separator is used whole, and a null path gives an empty name.
  std::string fileName;
  if (path != nullptr) {
    const char* slash = strrchr(path, '/');
    const char* back = strrchr(path, '\\');
    const char* last = slash > back ? slash : back;
    fileName = last != nullptr ? last + 1 : path;
  }
  observer->onAdcodeReport(kind, fileName, message);
}

void DataAdcodeAccessorImp::AdcodeDataOpenError(const char* path, int32_t error) {
  // A file that cannot be opened is not known to be bad: it stays.
  char text[kAdcodeMessageBytes];
  // snprintf cuts a long path to the buffer and still ends it with a NUL.
  snprintf(text, sizeof(text), "path:%s errno:%d", path != nullptr ? path : "null", error);
  report(kAdcodeReportOpenError, path, text);
}

void DataAdcodeAccessorImp::AdcodeDataNoMatched(const char* path) {
  // Without an observer the call ends here, before the removal, so the file stays as well.
  if (observer_.load() == nullptr) return;
  char text[kAdcodeMessageBytes];
  snprintf(text, sizeof(text), "path:%s", path != nullptr ? path : "null");
  // Told only about a file that failed its check: that file goes.
  std::shared_ptr<Domestic> set = domestic();
  // The report below is sent whether or not the file could be removed; a failed removal is only
  // logged.
  if (set == nullptr || !source_->removeDataFile(set->persistence.get())) {
    DBL_LOG(kDataLogInfo, kTagInit, "%s", "remove global failed");
  }
  report(kAdcodeReportNoMatch, path, text);
}

// Reads the slot directly instead of calling adcodeIsInit(), so this callback never starts an
// open. Until a set is published the answer is kAdcodeUnknownUrId.
uint32_t DataAdcodeAccessorImp::urIdOfAdcode(int32_t adcode) {
  std::shared_ptr<Domestic> set = domestic();
  if (set == nullptr || set->lookup == nullptr) return kAdcodeUnknownUrId;
  return set->lookup->getUrIDByAdcode(static_cast<uint32_t>(adcode));
}

int32_t DataAdcodeAccessorImp::readUrRecords(int32_t key, int32_t /*country*/, uint32_t urId,
                                             adcode::IUrRecordVisitor* visitor) {
  Counted counted(&urQueryCount_);
  if (records_ == nullptr) return 0;
  // Records are not read while an offline update runs; the caller gets a status of its own to tell
  // this from an empty result.
  if (records_->isOfflineUpdating()) return kAdcodeUrRecordsUpdating;
  std::unique_ptr<BinaryDataMap> rows;
  const int32_t status = records_->getBlobRowsForKey(key, static_cast<int16_t>(urId), kAdcodeUrRecordDataType, rows);
  if (rows != nullptr) {
    for (const auto& row : *rows) {
      // A null visitor still gets the read and its status, only without visits.
      if (visitor == nullptr) break;
      visitor->onRecord(row.second.getData(), static_cast<int32_t>(row.second.getLength()));
      // Leaves the loop, not the method, so the buffers are freed after an early stop too.
      if (visitor->isDone()) break;
    }
    // The row buffers end here. A visitor that needs the bytes after onRecord has to copy them.
    freeBinaryDataMapBuffers(rows.get());
  }
  return status;
}

AdcodeStatus DataAdcodeAccessorImp::adcodeStatus() const { return status_.load(); }

AdcodeStatus DataAdcodeAccessorImp::overseasStatus() const { return overseasStatus_.load(); }

// Questions.

namespace {

// Hands the overseas database's download from `url` to the pre-download
// manager, the file going to "overseas/" of `dir`; false (logged) without a
// manager, an address or a data directory.
bool requestOverseasDownload(const AdMapPoint& point, const std::string& url, const std::string& dir) {
  DBL_LOG(kDataLogDebug, kTagGlobalUpdate, "downloadOverseaDB pos:%d,%d", point.x, point.y);
  veld::mapdata::MapTilePreDownloadManager* downloads = veld::mapdata::getMapTilePreDownloadManager();
  if (downloads == nullptr || url.empty() || dir.empty()) {
    DBL_LOG(kDataLogInfo, kTagGlobalUpdate, "overseas database not asked for: %s",
            downloads == nullptr ? "no pre-download manager" : (url.empty() ? "no address" : "no data directory"));
    return false;
  }
  // A new file waits in "overseas/" until the overseas data is made again.
  const std::string waiting = dir + "/" + kOverseasDir;
  // Made for each request because adcodeMoveNewFile deletes the folder after a successful move.
  qtk::CreateDirectory(waiting.c_str(), true, false);
  const bool queued = downloads->requestOverseasDatabase(url, waiting + "/" + adcode::kOverseasFileName, nullptr);
  if (!queued) DBL_LOG(kDataLogInfo, kTagGlobalUpdate, "%s", "overseas database request refused");
  return queued;
}

}  // namespace

// Returns from the method that uses it when the domestic data cannot be opened. name must be a
// string literal, as it is joined with the text behind it. value is evaluated only after the
// failed attempt, so status_.load() gives the status which that attempt stored.
#define ADCODE_REQUIRE_INIT(name, value)                               \
  do {                                                                 \
    if (!adcodeIsInit()) {                                             \
      DBL_LOG(kDataLogInfo, kTagInit, "%s", name " NOT adcodeIsInit"); \
      return value;                                                    \
    }                                                                  \
  } while (0)

// Asks the domestic data first and goes overseas only when it returns no entries. The status alone
// does not tell whether something was found: the domestic status can come back with a count of 0,
// so callers have to look at array.count.
AdcodeStatus DataAdcodeAccessorImp::getAdmincodes(const AdMapPoint& point, AdminCodeArray& array) {
  // A zero in either coordinate counts as no position, before anything is opened.
  if (point.x == 0 || point.y == 0) return kAdcodeNoData;
  Counted counted(&queryCount_);
  if (!standardSource()) return kAdcodeNoSource;
  ADCODE_REQUIRE_INIT("getAdmincodes", kAdcodeNoData);
  std::shared_ptr<Domestic> set = domestic();
  if (set == nullptr) return kAdcodeNoData;
  const AdcodeStatus status = set->lookup->getAdmincodes(point, array);
  if (array.count != 0) return status;
  // A pending overseas download goes out with the first question the
  // domestic data cannot answer.
  const auto askOverseasDownload = [this, &point] {
    std::string url;
    std::string dir;
    {
      std::lock_guard<std::mutex> hold(slotLock_);
      url = overseasUrl_;
      dir = dataDir_;
    }
    requestOverseasDownload(point, url, dir);
  };
  if (overseaAdcodeIsInit()) {
    std::shared_ptr<Overseas> far = overseas();
    if (far == nullptr) return status;
    const AdcodeStatus overseasStatus = far->lookup->getAdmincodes(point, array);
    if (overseasStatus != 0) return overseasStatus;
    // exchange takes the pending mark away as it reads it, so of several threads only one asks,
    // and one updateGlobalDB leads to at most one request here.
    if (overseasDownloadPending_.exchange(false)) askOverseasDownload();
    return 0;
  }
  DBL_LOG(kDataLogDebug, kTagGlobalUpdate, "overseaAdcodeIsInit fail pos:%d,%d,mIsDownloadOversea:%d", point.x, point.y,
          overseasDownloadPending_.load() ? 1 : 0);
  if (overseasDownloadPending_.exchange(false)) askOverseasDownload();
  return status;
}

void DataAdcodeAccessorImp::fillWorld(AdCityInfo* city) const {
  // Coordinates from the data are kept only when both are nonzero; one zero makes both be computed
  // again.
  if (city->worldX != 0 && city->worldY != 0) return;
  int32_t x = 0, y = 0;
  // The city point is stored in millionths of a degree: 116400000 / 1000000.0 is 116.4 degrees.
  veld::LonLatToPixelInt(kCityWorldLevel, city->pointLon / kMicroDegrees, city->pointLat / kMicroDegrees, x, y);
  city->worldX = static_cast<uint32_t>(x);
  city->worldY = static_cast<uint32_t>(y);
}

int32_t DataAdcodeAccessorImp::getCityInfoList(int32_t country, std::vector<AdCityInfo>* out) {
  Counted counted(&queryCount_);
  out->clear();
  if (!standardSource() || !adcodeIsInit()) return 0;
  std::shared_ptr<const std::vector<AdCityInfo>> list;
  if (veld::isDomesticCountry(static_cast<uint32_t>(country))) {
    std::shared_ptr<Domestic> set = domestic();
    if (set != nullptr) list = set->lookup->getCityInfoList();
  } else if (overseaAdcodeIsInit()) {
    std::shared_ptr<Overseas> far = overseas();
    if (far != nullptr) list = far->lookup->getCityInfoList(country);
  }
  if (list == nullptr) return 0;
  *out = *list;
  // Works on the caller's copy, because the lookup's list is shared and const.
  for (AdCityInfo& city : *out) fillWorld(&city);
  return static_cast<int32_t>(out->size());
}

int32_t DataAdcodeAccessorImp::getCityInfoForAdcodeEx(int32_t country, uint32_t adcode, AdCityInfo& out) {
  Counted counted(&queryCount_);
  if (!standardSource()) return kAdcodeNoData;
  ADCODE_REQUIRE_INIT("getCityInfoForAdcode", status_.load());
  int32_t status = kAdcodeNoData;
  if (veld::isDomesticCountry(static_cast<uint32_t>(country))) {
    std::shared_ptr<Domestic> set = domestic();
    if (set != nullptr) status = set->lookup->getCityInfoForAdcodeEx(adcode, out);
  } else if (overseaAdcodeIsInit()) {
    std::shared_ptr<Overseas> far = overseas();
    if (far != nullptr) status = far->lookup->getCityInfoForAdcodeEx(country, adcode, out);
  }
  // The world position is derived only for a city that was found.
  if (status == 0) fillWorld(&out);
  return status;
}

int32_t DataAdcodeAccessorImp::getAreaListByType(int32_t country, AreaLevel level, std::vector<AreaInfo>* out) {
  Counted counted(&queryCount_);
  out->clear();
  if (!standardSource() || !adcodeIsInit()) return 0;
  if (veld::isDomesticCountry(static_cast<uint32_t>(country))) {
    std::shared_ptr<Domestic> set = domestic();
    if (set != nullptr) *out = set->lookup->getAreaListByType(level);
  } else if (overseaAdcodeIsInit()) {
    std::shared_ptr<Overseas> far = overseas();
    if (far != nullptr) *out = far->lookup->getAreaListByType(country, level);
  }
  return static_cast<int32_t>(out->size());
}

// The lane source's counterpart to adcodeIsInit(). lazyInit() returns no result, so the slot is
// read a second time; null then means no directory or a parser that failed to start.
std::shared_ptr<DataAdcodeAccessorImp::ShareIndex> DataAdcodeAccessorImp::shareIndexForQuestion() {
  std::shared_ptr<ShareIndex> share = shareIndex();
  if (share == nullptr && !dataDir().empty()) {
    lazyInit();
    share = shareIndex();
  }
  return share;
}

AdcodeStatus DataAdcodeAccessorImp::getAdcodeByUrID(uint32_t urId, AdminCode& code) {
  Counted counted(&queryCount_);
  if (laneSource()) {
    // Lane questions also count as UR queries, which makes them visible through getInUseCount().
    Counted ur(&urQueryCount_);
    std::shared_ptr<ShareIndex> share = shareIndexForQuestion();
    if (share == nullptr) return kAdcodeNoData;
    int32_t country = 0, adcode = 0;
    if ((*share)->getAdcodeByUrID(urId, &country, &adcode) != 0) return kAdcodeNoData;
    // The index knows one adcode per UR, so it fills both code fields: for country c and adcode
    // 110000 the result is {c, 110000, 110000}.
    code = AdminCode{static_cast<uint32_t>(country), static_cast<uint32_t>(adcode), static_cast<uint32_t>(adcode)};
    return kAdcodeOk;
  }
  if (!standardSource()) return kAdcodeNoSource;
  ADCODE_REQUIRE_INIT("getAdcodeByUrID", kAdcodeNoData);
  std::shared_ptr<Domestic> set = domestic();
  return set != nullptr ? set->lookup->getAdcodeByUrID(urId, code) : kAdcodeNoData;
}

uint32_t DataAdcodeAccessorImp::getUrIDByAdcode(const AdminCode& code) {
  Counted counted(&queryCount_);
  if (laneSource()) {
    Counted ur(&urQueryCount_);
    std::shared_ptr<ShareIndex> share = shareIndexForQuestion();
    return share != nullptr ? (*share)->getUrIDByAdcode(static_cast<int32_t>(code.adcode)) : kAdcodeUnknownUrId;
  }
  if (!standardSource()) return kAdcodeUnknownUrId;
  ADCODE_REQUIRE_INIT("getUrIDByAdcode", kAdcodeUnknownUrId);
  // Outside the domestic countries the country code itself serves as the UR id, so country c
  // returns c without a lookup. getCities lists country codes for overseas tiles in the same way.
  if (!veld::isDomesticCountry(code.country)) return code.country;
  std::shared_ptr<Domestic> set = domestic();
  return set != nullptr ? set->lookup->getUrIDByAdcode(code.adcode) : kAdcodeUnknownUrId;
}

AdcodeStatus DataAdcodeAccessorImp::getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out) {
  Counted counted(&queryCount_);
  if (!standardSource()) return kAdcodeNoSource;
  ADCODE_REQUIRE_INIT("getAreaExtraInfo", kAdcodeNoData);
  if (veld::isDomesticCountry(code.country)) {
    std::shared_ptr<Domestic> set = domestic();
    return set != nullptr ? set->lookup->getAreaExtraInfo(code, out) : kAdcodeNoData;
  }
  if (!overseaAdcodeIsInit()) return kAdcodeNoData;
  std::shared_ptr<Overseas> far = overseas();
  return far != nullptr ? far->lookup->getAreaExtraInfo(code, out) : kAdcodeNoData;
}

AdcodeStatus DataAdcodeAccessorImp::getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out, AreaLevel level) {
  Counted counted(&queryCount_);
  if (!standardSource()) return kAdcodeNoSource;
  ADCODE_REQUIRE_INIT("getAreaExtraInfo", kAdcodeNoData);
  // A level outside province to county falls back to city instead of failing.
  if (level < veld::kAreaLevelProvince || level > veld::kAreaLevelCounty) level = veld::kAreaLevelCity;
  if (veld::isDomesticCountry(code.country)) {
    std::shared_ptr<Domestic> set = domestic();
    return set != nullptr ? set->lookup->getAreaExtraInfo(code, out, level) : kAdcodeNoData;
  }
  if (!overseaAdcodeIsInit()) return kAdcodeNoData;
  std::shared_ptr<Overseas> far = overseas();
  return far != nullptr ? far->lookup->getAreaExtraInfo(code, out, level) : kAdcodeNoData;
}

// Gives one list of ids per tile: country codes for an overseas tile, UR ids for others. The lane
// source goes straight to the UR ids. -1 stands for a source that cannot answer, 0 for a tile
// without codes.
int32_t DataAdcodeAccessorImp::getCities(int32_t tileId, std::vector<uint32_t>* out) {
  Counted counted(&queryCount_);
  out->clear();
  if (!standardSource() && !laneSource()) return -1;
  if (standardSource() && !adcodeIsInit()) {
    DBL_LOG(kDataLogInfo, kTagInit, "%s", "getCities NOT adcodeIsInit");
    return -1;
  }
  int32_t x = 0, y = 0, level = kTileKeyPresetLevel;
  qtk::geo::MortonDecode(static_cast<uint32_t>(tileId), x, y, level);
  if (standardSource() && overseaAdcodeIsInit()) {
    std::vector<AdminCode> codes;
    if (getAdcodesByTile(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(level), &codes) <
            1 ||
        codes.empty()) {
      return 0;
    }
    // The first code decides for the whole tile. When it is domestic, the collected codes are
    // dropped and the UR lookup below answers.
    if (!veld::isDomesticCountry(codes[0].country)) {
      for (const AdminCode& code : codes) {
        if (code.country == 0) continue;
        bool seen = false;
        // A linear search keeps the order of first appearance: countries 5, 7, 5 give 5, 7.
        // Entries with country 0 were skipped before.
        for (uint32_t c : *out) seen = seen || c == code.country;
        if (!seen) out->push_back(code.country);
      }
      return static_cast<int32_t>(out->size());
    }
  }
  return getURsByTile(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(level), out);
}

int32_t DataAdcodeAccessorImp::getCities(int32_t tileId, std::vector<AdminCode>* out) {
  out->clear();
  if (!standardSource()) return -1;
  if (!adcodeIsInit()) {
    DBL_LOG(kDataLogInfo, kTagAdcode, "%s", "getCities NOT adcodeIsInit");
    return -1;
  }
  int32_t x = 0, y = 0, level = kTileKeyPresetLevel;
  qtk::geo::MortonDecode(static_cast<uint32_t>(tileId), x, y, level);
  return getAdcodesByTile(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(level), out);
}

int32_t DataAdcodeAccessorImp::getTilesByUR(uint32_t urId, uint32_t level, std::vector<uint32_t>* out) {
  Counted counted(&queryCount_);
  out->clear();
  if (laneSource()) {
    Counted ur(&urQueryCount_);
    std::shared_ptr<ShareIndex> share = shareIndexForQuestion();
    return share != nullptr ? (*share)->getTilesByUR(urId, level, out) : -1;
  }
  if (!standardSource()) return -1;
  ADCODE_REQUIRE_INIT("getTilesByUR", -1);
  std::shared_ptr<Domestic> set = domestic();
  return set != nullptr ? set->lookup->getTilesByUR(urId, level, out) : -1;
}

// Versions come from the persistence and not from the lookup. On failure version keeps the value
// the caller put in.
AdcodeStatus DataAdcodeAccessorImp::getFormatVersion(uint32_t& version) {
  Counted counted(&queryCount_);
  ADCODE_REQUIRE_INIT("getFormatVersion", kAdcodeNoData);
  std::shared_ptr<Domestic> set = domestic();
  if (set == nullptr) return kAdcodeNoData;
  version = set->persistence->getFormatVersion();
  return kAdcodeOk;
}

AdcodeStatus DataAdcodeAccessorImp::getDataVersion(uint32_t& version) {
  Counted counted(&queryCount_);
  ADCODE_REQUIRE_INIT("getDataVersion", kAdcodeNoData);
  std::shared_ptr<Domestic> set = domestic();
  if (set == nullptr) return kAdcodeNoData;
  version = set->persistence->getDataVersion();
  return kAdcodeOk;
}

AdcodeStatus DataAdcodeAccessorImp::getOverseasFormatVersion(uint32_t& version) {
  // The call can itself start the overseas creation. With a file still waiting, a first call then
  // returns kAdcodeNoData and one made after the posted creation succeeds.
  std::shared_ptr<Overseas> far = overseaAdcodeIsInit() ? overseas() : nullptr;
  if (far == nullptr) {
    DBL_LOG(kDataLogInfo, kTagInit, "%s", "getOverseasFormatVersion NOT adcodeIsInit");
    return kAdcodeNoData;
  }
  version = far->persistence->getFormatVersion();
  return kAdcodeOk;
}

AdcodeStatus DataAdcodeAccessorImp::getOverseasDataVersion(uint32_t& version) {
  std::shared_ptr<Overseas> far = overseaAdcodeIsInit() ? overseas() : nullptr;
  if (far == nullptr) {
    DBL_LOG(kDataLogInfo, kTagInit, "%s", "getOverseasDataVersion NOT adcodeIsInit");
    return kAdcodeNoData;
  }
  version = far->persistence->getDataVersion();
  return kAdcodeOk;
}

// Collects the countries a tile touches. Tiles coarser than kRegionCodesLevel are split into their
// children at that level and the results merged.
int32_t DataAdcodeAccessorImp::getRegionCodes(int32_t tileId, std::vector<int32_t>* out) {
  if (!standardSource()) return -1;
  out->clear();
  if (!adcodeIsInit()) {
    DBL_LOG(kDataLogInfo, kTagAdcode, "%s", "getRegionCodes NOT adcodeIsInit");
    return -1;
  }
  int32_t x = 0, y = 0, z = 0;
  qtk::geo::MortonDecode(static_cast<uint32_t>(tileId), x, y, z);
  int32_t level = z;
  uint32_t span = 1;
  if (z < kRegionCodesLevel) {
    // Two levels above the target, shift is 2: tile x=3, y=5 becomes x=12, y=20 with span 4, so
    // the loops visit 12 to 15 by 20 to 23, 16 tiles. Each further level multiplies the work by
    // four. A tile at the target level or finer keeps its own level and span 1.
    const int32_t shift = kRegionCodesLevel - z;
    x <<= shift;
    y <<= shift;
    level = kRegionCodesLevel;
    span = 1u << shift;
  }
  // The set removes repeats across the children and leaves the output in ascending order.
  std::set<int32_t> countries;
  for (uint32_t i = 0; i < span; ++i) {
    for (uint32_t j = 0; j < span; ++j) {
      std::vector<AdminCode> codes;
      // The return value is not needed: a child without data leaves codes empty and adds nothing.
      getAdcodesByTile(static_cast<uint32_t>(x) + i, static_cast<uint32_t>(y) + j, static_cast<uint32_t>(level),
                       &codes);
      for (const AdminCode& code : codes) countries.insert(static_cast<int32_t>(code.country));
    }
  }
  out->assign(countries.begin(), countries.end());
  return static_cast<int32_t>(out->size());
}

int32_t DataAdcodeAccessorImp::getAdcodesByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<AdminCode>* out) {
  Counted counted(&queryCount_);
  out->clear();
  if (!standardSource()) return -1;
  ADCODE_REQUIRE_INIT("getTilesByUR", -1);
  std::shared_ptr<Domestic> set = domestic();
  int32_t n = set != nullptr ? set->lookup->getAdcodesByTile(x, y, level, out) : -1;
  // Overseas data is asked only when the domestic lookup found nothing or failed, and its result
  // then replaces n. When no overseas set is ready, the domestic 0 or -1 stands.
  if (n <= 0 && overseaAdcodeIsInit()) {
    std::shared_ptr<Overseas> far = overseas();
    if (far != nullptr) n = far->lookup->getAdcodesByTile(x, y, level, out);
  }
  return n;
}

int32_t DataAdcodeAccessorImp::getTilesByAdcode(int32_t country, uint32_t adcode, uint32_t level,
                                                std::vector<uint32_t>* out) {
  Counted counted(&queryCount_);
  out->clear();
  if (!standardSource()) return -1;
  ADCODE_REQUIRE_INIT("getTilesByUR", -1);
  if (veld::isDomesticCountry(static_cast<uint32_t>(country))) {
    std::shared_ptr<Domestic> set = domestic();
    if (set == nullptr) return -1;
    // Tiles are indexed by UR id, so the adcode is translated first.
    return set->lookup->getTilesByUR(set->lookup->getUrIDByAdcode(adcode), level, out);
  }
  // Missing overseas data gives 0 and an empty list here, while missing domestic data gives -1.
  if (!overseaAdcodeIsInit()) return 0;
  std::shared_ptr<Overseas> far = overseas();
  return far != nullptr ? far->lookup->getTilesByAdcode(adcode, level, out) : 0;
}

AdcodeStatus DataAdcodeAccessorImp::checkPointFeatures(const AdMapPoint& point, bool& inDomestic, bool& outside) {
  Counted counted(&queryCount_);
  const double lon = point.x / kMicroDegrees;
  const double lat = point.y / kMicroDegrees;
  // The box is tested before any data is opened, so a point beyond it is answered even without a
  // directory. Points exactly on an edge go on to the full test.
  if (lon < kDomesticWest || lon > kDomesticEast || lat < kDomesticSouth || lat > kDomesticNorth) {
    inDomestic = false;
    outside = true;
    return kAdcodeOk;
  }
  ADCODE_REQUIRE_INIT("checkPointFeatures", kAdcodeNoData);
  std::shared_ptr<Domestic> set = domestic();
  if (set == nullptr) return kAdcodeNoData;
  AdminCodeArray array;
  array.level = veld::kAreaLevelCity;
  const int32_t status = set->lookup->checkPointFeatures(point, array);
  // A lookup that fails counts as not domestic. Whenever kAdcodeOk is returned the two flags are
  // opposites; with kAdcodeNoData neither was written.
  inDomestic = status == 0 && array.count > 0;
  outside = !inDomestic;
  return kAdcodeOk;
}

uint32_t DataAdcodeAccessorImp::getRegionList(std::vector<AreaInfo>* out) {
  Counted counted(&queryCount_);
  out->clear();
  // Needs only the overseas set; the domestic data may be closed.
  std::shared_ptr<Overseas> far = overseaAdcodeIsInit() ? overseas() : nullptr;
  if (far == nullptr) {
    DBL_LOG(kDataLogInfo, kTagInit, "%s", "getRegionList NOT adcodeIsInit");
    return 0;
  }
  *out = far->lookup->getRegionList();
  return static_cast<uint32_t>(out->size());
}

// Builds the answer from three other questions and fills info as it goes. After kAdcodeNoProvince
// only urId and adcode are set; after kAdcodeNoArea the province is set too, but no name was
// written.
int32_t DataAdcodeAccessorImp::getCityInfoForAdcode(int32_t country, uint32_t adcode, CityInfo& info) {
  Counted counted(&queryCount_);
  if (!standardSource()) return kAdcodeNoData;
  ADCODE_REQUIRE_INIT("getCityInfoForAdcode", status_.load());
  const AdminCode code{static_cast<uint32_t>(country), 0, adcode};
  // The field is 16 bits wide, so only the low half of the id is kept: 0x12345 would be stored as
  // 0x2345.
  info.urId = static_cast<uint16_t>(getUrIDByAdcode(code) & 0xFFFF);
  info.adcode = adcode;
  AdminCode province;
  if (getUpLevelAdCode(code, veld::kAreaLevelProvince, province) != 0) return kAdcodeNoProvince;
  info.provinceAdcode = province.adcode;
  AreaInfo area;
  if (getAreaInfo(country, static_cast<int32_t>(adcode), area) != 0) return kAdcodeNoArea;
  copyName(area.name, info.name, sizeof(info.name));
  copyName(area.name3, info.name3, sizeof(info.name3));
  copyName(area.name2, info.name2, sizeof(info.name2));
  return kAdcodeOk;
}

AdcodeStatus DataAdcodeAccessorImp::getUpLevelAdCode(const AdminCode& code, AreaLevel level, AdminCode& out) {
  Counted counted(&queryCount_);
  if (!standardSource()) return kAdcodeNoSource;
  ADCODE_REQUIRE_INIT("getUpLevelAdCode", kAdcodeNoData);
  if (veld::isDomesticCountry(code.country)) {
    std::shared_ptr<Domestic> set = domestic();
    return set != nullptr ? set->lookup->getUpLevelAdCode(code, level, out) : kAdcodeNoData;
  }
  if (!overseaAdcodeIsInit()) return kAdcodeNoData;
  std::shared_ptr<Overseas> far = overseas();
  return far != nullptr ? far->lookup->getUpLevelAdCode(code, level, out) : kAdcodeNoData;
}

uint32_t DataAdcodeAccessorImp::getSubAreaList(const AdminCode& code, std::vector<AreaInfo>* out) {
  Counted counted(&queryCount_);
  out->clear();
  if (!standardSource()) return 0;
  ADCODE_REQUIRE_INIT("getSubAreaList", 0);
  // Only the domestic set is asked, by adcode; code.country plays no part.
  std::shared_ptr<Domestic> set = domestic();
  if (set != nullptr) *out = set->lookup->getSubAreaList(code.adcode);
  return static_cast<uint32_t>(out->size());
}

int32_t DataAdcodeAccessorImp::getSubAreaList(const AdminCode& code, std::vector<AreaInfo>* out, AreaLevel level) {
  Counted counted(&queryCount_);
  out->clear();
  if (!standardSource()) return 0;
  ADCODE_REQUIRE_INIT("getSubAreaList", 0);
  // The same fallback to city as in getAreaExtraInfo with a level.
  if (level < veld::kAreaLevelProvince || level > veld::kAreaLevelCounty) level = veld::kAreaLevelCity;
  std::shared_ptr<Domestic> set = domestic();
  if (set != nullptr) *out = set->lookup->getSubAreaList(code.adcode, level);
  return static_cast<int32_t>(out->size());
}

AdcodeStatus DataAdcodeAccessorImp::getAreaInfo(int32_t country, int32_t adcode, AreaInfo& out) {
  Counted counted(&queryCount_);
  if (!standardSource()) return kAdcodeNoSource;
  ADCODE_REQUIRE_INIT("getAreaInfo", kAdcodeNoData);
  if (veld::isDomesticCountry(static_cast<uint32_t>(country))) {
    std::shared_ptr<Domestic> set = domestic();
    return set != nullptr ? set->lookup->getAreaInfo(static_cast<uint32_t>(adcode), out) : kAdcodeNoData;
  }
  if (!overseaAdcodeIsInit()) return kAdcodeNoData;
  std::shared_ptr<Overseas> far = overseas();
  return far != nullptr ? far->lookup->getAreaInfo(country, adcode, out) : kAdcodeNoData;
}

// 0 means that no level could be found out: wrong source, data not open, or the set closed
// meanwhile. The domestic lookup alone answers.
AreaLevel DataAdcodeAccessorImp::getAreaLevelByAdCode(const AdminCode& code) {
  Counted counted(&queryCount_);
  if (!standardSource()) return 0;
  ADCODE_REQUIRE_INIT("getAreaLevelByAdCode", 0);
  std::shared_ptr<Domestic> set = domestic();
  return set != nullptr ? set->lookup->getAreaLevelByAdCode(code.adcode) : 0;
}

int32_t DataAdcodeAccessorImp::getURsByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out) {
  Counted counted(&queryCount_);
  out->clear();
  if (laneSource()) {
    Counted ur(&urQueryCount_);
    std::shared_ptr<ShareIndex> share = shareIndexForQuestion();
    if (share == nullptr) return -1;
    // The index fills signed ids, so they pass through a list of their own and are converted one
    // by one. The returned number is the index's own result.
    std::vector<int32_t> ids;
    const int32_t n = (*share)->getURsByTile(x, y, level, &ids);
    for (int32_t id : ids) out->push_back(static_cast<uint32_t>(id));
    return n;
  }
  if (!standardSource()) return -1;
  ADCODE_REQUIRE_INIT("getURsByTile", -1);
  std::shared_ptr<Domestic> set = domestic();
  return set != nullptr ? set->lookup->getURsByTile(x, y, level, out) : -1;
}

// Starts no download. It stores the address and leaves a mark, and the next getAdmincodes that the
// domestic data cannot answer sends the request.
void DataAdcodeAccessorImp::updateGlobalDB(const std::string& globalDBInfo, const std::string& resPath) {
  if (globalDBInfo.empty() || resPath.empty()) {
    DBL_LOG(kDataLogDebug, kTagGlobalUpdate, "param error globalDBInfo:%d,resPath:%d",
            static_cast<int32_t>(globalDBInfo.size()), static_cast<int32_t>(resPath.size()));
    return;
  }
  DBL_LOG(kDataLogDebug, kTagGlobalUpdate, "globalDBInfo:%s,resPath:%s", globalDBInfo.c_str(), resPath.c_str());
  {
    std::lock_guard<std::mutex> hold(slotLock_);
    overseasUrl_ = globalDBInfo;
  }
  // Set after the address, so a question that takes the mark also finds the new address.
  overseasDownloadPending_.store(true);
}

int32_t DataAdcodeAccessorImp::currentCode(int32_t* /*code*/) { return kUnknown; }

int32_t DataAdcodeAccessorImp::query(const AdcodeKey& key) {
  AreaInfo area;
  // A lookup can succeed with an entry marked not valid; both that and a failure give 0.
  if (getAreaInfo(key.country, key.value, area) != kAdcodeOk || area.valid == 0) return 0;
  return static_cast<int32_t>(area.adcode);
}

void DataAdcodeAccessorImp::codesAtPoint(int64_t x, int64_t y, std::vector<int32_t>* codes) {
  // The interface passes 64-bit values while the point holds 32 bits. A value such as 3000000000
  // would change when narrowed, so the call returns without adding a code.
  if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
  AdMapPoint point;
  point.x = static_cast<int32_t>(x);
  point.y = static_cast<int32_t>(y);
  AdminCodeArray array;
  if (getAdmincodes(point, array) != kAdcodeOk) return;
  // Codes are appended and the list is not cleared, so entries already in it stay.
  for (int32_t i = 0; i < array.count; ++i) codes->push_back(static_cast<int32_t>(array.entries[i].adcode));
}

// Puts a detail together from the area, its level and its chain of parents. Only a missing area
// fails the call; without the chain parentName keeps its earlier value and the result is still
// kAdcodeOk.
int32_t DataAdcodeAccessorImp::queryDetail(int32_t a, int32_t b, AdcodeDetail* detail) {
  AreaInfo area;
  if (getAreaInfo(a, b, area) != kAdcodeOk) return kUnknown;
  detail->name = adcode::utf8Of(area.name);
  detail->shortName = adcode::utf8Of(area.name2);
  AdminCode parent;
  const AdminCode code{static_cast<uint32_t>(a), 0, static_cast<uint32_t>(b)};
  detail->level = getAreaLevelByAdCode(code);
  AreaExtraInfo chain;
  if (getAreaExtraInfo(code, chain) == kAdcodeOk) {
    // An area below city level gets its city's name as parent; a city or a higher level gets the
    // province name.
    detail->parentName = adcode::utf8Of(detail->level > veld::kAreaLevelCity ? chain.cityName : chain.provinceName);
  }
  (void)parent;
  return kAdcodeOk;
}

#undef ADCODE_REQUIRE_INIT

}  // namespace data_engine
