/*
 * Reads lane-level, mapping and traffic tiles and owns the accessors that do it.
 * LndsDataManagerImpl settles the priority and passes lane and mapping reads to LndsDataAccessor,
 * whose batchRead goes through sdProvider_ to the map data manager; answers come back as raw blobs
 * or unpacked into tile arrays. The caller owns what it gets: raw blobs go back through
 * releaseLndsTileBlobs, arrays through releaseLndsTileBlobDatas. setDataProvider has to come first
 * for the provider's priorities, observers and store registration to take effect.
 */
#include "map_data/provider/lnds_data_manager.h"

#include <stdlib.h>

#include "map_data/base/data_log.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/paths/data_source_info.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/provider/tile_service.h"
#include "map_data/tile/tile_data.h"

namespace veld {
namespace lnds {

namespace {

constexpr const char* kTagLndsReads = "lnds";
constexpr const char* kTagModel = "data.model";
// The priority of the batch reads into LndsTileBlobData without a provider.
constexpr int32_t kLndsBlobDataDefaultPriority = 4;

// The element of one answer of the batch read.
LndsTileBlob blobOf(const LndsDataBlob& answer, uint32_t kind) {
  LndsTileBlob blob;
  blob.tileId = answer.tileId;
  blob.kind = kind;
  blob.timeStamp = answer.value;
  blob.version = answer.version;
  // The buffer is handed over, not copied: from here on the element owns it, and the answer's
  // mainBlob must not be freed.
  blob.buffer.data = answer.mainBlob.data;
  blob.buffer.size = static_cast<int32_t>(answer.mainBlob.size);
  blob.status = LndsStatusOfReadFlag(answer.readFlag);
  return blob;
}

// Frees both buffers of the answers from index `from` on. The fields are reset so that a second
// call finds null pointers, which free ignores.
void freeAnswers(std::vector<LndsDataBlob>& answers, size_t from) {
  for (size_t i = from; i < answers.size(); ++i) {
    free(answers[i].mainBlob.data);
    free(answers[i].extraBlob.data);
    answers[i].mainBlob = LndsBlobBytes();
    answers[i].extraBlob = LndsBlobBytes();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// LndsDataAccessor

void LndsDataAccessor::setDataProvider(IDataProvider* provider) {
  // Serves the debug switch and the blob holder. batchRead goes through sdProvider_, a separate
  // pointer that this call leaves alone.
  provider_.store(provider);
  blobHolder_.setDataProvider(provider);
}

void LndsDataAccessor::setServiceText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  serviceText_ = text;
}

std::string LndsDataAccessor::serviceText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return serviceText_;
}

bool LndsDataAccessor::debugMode() const {
  IDataProvider* provider = provider_.load();
  if (provider == nullptr || !provider->getDebugSwitch()) return false;
  DBL_LOG(data_engine::kDataLogInfo, kTagLndsReads, "%s", "debug mode");
  return true;
}

bool LndsDataAccessor::batchRead(uint32_t requestType, int32_t priority, const std::string& text,
                                 const std::vector<uint32_t>& tileIds, std::vector<LndsDataBlob>& answers) const {
  IDataProvider* peer = sdProvider_.load();
  if (peer == nullptr) return false;
  mapdata::MapDataManagerImpl* manager = peer->getMapDataDBManager();
  if (manager == nullptr) return false;
  LndsDataReadParam param;
  param.requestType = requestType;
  param.priority = priority;
  param.text = text;
  param.tileIds = tileIds;
  // The manager's verdict is returned as it is, so false can come together with answers. Callers
  // must free or pass on the buffers in both cases.
  const bool ok = manager->getLndsDataBlobs(param, answers);
  // Never more answers than ids: the surplus is let go.
  if (answers.size() > tileIds.size()) {
    // With 3 ids and 5 answers, the answers at index 3 and 4 are freed here. The tile getters size
    // their output by the ids and index it by answer, so a surplus would write past the end.
    freeAnswers(answers, tileIds.size());
    answers.resize(tileIds.size());
  }
  return ok;
}

void LndsDataAccessor::readOffline(uint32_t kind, const std::vector<uint32_t>& tileIds,
                                   std::vector<LndsTileBlob>* blobs, std::vector<LndsTileBlobData>* datas) const {
  // Used in debug mode in place of a read: each id gets an element with just its id and kind
  // filled in. Callers pass one of the two outputs and null for the other.
  for (uint32_t tileId : tileIds) {
    DBL_LOG(data_engine::kDataLogInfo, kTagLndsReads, "lnds offline data not exist in tile %u", tileId);
    if (blobs != nullptr) {
      LndsTileBlob blob;
      blob.tileId = tileId;
      blob.kind = kind;
      blobs->push_back(blob);
    }
    if (datas != nullptr) {
      LndsTileBlobData data;
      data.tileId = tileId;
      data.kind = kind;
      datas->push_back(data);
    }
  }
}

bool LndsDataAccessor::getLndsTile(const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlob>& out,
                                   int32_t priority) {
  if (debugMode()) {
    readOffline(kLndsKindLaneTile, tileIds, &out, nullptr);
    return true;
  }
  std::vector<LndsDataBlob> answers;
  if (sdProvider_.load() == nullptr) return false;
  const bool ok = batchRead(kLndsRequestLaneTiles, priority, std::string(), tileIds, answers);
  // One slot for each requested id: with 3 ids, 2 answers and `out` empty at first, the last slot
  // stays a default element. Slots are overwritten without freeing their buffers, so `out` should
  // come in empty.
  out.resize(tileIds.size());
  for (size_t k = 0; k < answers.size(); ++k) {
    // This form carries no extension blob.
    free(answers[k].extraBlob.data);
    out[k] = blobOf(answers[k], kLndsKindLaneTile);
  }
  // False does not mean that `out` holds no buffers: those that arrived are in it, and the caller
  // releases them either way.
  return ok;
}

bool LndsDataAccessor::getMappingTile(const std::string& /*sdVersion*/, const std::vector<uint32_t>& tileIds,
                                      std::vector<LndsTileBlob>& out, int32_t priority) {
  if (debugMode()) {
    // Here an empty id list fails in debug mode, whereas getLndsTile answers true.
    if (tileIds.empty()) return false;
    readOffline(kLndsKindMappingTile, tileIds, &out, nullptr);
    return true;
  }
  std::vector<LndsDataBlob> answers;
  if (sdProvider_.load() == nullptr) return false;
  const bool ok = batchRead(kLndsRequestMappingTiles, priority, std::string(), tileIds, answers);
  out.resize(tileIds.size());
  for (size_t k = 0; k < answers.size(); ++k) {
    free(answers[k].extraBlob.data);
    out[k] = blobOf(answers[k], kLndsKindMappingTile);
  }
  return ok;
}

int32_t LndsDataAccessor::readBlobData(uint32_t requestType, const std::vector<uint32_t>& tileIds,
                                       std::vector<LndsTileBlobData>& out, int32_t priority) {
  const bool lane = requestType == kLndsRequestLaneTiles;
  const uint32_t kind = lane ? kLndsKindLaneTile : kLndsKindMappingTile;
  std::vector<LndsDataBlob> answers;
  // Just the lane request carries the service text. A batch that failed may still have brought
  // buffers, hence the freeing before the return.
  if (!batchRead(requestType, priority, lane ? serviceText() : std::string(), tileIds, answers) || answers.empty()) {
    freeAnswers(answers, 0);
    return -1;
  }
  for (size_t i = 0; i < tileIds.size() && i < answers.size(); ++i) {
    LndsDataBlob& answer = answers[i];
    LndsTileBlobData element;
    // The id comes from the request, not from the answer, so the answers have to be in request
    // order.
    element.tileId = tileIds[i];
    element.kind = kind;
    element.version = answer.version;
    element.value = answer.value;
    // Flag 0 is the case in which the bytes are unpacked; any other flag is turned into a status
    // and the bytes are left alone.
    if (answer.readFlag != 0) {
      element.status = LndsStatusOfReadFlag(answer.readFlag);
    } else {
      TileDataBuffer main;
      main.data = answer.mainBlob.data;
      main.size = static_cast<int32_t>(answer.mainBlob.size);
      // unpackCopy works on a copy of the version and a local stamp, so a change it makes to them
      // does not reach the element, which keeps the answer's version.
      std::string version = element.version;
      uint32_t stamp = 0;
      TileDataSet* array = nullptr;
      if (blobHolder_.unpackCopy(main, version, stamp, array) != kLndsBlobOk || array == nullptr) {
        DBL_LOG(data_engine::kDataLogWarning, kTagLndsReads,
                lane ? "lnds blob packed failed:tile %u" : "lnds mapping blob packed failed:tile %u", tileIds[i]);
        element.status = kLndsStatusNotRead;
      } else {
        element.status = kLndsStatusPresent;
        element.tileData = array;
      }
      // The extension is tried even when the main blob failed to unpack, and its own failure
      // leaves the element's status as it was.
      if (lane && answer.extraBlob.size >= 1) {
        TileDataBuffer extra;
        extra.data = answer.extraBlob.data;
        extra.size = static_cast<int32_t>(answer.extraBlob.size);
        std::string extraVersion;
        TileDataSet* extraArray = nullptr;
        if (blobHolder_.unpackCopy(extra, extraVersion, stamp, extraArray) != kLndsBlobOk) {
          DBL_LOG(data_engine::kDataLogInfo, kTagLndsReads, "lnds extra blob packed failed:tile %u", tileIds[i]);
        } else {
          element.extraTileData = extraArray;
        }
      }
    }
    out.push_back(std::move(element));
  }
  // The arrays hold copies: the answers' bytes go.
  freeAnswers(answers, 0);
  // Success of the batch, not of each tile: one that could not be unpacked shows in its element's
  // status.
  return 0;
}

int32_t LndsDataAccessor::getLndsTileBlobData(const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlobData>& out,
                                              int32_t priority) {
  // Tested ahead of debug mode, so an empty list gives -1 there too.
  if (tileIds.empty()) return -1;
  if (debugMode()) {
    readOffline(kLndsKindLaneTile, tileIds, nullptr, &out);
    return 0;
  }
  return readBlobData(kLndsRequestLaneTiles, tileIds, out, priority);
}

int32_t LndsDataAccessor::getMappingTileBlobData(const std::string& sdVersion, const std::vector<uint32_t>& tileIds,
                                                 std::vector<LndsTileBlobData>& out, int32_t priority) {
  if (tileIds.empty()) {
    DBL_LOG(data_engine::kDataLogInfo, kTagLndsReads, "tileIDs size=%zu, sdVersion=%zu", tileIds.size(),
            sdVersion.size());
    return -1;
  }
  if (debugMode()) {
    // There is no offline mapping data to read yet, at any priority.
    readOffline(kLndsKindMappingTile, tileIds, nullptr, &out);
    return 0;
  }
  return readBlobData(kLndsRequestMappingTiles, tileIds, out, priority);
}

// ---------------------------------------------------------------------------
// LndsDataManagerImpl

LndsDataManagerImpl::LndsDataManagerImpl() : dataAccessor_(std::make_unique<LndsDataAccessor>()) {
  // Takes a bare pointer to dataAccessor_, which is why that one is built first and why the
  // destructor resets this one before it.
  mappingAccessor_ = std::make_unique<LndsMappingAccessor>(dataAccessor_.get());
  tmcAccessor_ = std::make_unique<LndsTmcAccessor>();
  bmdIdAccessor_ = std::make_unique<LndsBmdIdAccessor>();
}

LndsDataManagerImpl::~LndsDataManagerImpl() {
  provider_.store(nullptr);
  mappingAccessor_.reset();
  dataAccessor_.reset();
  bmdIdAccessor_.reset();
  tmcAccessor_.reset();
}

void LndsDataManagerImpl::setDataProvider(IDataProvider* provider) {
  // Null is ignored and does not detach: the provider set earlier stays in place.
  if (provider == nullptr) return;
  provider_.store(provider);
  dataAccessor_->setDataProvider(provider);
  mappingAccessor_->setDataProvider(provider);
  bmdIdAccessor_->init(provider);
  tmcAccessor_->setDataProvider(provider);
  registerStores(provider);
}

void LndsDataManagerImpl::registerStores(IDataProvider* provider) {
  DataOnlineManagerImp* registry = provider->getDataOnlineManager();
  if (registry == nullptr) return;
  for (const LndsStoreRow& row : kLndsStores) {
    // Id 0 marks a name that is not registered yet. Skipping the known ones lets setDataProvider
    // run again without registering a store twice.
    if (registry->getDataSourceId(row.name) != 0) continue;
    DataSourceInfo* info = provider->createDataSourceInfo();
    if (info == nullptr) continue;
    info->setName(row.name);
    info->setFlag(0);
    info->setLocation("", row.fileName);
    info->setTable(row.dataType, kLndsStoreTable, kLndsStoreKeyColumn, kLndsStoreBlobColumn);
    int32_t sourceId = 0;
    const bool ok = registry->registerDataSource(info, &sourceId);
    DBL_LOG(data_engine::kDataLogInfo, "", "LndsDataManager register %s: ret-%d sourceId-%d", row.name, ok ? 1 : 0,
            sourceId);
    // Given back whether or not the registration worked, since the info was created for this round
    // only.
    provider->releaseDataSourceInfo(info);
  }
}

void LndsDataManagerImpl::addObserver(ILndsDBObserver* observer) {
  IDataProvider* provider = provider_.load();
  // Passed straight on and not kept here, so an observer added before setDataProvider is dropped
  // without notice and has to be added again.
  if (provider != nullptr) provider->addLndsDBObserver(observer);
}

void LndsDataManagerImpl::removeObserver(ILndsDBObserver* observer) {
  IDataProvider* provider = provider_.load();
  if (provider != nullptr) provider->removeLndsDBObserver(observer);
}

int32_t LndsDataManagerImpl::priorityOf(int32_t priority) const {
  // 0 asks for the provider's lane-level priority: 5 stays 5, while 0 becomes
  // getLndsDataPriority(). Without a provider, 0 is passed on.
  if (priority != 0) return priority;
  IDataProvider* provider = provider_.load();
  return provider != nullptr ? provider->getLndsDataPriority() : 0;
}

bool LndsDataManagerImpl::getLndsTile(const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlob>& blobs,
                                      int32_t priority) {
  return dataAccessor_->getLndsTile(tileIds, blobs, priorityOf(priority));
}

bool LndsDataManagerImpl::getMappingTile(const std::string& sdVersion, const std::vector<uint32_t>& tileIds,
                                         std::vector<LndsTileBlob>& blobs, int32_t priority) {
  return dataAccessor_->getMappingTile(sdVersion, tileIds, blobs, priorityOf(priority));
}

bool LndsDataManagerImpl::getTmcTile(const std::vector<uint32_t>& tileIds, std::vector<LndsTileBlob>& blobs) {
  // Stays empty without a provider or an online service; the tile read goes ahead all the same.
  std::vector<bool> inRequesting;
  IDataProvider* provider = provider_.load();
  if (provider != nullptr) {
    // Raised before the service is fetched and lowered after its last use. No early return may
    // come in between, or the count would not fall back to 0.
    inUse_.fetch_add(1, std::memory_order_seq_cst);
    if (LndsTileServiceImpl* service = LndsOnlineServiceOf(provider)) {
      service->checkTilesInRequesting(tileIds, kLndsInRequestingTrafficType, inRequesting);
    }
    inUse_.fetch_sub(1, std::memory_order_seq_cst);
  }
  return tmcAccessor_->getTmcTile(tileIds, inRequesting, blobs) == 0;
}

uint32_t LndsDataManagerImpl::getGlobalTmcVersion() {
  IDataProvider* provider = provider_.load();
  if (provider == nullptr) return 0;
  // Counted while the service is in use: the provider clears its pointer to
  // the service and then waits for this count to fall to 0.
  inUse_.fetch_add(1, std::memory_order_seq_cst);
  // Must stay after the increment: fetched earlier, the service could be let go while the count
  // still read 0. Without a service the version is 0.
  LndsTileServiceImpl* service = LndsOnlineServiceOf(provider);
  const uint32_t version = service != nullptr ? service->getTmcDataVersion() : 0u;
  inUse_.fetch_sub(1, std::memory_order_seq_cst);
  return version;
}

bool LndsDataManagerImpl::getAvoidIdLists(int32_t regionId, std::map<uint32_t, TileAvoidIdList>& avoidMap) {
  return bmdIdAccessor_ != nullptr && bmdIdAccessor_->query(regionId, avoidMap);
}

void LndsDataManagerImpl::releaseLndsTileBlobs(std::vector<LndsTileBlob>& blobs) {
  for (LndsTileBlob& blob : blobs) {
    free(blob.buffer.data);
    blob.buffer.data = nullptr;
  }
  blobs.clear();
}

bool LndsDataManagerImpl::getLndsTileBlobData(const std::vector<uint32_t>& tileIds,
                                              std::vector<LndsTileBlobData>& datas) {
  IDataProvider* provider = provider_.load();
  // This read takes no priority from its caller. Without a provider it uses 4, where priorityOf
  // would give 0.
  const int32_t priority = provider != nullptr ? provider->getLndsDataPriority() : kLndsBlobDataDefaultPriority;
  return dataAccessor_->getLndsTileBlobData(tileIds, datas, priority) == 0;
}

bool LndsDataManagerImpl::getMappingTileBlobData(const std::string& sdVersion, const std::vector<uint32_t>& tileIds,
                                                 std::vector<LndsTileBlobData>& datas) {
  IDataProvider* provider = provider_.load();
  const int32_t priority = provider != nullptr ? provider->getLndsDataPriority() : kLndsBlobDataDefaultPriority;
  return dataAccessor_->getMappingTileBlobData(sdVersion, tileIds, datas, priority) == 0;
}

void LndsDataManagerImpl::releaseLndsTileBlobDatas(std::vector<LndsTileBlobData>& datas) {
  IDataProvider* provider = provider_.load();
  for (LndsTileBlobData& data : datas) {
    if (provider != nullptr) {
      // Arrays go back through the provider, not through free. Release them while the provider is
      // set, as without one the pointers are just dropped.
      if (data.tileData != nullptr) provider->releaseLndsTile(data.tileData);
      // The extension arrays go too: nothing else would release them.
      if (data.extraTileData != nullptr) provider->releaseLndsTile(data.extraTileData);
    }
    data.tileData = nullptr;
    data.extraTileData = nullptr;
  }
  datas.clear();
}

bool LndsDataManagerImpl::parserMappingTile(const LndsTileBlob& blob, SD2LNDSLinkMapping& mapping) {
  return mappingAccessor_->parserMappingTile(blob, mapping) == 0;
}

void LndsDataManagerImpl::setServiceText(const std::string& text) {
  // An empty text is ignored, so a text once set can be replaced but not cleared.
  if (text.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    serviceText_ = text;
  }
  // Two copies are kept: this manager's answers getServiceText, the accessor's goes out with the
  // lane requests of readBlobData. The accessor locks its own mutex, and this one is released
  // first, so the two are not held together.
  dataAccessor_->setServiceText(text);
}

std::string LndsDataManagerImpl::getServiceText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return serviceText_;
}

void LndsDataManagerImpl::recycleRenderOnlineCache(int32_t /*dataType*/, const std::string& /*text*/) {
  DBL_LOG(data_engine::kDataLogInfo, kTagModel, "%s", "trigger");
  data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler();
  // Both arguments are ignored, so the recycling is not narrowed to a data type.
  if (profiler != nullptr) profiler->forceRecycleCache();
}

}  // namespace lnds
}  // namespace veld
