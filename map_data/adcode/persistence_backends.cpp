/*
 * Turns a region code into raw tile-map or shape bytes, either by asking the data provider for a
 * record of the city's update region or by reading a file whose name carries that region's id.
 * getDataPersistence picks the back-end from the flags, and the constructor then fixes the
 * directory and container paths for the object's lifetime. The region readers clear the output
 * buffer before they do anything else, so an old buffer does not outlive a failed read. In both
 * back-ends the nation tile map comes from getTileData instead.
 */
#include "map_data/adcode/persistence_backends.h"

#include <stdio.h>
#include <string.h>

#include <utility>

namespace adcode {

namespace {

// Lets the callers append a file name directly: "data" becomes "data/" and "data/" stays as it is.
// Null and "" both become "/".
std::string withSlash(const char* dir) {
  std::string out = dir != nullptr ? dir : "";
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

// The order of the tests is the precedence: with the short-names flag and English both set, the
// short-names container wins. The separate-file back-end passes false for overseasAllowed, so
// there the overseas flag has no effect on the name.
std::string containerName(int32_t flags, int32_t language, bool overseasAllowed) {
  if (overseasAllowed && (flags & kFlagOverseas) != 0) return kOverseasFileName;
  if ((flags & kFlagShortNames) != 0) return kGlobalShortFileName;
  if (language == kDataLanguageEnglish) return kGlobalEnglishFileName;
  return kGlobalFileName;
}

uint32_t capacityOf(int32_t flags) {
  return (flags & kFlagLargeCaches) != 0 ? kLargeCacheCapacity : kSmallCacheCapacity;
}

// snprintf cuts a longer result to kFileNameBytes - 1 characters and still terminates it.
std::string formatted(const char* format, int32_t value) {
  char name[kFileNameBytes];
  snprintf(name, sizeof(name), format, value);
  return name;
}

// Keeps the first record of an update region.
class FirstRecordHolder : public IUrRecordVisitor {
 public:
  void onRecord(const char* data, int32_t length) override {
    if (done_) return;
    // Set before the data is looked at, so an empty first record also ends the search and later
    // records cannot take its place.
    done_ = true;
    if (data != nullptr && length > 0) bytes_.assign(data, static_cast<size_t>(length));
  }
  bool isDone() override { return done_; }
  const std::string& bytes() const { return bytes_; }

 private:
  bool done_ = false;
  std::string bytes_;
};

}  // namespace

// dir_ must stay declared before globalFilePath_ in the class: members are initialised in
// declaration order and the path is built from dir_.
GlobalFileDataPersistence::GlobalFileDataPersistence(const char* dataDir, int32_t flags, int32_t language)
    : DataPersistence(flags), dir_(withSlash(dataDir)), globalFilePath_(dir_ + containerName(flags, language, true)) {
  setCacheCapacity(capacityOf(flags));
}

// Collects the first record in a holder, then copies it into a buffer from allocBuffer. *out is
// replaced only on success; the error codes leave it alone.
int32_t GlobalFileDataPersistence::readProviderRecord(int32_t key, int32_t cityCode, Bytes* out) {
  constexpr int32_t kNoProvider = -1;
  constexpr int32_t kNoRecords = -2;
  constexpr int32_t kEmpty = -3;
  constexpr int32_t kNoBuffer = -4;
  IAdcodeDataProvider* provider = dataProvider();
  if (provider == nullptr) return kNoProvider;
  const int32_t urId = getUrIdOfCity(cityCode);
  if (urId < 0) return kNoProvider;
  FirstRecordHolder holder;
  if (provider->readUrRecords(key, kCountryChina, static_cast<uint32_t>(urId), &holder) != kUrRecordsFound) {
    return kNoRecords;
  }
  const std::string& bytes = holder.bytes();
  // The size is returned as int32_t, where negative values mean errors, so a larger record must be
  // refused here.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return kEmpty;
  Bytes copy = allocBuffer(static_cast<int32_t>(bytes.size()));
  if (copy == nullptr) return kNoBuffer;
  memcpy(copy.get(), bytes.data(), bytes.size());
  *out = std::move(copy);
  return static_cast<int32_t>(bytes.size());
}

int32_t GlobalFileDataPersistence::readRegionTileMap(int32_t region, Bytes* out, int32_t* len) {
  if (out == nullptr || len == nullptr) return kGStatusFail;
  out->reset();
  if (region == kRegionAllCounties) return kGStatusFail;
  if (region == kRegionNation) return getTileData(out, *len);
  const int32_t count = readProviderRecord(kUrRecordTileMap, region, out);
  // Folds the negative codes of readProviderRecord into one failure status and leaves *len
  // unchanged.
  if (count < 1) return kGStatusFail;
  *len = count;
  return kGStatusOk;
}

int32_t GlobalFileDataPersistence::readRegionShape(int32_t region, Bytes* out, int32_t* len) {
  if (out == nullptr || len == nullptr) return kGStatusFail;
  out->reset();
  const int32_t count = readProviderRecord(kUrRecordShape, region, out);
  if (count < 1) return kGStatusFail;
  *len = count;
  return kGStatusOk;
}

int32_t GlobalFileDataPersistence::readNamedFile(const char* name, Bytes* out) {
  return readWholeFile((dir_ + (name != nullptr ? name : "")).c_str(), out);
}

// tileDir_ and globalFilePath_ are both built from dir_, which therefore has to be declared first.
SeparateFileDataPersistence::SeparateFileDataPersistence(const char* dataDir, int32_t flags, int32_t language)
    : DataPersistence(flags),
      dir_(withSlash(dataDir)),
      globalFilePath_(dir_ + containerName(flags, language, false)),
      tileDir_(dir_ + ((flags & kFlagServerTiles) != 0 ? kTileDirServer : kTileDirClient) + "/") {
  setCacheCapacity(capacityOf(flags));
}

int32_t SeparateFileDataPersistence::readFile(const std::string& path, Bytes* out, int32_t* len) {
  const int32_t count = readWholeFile(path.c_str(), out);
  // An empty file counts as a failure, just like an unreadable one, and the buffer is dropped so
  // that the caller sees none.
  if (count < 1) {
    out->reset();
    return kGStatusFail;
  }
  *len = count;
  return kGStatusOk;
}

int32_t SeparateFileDataPersistence::readRegionTileMap(int32_t region, Bytes* out, int32_t* len) {
  if (out == nullptr || len == nullptr) return kGStatusFail;
  out->reset();
  if (region == kRegionAllCounties) return readFile(tileDir_ + kAllCountiesTileFile, out, len);
  if (region == kRegionNation) return getTileData(out, *len);
  // Without a data provider the name carries update region 0.
  const int32_t urId = dataProvider() != nullptr ? getUrIdOfCity(region) : 0;
  return readFile(tileDir_ + formatted(kCityTileFileFormat, urId), out, len);
}

int32_t SeparateFileDataPersistence::readRegionShape(int32_t region, Bytes* out, int32_t* len) {
  if (out == nullptr || len == nullptr) return kGStatusFail;
  out->reset();
  // Unlike the tile map, a shape has no fallback to update region 0.
  if (dataProvider() == nullptr) return kGStatusFail;
  const int32_t urId = getUrIdOfCity(region);
  return readFile(dir_ + kShapeDir + "/" + formatted(kShapeFileFormat, urId), out, len);
}

// Hands back the result of readWholeFile as it is, not a kGStatus value as the region readers do.
int32_t SeparateFileDataPersistence::readNamedFile(const char* name, Bytes* out) {
  return readWholeFile((dir_ + (name != nullptr ? name : "")).c_str(), out);
}

// The caller owns the returned reader. The language affects only the container name, not which
// back-end is built.
std::unique_ptr<DataPersistence> getDataPersistence(const char* dir, int32_t flags, int32_t language) {
  if ((flags & kFlagSeparateFiles) != 0) {
    return std::unique_ptr<DataPersistence>(new SeparateFileDataPersistence(dir, flags, language));
  }
  return std::unique_ptr<DataPersistence>(new GlobalFileDataPersistence(dir, flags, language));
}

}  // namespace adcode
