/*
 * Turns a downloaded package into a versioned resource store. expandBundleAndUnzip compares the
 * message's version with the listed one, loads the file and hands it to writeBundleDB, which
 * checks names, package information and digests before it writes the first entry. Resources go in
 * one record each, followed by a list of their keys and versions, and the bundle version is
 * entered in the list store last. The key list lets the next package tell which resources changed.
 * Settings and state fields are copied under lock_, and the long work runs on those copies with
 * the lock released.
 */
#include "style/cloud/cloud_res_bundle.h"

#include <msgpack.h>
#include <stdlib.h>
#include <string.h>

#include <map>

#include "map_data/loader/runtime_cache_loader.h"
#include "qtk/checksum.h"
#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_bundle_zip.h"
#include "style/cloud/cloud_global_utils.h"
#include "style/cloud/cloud_res_messages.h"
#include "style/framework/zv_style_log.h"

namespace style_cloud {

namespace {

// Lowest byte first: 0x0102 in four bytes is 02 01 00 00. `bytes` must not exceed 8, the width of
// the value.
void AppendLe(std::vector<uint8_t>& out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Each byte is widened before its shift; left as a promoted int, a top byte of 0x80 or more would
// be shifted into the sign bit.
uint32_t ReadLe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Matches the part anywhere in the name, directories included, not only at its start.
bool BundleNameHas(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A field of the bundle read or written under its lock.
template <class T>
T LockedRead(qtk::Mutex& lock, const T& field) {
  // The return value is copied before the guard is destroyed, so the copy is made under the lock.
  // `field` must be passed as the member itself, since a copy made by the caller would be read
  // unlocked.
  qtk::AutoLock guard(lock);
  return field;
}

template <class T>
void LockedWrite(qtk::Mutex& lock, T& field, const T& value) {
  qtk::AutoLock guard(lock);
  field = value;
}

}  // namespace

CZvCloudResBundle::CZvCloudResBundle(CloudResRequestTracker* tracker, MapCloudResType resType,
                                     const CloudBundleSettings& config, uint32_t limited, uint32_t isDynamic)
    : resType_(resType), config_(config), limited_(limited), requestTracker_(tracker), isDynamic_(isDynamic) {}

CZvCloudResBundle::~CZvCloudResBundle() {
  // The requester's downloads go first: its response threads may still reach
  // the list.
  clearOnDemandInfo();
}

// The shared pointer keeps the requester alive for the caller even when setOnDemandRequester
// replaces it meanwhile.
std::shared_ptr<CloudResOnDemandRequester> CZvCloudResBundle::onDemandRequester() const {
  return LockedRead(lock_, onDemandRequester_);
}

void CZvCloudResBundle::setOnDemandRequester(std::unique_ptr<CloudResOnDemandRequester> requester) {
  std::shared_ptr<CloudResOnDemandRequester> previous;
  {
    qtk::AutoLock guard(lock_);
    previous = std::move(onDemandRequester_);
    onDemandRequester_ = std::move(requester);
  }
  // The previous requester, when this was its last holder, goes outside the
  // lock: its destructor waits for responses in progress.
}

// Each of these accessors locks for a single read or write. A get followed by a set is therefore
// not atomic; a change that depends on the old value has to hold lock_ throughout, as
// expandBundleAndUnzip does for its counter.
CloudBundleSettings CZvCloudResBundle::config() const { return LockedRead(lock_, config_); }

void CZvCloudResBundle::setConfig(const CloudBundleSettings& config) { LockedWrite(lock_, config_, config); }

std::string CZvCloudResBundle::dbName() const { return LockedRead(lock_, dbName_); }

void CZvCloudResBundle::setDbName(const std::string& name) { LockedWrite(lock_, dbName_, name); }

MapCloudResBundleDLState CZvCloudResBundle::dlState() const { return LockedRead(lock_, dlState_); }

void CZvCloudResBundle::setDlState(MapCloudResBundleDLState state) { LockedWrite(lock_, dlState_, state); }

uint32_t CZvCloudResBundle::status() const { return LockedRead(lock_, status_); }

void CZvCloudResBundle::setStatus(uint32_t status) { LockedWrite(lock_, status_, status); }

uint32_t CZvCloudResBundle::requestCount() const { return LockedRead(lock_, requestCount_); }

void CZvCloudResBundle::setRequestCount(uint32_t count) { LockedWrite(lock_, requestCount_, count); }

uint32_t CZvCloudResBundle::expandCount() const { return LockedRead(lock_, config_.expandCount); }

bool CZvCloudResBundle::noRequest() const {
  qtk::AutoLock guard(lock_);
  return config_.noRequest != 0;
}

// A prefix "icons" and version "3" give "icons3" plus the store suffix. The version is not checked
// here; writeBundleDB does that before it asks for the name.
std::string CZvCloudResBundle::storeNameOf(const std::string& version) const {
  qtk::AutoLock guard(lock_);
  return config_.dbPrefix + version + kBundleStoreSuffix;
}

// False means that nothing new was stored, and `state` tells why: current when the listed version
// already matches, failed otherwise.
bool CZvCloudResBundle::expandBundleAndUnzip(const ICloudResView*, const MapCloudResMessage& message,
                                             const std::string& listStoreName, MapCloudResBundleDLState& state,
                                             std::vector<std::string>& changedNames) {
  CloudBundleSettings config;
  {
    // The counter goes up and the settings are copied under one lock, so the copy includes this
    // attempt. Attempts that are skipped or fail later are counted too.
    qtk::AutoLock guard(lock_);
    ++config_.expandCount;
    config = config_;
  }
  std::map<std::string, std::string> listed;
  CZvCloudGlobalUtils::readKeyValueList(config.themeID, listStoreName, config.resType, listed);
  // A matching version is enough only when switchCount or loaded is set. With both at 0 the
  // package is expanded again, even though the list already names its version.
  auto listedVersion = listed.find("version");
  if (listedVersion != listed.end() && listedVersion->second == message.version &&
      (config.switchCount != 0 || config.loaded != 0)) {
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] no bundle config or version no change, bundleName = %s",
               static_cast<void*>(this), config.bundleName.c_str());
    state = kBundleDLStateCurrent;
    return false;
  }
  uint8_t* bytes = nullptr;
  // The directory is empty because message.path is already the whole path.
  const size_t size = CZvCloudGlobalUtils::readWholeFile("", message.path.c_str(), &bytes);
  // writeBundleDB takes the size as int32_t, so a larger one must be turned away before the cast.
  if (bytes == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
    free(bytes);
    STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] open or read zip file failure!!!! %s, bundleName = %s",
               static_cast<void*>(this), message.path.c_str(), config.bundleName.c_str());
    state = kBundleDLStateFailed;
    return false;
  }
  // The archive is read in place from `bytes`, so the buffer is freed only after this call has
  // returned.
  const bool result = writeBundleDB(reinterpret_cast<const int8_t*>(bytes), static_cast<int32_t>(size), message.version,
                                    listStoreName, changedNames);
  free(bytes);
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] write zip cloud file[%d], bundleName = %s", static_cast<void*>(this),
             result ? 1 : 0, config.bundleName.c_str());
  state = result ? kBundleDLStateCurrent : kBundleDLStateFailed;
  return result;
}

// The steps run from checks to writes: until VerifyBundleEntries has passed, a return leaves the
// database untouched. `changedNames` is filled while entries are written, so it may hold names
// even when the result is false.
bool CZvCloudResBundle::writeBundleDB(const int8_t* bytes, int32_t size, const std::string& version,
                                      const std::string& listStoreName, std::vector<std::string>& changedNames) {
  if (bytes == nullptr || size <= 0) return false;
  const CloudBundleSettings config = this->config();
  // The version and the theme id name files: nothing but plain name characters.
  if (!CZvCloudGlobalUtils::isSafeNamePart(version) || !CZvCloudGlobalUtils::isSafeNamePart(config.themeID) ||
      !CZvCloudGlobalUtils::isSafeNamePart(listStoreName)) {
    STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] unsafe version or theme id, bundleName = %s",
               static_cast<void*>(this), config.bundleName.c_str());
    return false;
  }
  CloudBundleZip zip;
  int openError = 0;
  if (!zip.open(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(size), &openError)) {
    STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] unzip exception %p, errCode=%d", static_cast<void*>(this),
               static_cast<const void*>(bytes), openError);
    return false;
  }
  std::vector<std::string> names;
  // A damaged or oversized directory leaves infoPass false and ends in the same refusal as
  // unsuitable package information.
  bool infoPass = zip.listEntries(names);
  if (infoPass) {
    // Reset so that a package without an information entry is refused. The first name with the
    // marker decides alone, since the loop breaks after it whatever the outcome.
    infoPass = false;
    for (const std::string& name : names) {
      if (!BundleNameHas(name, kAssetsInfoMarker)) continue;
      std::vector<uint8_t> info;
      // The order matters: readCurrent reads the entry that locate made current, and the match is
      // tried only on bytes that were read whole.
      infoPass = zip.locate(name) && zip.readCurrent(BundleEntryCap(name), info) == BundleEntryRead::kOk &&
                 !info.empty() && checkMatchByPackVersionFromBuffer(info.data(), static_cast<int32_t>(info.size()));
      break;
    }
  }
  if (!infoPass) {
    STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] byPackVersionPass fail.", static_cast<void*>(this));
    return false;
  }
  std::string failedEntry;
  // This inflates the entries once just for checking, and the loop below inflates them again for
  // storing. Merging the two would let a bad last entry show up after earlier ones had been
  // written.
  if (!VerifyBundleEntries(zip, &failedEntry)) {
    STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] md5 check fail, entry: %s, bundleName: %s", static_cast<void*>(this),
               failedEntry.c_str(), config.bundleName.c_str());
    return false;
  }

  // The old keys come from the store now in use. When there is none, or its list cannot be read,
  // the map stays empty and each entry that gets stored counts as changed. This method does not
  // change dbName().
  std::unordered_map<uint64_t, uint64_t> oldKeys;
  const std::string current = dbName();
  if (!current.empty()) readResKeyListFromDB(oldKeys, current);
  std::unordered_map<uint64_t, uint64_t> newKeys;
  const std::string newDb = storeNameOf(version);

  bool result = false;
  bool failed = false;
  // These two flags, the index and the entry name live outside the loop so that the failure log
  // can tell which step broke and where.
  bool located = true;
  bool written = true;
  size_t index = 0;
  std::string entryName;
  std::vector<uint8_t> entry;
  for (index = 0; index < names.size(); ++index) {
    entryName = names[index];
    if (entryName.empty() || BundleNameHas(entryName, kMacMetadataMarker)) continue;
    located = zip.locate(entryName) && zip.readCurrent(BundleEntryCap(entryName), entry) == BundleEntryRead::kOk;
    if (!located) {
      failed = true;
      break;
    }
    written = writeResFileToDB(reinterpret_cast<const int8_t*>(entryName.c_str()), entry.data(),
                               static_cast<int32_t>(entry.size()), newDb, oldKeys, newKeys, changedNames);
    if (!written) {
      failed = true;
      break;
    }
    // Set by each entry that went through, including those writeResFileToDB passes over. It stays
    // false when the loop skips all the names, and such a package counts as failed.
    result = true;
  }
  if (failed) {
    STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] save failure, result: [%d,%d][%s][%zu,%zu], db: %s, bundleName: %s",
               static_cast<void*>(this), located ? 1 : 0, written ? 1 : 0, entryName.c_str(), index, names.size(),
               newDb.c_str(), config.bundleName.c_str());
    result = false;
  }
  zip.close();
  // The key list goes in before the version is listed, because readers reach a store through the
  // listed version. An interruption between the two steps leaves the list record as it was.
  if (result) {
    writeResKeyListToDB(newKeys, newDb);
    writeInfoDataToDB(version, listStoreName);
  } else {
    // Entries written before the failure are removed with the store, so no partial store is kept
    // under this version.
    deleteResFromDB(newDb);
  }
  return result;
}

bool CZvCloudResBundle::writeResFileToDB(const int8_t* name, const uint8_t* bytes, int32_t length,
                                         const std::string& storeName,
                                         const std::unordered_map<uint64_t, uint64_t>& oldKeys,
                                         std::unordered_map<uint64_t, uint64_t>& newKeys,
                                         std::vector<std::string>& changedNames) {
  if (name == nullptr || bytes == nullptr || length < 1) return false;
  const std::string entryName(reinterpret_cast<const char*>(name));
  // The digest list only serves the check and is not stored, but it must not count as a failure.
  if (entryName == kMd5ListName) return true;
  // The key leaves the version out, so releases of one resource meet under one key:
  // "icons/day_12345678.data" and "icons/day_12345679.data" both hash "icons_day". A number of
  // fewer than 8 digits is read as a version below but stays part of the key.
  const uint64_t key = CZvCloudGlobalUtils::resourceKeyOfName(entryName, true, true);
  if (key == 0) {
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] cal hash key failure %s", static_cast<void*>(this),
               entryName.c_str());
    return false;
  }
  const uint64_t version = CZvCloudGlobalUtils::versionFromFileName(entryName);
  // An entry without a version in its name is passed over: it is not stored, yet the package goes
  // on.
  if (version == 0) return true;
  // A resource is reported when its key is new or its version differs in either direction, a lower
  // number included. Resources that were in the old store but are not in this package are not
  // reported.
  auto old = oldKeys.find(key);
  if (old == oldKeys.end() || old->second != version) {
    changedNames.push_back(entryName);
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] write diffResKeyList name: %s, dbName: %s", static_cast<void*>(this),
               entryName.c_str(), storeName.c_str());
  }
  // Entered before the write is known to succeed; that does no harm, as a failed write makes
  // writeBundleDB drop the whole list.
  newKeys[key] = version;
  std::vector<uint8_t> record;
  // Record layout: the version in kResVersionLength little-endian bytes, then the entry's bytes
  // unchanged. A reader has to skip that prefix to reach the resource.
  record.reserve(kResVersionLength + static_cast<size_t>(length));
  AppendLe(record, version, kResVersionLength);
  record.insert(record.end(), bytes, bytes + length);
  const bool added = writeRecord(storeName, key, record);
  STYLE_LOGE(kCloudLogTag,
             "[this=%p][cloudres] write cloud res : %s, hashKey: %lluto db: %s, bundleName: %s, addBlob: %d",
             static_cast<void*>(this), entryName.c_str(), static_cast<unsigned long long>(key), storeName.c_str(),
             config().bundleName.c_str(), added ? 1 : 0);
  return added;
}

bool CZvCloudResBundle::writeRecord(const std::string& storeName, uint64_t key, const std::vector<uint8_t>& bytes) {
  fsdata::IRuntimeCacheLoader* loader = CZvCloudGlobalUtils::getRuntimeCacheLoader();
  // TileDataBuffer holds its size as a signed 32-bit number, so the limit is tested on the whole
  // record, version prefix included.
  if (loader == nullptr || bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  veld::TileDataBuffer in;
  // `in` only borrows the vector's memory. The vector remains the owner, so in.data must not be
  // freed here, unlike the buffers that the loader's get call fills.
  in.data = const_cast<uint8_t*>(bytes.data());
  in.size = static_cast<int32_t>(bytes.size());
  in.dataType = kCloudStoreDataType;
  return loader->addBlobDataWithSubDirectory(kCloudStoreDataType, config().themeID, storeName, key, in);
}

// Adds to `keys` only after the size, tag and CRC tests have passed; otherwise the map stays as
// the caller gave it and the reason is only logged.
void CZvCloudResBundle::readResKeyListFromDB(std::unordered_map<uint64_t, uint64_t>& keys,
                                             const std::string& storeName) {
  fsdata::IRuntimeCacheLoader* loader = CZvCloudGlobalUtils::getRuntimeCacheLoader();
  veld::TileDataBuffer record;
  if (loader == nullptr ||
      !loader->getBlobDataWithSubDirectory(kCloudStoreDataType, config().themeID, storeName, kResKeyListRecordKey,
                                           record) ||
      record.data == nullptr || record.size <= static_cast<int32_t>(kResKeyListMinBytes)) {
    free(record.data);
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] read reskeyList from db not success, dbName = %s",
               static_cast<void*>(this), storeName.c_str());
    return;
  }
  const uint8_t* data = record.data;
  const size_t size = static_cast<size_t>(record.size);
  // The size is tested before the tag is looked up at the end, so neither that offset nor
  // packedSize below can wrap around zero.
  const bool tagged = size >= kResKeyListCrcLength + kResKeyListTagLength &&
                      memcmp(data + size - kResKeyListTagLength, kResKeyListTag, kResKeyListTagLength) == 0;
  // The CRC covers everything after its own field, the tag included, which is the range
  // writeResKeyListToDB computes it over.
  if (!tagged ||
      ReadLe32(data) != qtk::Crc32(data + kResKeyListCrcLength, static_cast<uint32_t>(size - kResKeyListCrcLength))) {
    free(record.data);
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] read reskeyList from db data crc error dbName = %s",
               static_cast<void*>(this), storeName.c_str());
    return;
  }
  const char* packed = reinterpret_cast<const char*>(data + kResKeyListCrcLength);
  const size_t packedSize = size - kResKeyListCrcLength - kResKeyListTagLength;
  msgpack_unpacked unpacked;
  msgpack_unpacked_init(&unpacked);
  size_t offset = 0;
  // The unpacked objects belong to `unpacked`, so the numbers are copied into `keys` before it is
  // destroyed.
  if (msgpack_unpack_next(&unpacked, packed, packedSize, &offset) == MSGPACK_UNPACK_SUCCESS &&
      unpacked.data.type == MSGPACK_OBJECT_MAP) {
    const msgpack_object_map& map = unpacked.data.via.map;
    for (uint32_t i = 0; i < map.size; ++i) {
      const msgpack_object& k = map.ptr[i].key;
      const msgpack_object& v = map.ptr[i].val;
      // A key or value that is no unsigned integer is read as 0. Versions in stored lists are
      // never 0, so such a value makes its resource count as changed.
      const uint64_t key = k.type == MSGPACK_OBJECT_POSITIVE_INTEGER ? k.via.u64 : 0;
      const uint64_t value = v.type == MSGPACK_OBJECT_POSITIVE_INTEGER ? v.via.u64 : 0;
      keys[key] = value;
    }
  }
  msgpack_unpacked_destroy(&unpacked);
  free(record.data);
}

void CZvCloudResBundle::writeResKeyListToDB(const std::unordered_map<uint64_t, uint64_t>& keys,
                                            const std::string& storeName) {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  msgpack_packer packer;
  msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
  // The map header announces the number of pairs, so exactly that many keys and values must
  // follow. An empty map still packs to one byte. The pairs follow the hash map's order, which the
  // reader does not depend on.
  msgpack_pack_map(&packer, keys.size());
  for (const auto& pair : keys) {
    msgpack_pack_uint64(&packer, pair.first);
    msgpack_pack_uint64(&packer, pair.second);
  }
  // CRC room, the packed map, the tag: sized once, then filled.
  std::vector<uint8_t> record(kResKeyListCrcLength + buffer.size + kResKeyListTagLength, 0);
  if (buffer.size > 0) memcpy(record.data() + kResKeyListCrcLength, buffer.data, buffer.size);
  memcpy(record.data() + kResKeyListCrcLength + buffer.size, kResKeyListTag, kResKeyListTagLength);
  msgpack_sbuffer_destroy(&buffer);
  // Computed only now, with the map and the tag in place, since both are covered.
  const uint32_t crc =
      qtk::Crc32(record.data() + kResKeyListCrcLength, static_cast<uint32_t>(record.size() - kResKeyListCrcLength));
  // Lowest byte first, as ReadLe32 reads it back.
  for (size_t i = 0; i < kResKeyListCrcLength; ++i) record[i] = static_cast<uint8_t>(crc >> (8 * i));
  // The list lies in the same store as the resources, under a key reserved for it.
  const bool added = writeRecord(storeName, kResKeyListRecordKey, record);
  STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] writeResKeyListToDB[%d], dbName = %s", static_cast<void*>(this),
             added ? 1 : 0, storeName.c_str());
}

bool CZvCloudResBundle::checkMatchByPackVersionFromBuffer(const uint8_t* bytes, int32_t length) {
  const std::string byPack = CZvCloudGlobalUtils::getByPackVersion();
  // Until setByPackVersion has been called with a value, every package is refused, whatever its
  // type.
  if (byPack.empty()) {
    STYLE_LOGI(kCloudLogTag, "[this=%p]byPackVersion not ready yet.", static_cast<void*>(this));
    return false;
  }
  MapCloudResPackageType type = 0;
  std::string version;
  const bool parsed =
      length > 0 && CZvCloudGlobalUtils::parseAssetInfo(bytes, static_cast<uint32_t>(length), type, version);
  bool result = parsed;
  // Only packages of the by-pack type are tied to the version, and the texts must be equal: with
  // "12" set, such a package carrying "11" is refused, while one of another type passes with it.
  // This version comes from the package information and is not compared with the one that names
  // the store.
  if (!parsed || (type == kPackageTypeByPack && version != byPack)) {
    result = false;
    STYLE_LOGE(kCloudLogTag,
               "[this=%p]assets_info check fail. packType=%d,cloudResVersion=%s,byPackVersion=%s,parseSuccess=%d,"
               "ret=%d",
               static_cast<void*>(this), type, version.c_str(), byPack.c_str(), parsed ? 1 : 0, result ? 1 : 0);
  }
  STYLE_LOGI(kCloudLogTag, "[this=%p]ret=%d bundleName=%s", static_cast<void*>(this), result ? 1 : 0,
             config().bundleName.c_str());
  return result;
}

void CZvCloudResBundle::writeInfoDataToDB(const std::string& version, const std::string& listStoreName) {
  // An engineVer of "7" and version "3" give "engineVer=7\nversion=3\n". With an empty engineVer,
  // parseKeyValueText skips that line and still finds the version.
  const CloudBundleSettings config = this->config();
  // Keys in ascending order: "engineVer", then "version".
  const std::string text = "engineVer=" + config.engineVer + "\nversion=" + version + "\n";
  std::vector<uint8_t> record(text.begin(), text.end());
  const bool added = writeRecord(listStoreName, config.resType, record);
  STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] write info data[%d]  res to database key = %d, version = %s",
             static_cast<void*>(this), added ? 1 : 0, static_cast<int>(config.resType), version.c_str());
}

// Removes the whole store file, not single records. A missing loader and a failed delete both show
// as 0 in the log, and the caller is not told.
void CZvCloudResBundle::deleteResFromDB(const std::string& storeName) {
  fsdata::IRuntimeCacheLoader* loader = CZvCloudGlobalUtils::getRuntimeCacheLoader();
  const std::string themeID = config().themeID;
  const bool deleted =
      loader != nullptr && loader->deleteMapDataFileWithSubDirectory(kCloudStoreDataType, themeID, storeName);
  STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] deleteResFromDB[%d], dirName = %s, dbName = %s",
             static_cast<void*>(this), deleted ? 1 : 0, themeID.c_str(), storeName.c_str());
}

}  // namespace style_cloud
