/*
 * Turns a mapping tile blob into link entries and two version texts, and translates read flags
 * into tile statuses. Parsing unpacks the blob into an array that refers to the blob's own bytes,
 * decodes item 0, copies its first link list into the result and then gives the array back to the
 * provider. The provider has to be set before parsing, because it creates and releases that array.
 */
#include "map_data/provider/lnds_mapping_accessor.h"

#include <string>

#include "map_data/base/data_log.h"
#include "map_data/lnds_blob/lnds_messages.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/tile/tile_data.h"

namespace veld {
namespace lnds {

namespace {

constexpr const char* kTagTile = "lnds.tile";
constexpr const char* kTagLnds = "lnds";
constexpr size_t kLinkFieldsFrom5 = 7;

}  // namespace

// Flag 6 has no case of its own and becomes "not read", like any unknown value.
int32_t LndsStatusOfReadFlag(int32_t readFlag) {
  switch (readFlag) {
    case 0:
      return kLndsStatusPresent;
    case 1:
      return kLndsStatusRefresh;
    case 2:
      return kLndsStatusAbsent3;
    case 3:
      return kLndsStatusAbsent4;
    case 4:
      return kLndsStatusWaiting;
    case 5:
      return kLndsStatusNoData;
    case 7:
      return kLndsStatusOnlineFailed;
    default:
      return kLndsStatusNotRead;
  }
}

// The holder has the array created and this class releases it, so both must hold the same
// provider.
void LndsMappingAccessor::setDataProvider(IDataProvider* provider) {
  provider_ = provider;
  holder_.setDataProvider(provider);
}

int32_t LndsMappingAccessor::parserMappingTile(const LndsTileBlob& blob, SD2LNDSLinkMapping& mapping) const {
  // Links are emptied before anything can fail, while the versions keep their former values when
  // unpacking fails.
  mapping.links.clear();
  std::string version;
  TileDataSet* array = nullptr;
  if (holder_.unpackRef(blob.buffer, version, array) != kLndsBlobOk || array == nullptr) {
    DBL_LOG(data_engine::kDataLogError, kTagTile, "parse tile failed!mapping tile unpack failed:tile %u version %s",
            blob.tileId, blob.version.c_str());
    return -1;
  }
  mapping.lndsVersion.clear();
  mapping.sdVersion.clear();
  const std::string separator = kLndsVersionSeparator;
  // "7@#@x@#@9" gives lane-level version 7 and standard-map version 9. With a single separator
  // both searches meet at it; with none, both versions stay empty.
  const size_t first = version.find(separator);
  if (first != std::string::npos) {
    mapping.lndsVersion = version.substr(0, first);
    const size_t last = version.rfind(separator);
    mapping.sdVersion = version.substr(last + separator.size());
  }
  if (mapping.lndsVersion.empty() && provider_ != nullptr) provider_->getLndsDBVersion(mapping.lndsVersion);

  if (array->getCount() < 1) {
    DBL_LOG(data_engine::kDataLogDebug, kTagLnds, "mapping empty tile %u version %s", blob.tileId, version.c_str());
    // provider_ is not null here, since the holder refuses to unpack without one.
    provider_->releaseLndsTile(array);
    return 0;
  }
  const TileData* item = array->getTileData(0);
  LndsMappingTile tile = LndsMappingTileZero();
  if (!DecodeLndsMappingTile(static_cast<const uint8_t*>(item->getData()),
                             item->isValid() ? static_cast<size_t>(item->getSize()) : 0, tile)) {
    DBL_LOG(data_engine::kDataLogError, kTagTile, "parse tile failed!mapping tile decode failed:tile %u version %s",
            blob.tileId, version.c_str());
    provider_->releaseLndsTile(array);
    return 0;
  }
  mapping.links.reserve(tile.firstLinks_count);
  for (pb_size_t i = 0; i < tile.firstLinks_count; ++i) {
    const LndsMappingLink& link = tile.firstLinks[i];
    LndsLinkEntry entry;
    entry.field1 = link.field1;
    entry.field2 = link.field2;
    entry.field3 = link.field3;
    entry.field4 = link.field4;
    const uint32_t from5[kLinkFieldsFrom5] = {link.field5, link.field6,  link.field7, link.field8,
                                              link.field9, link.field10, link.field11};
    for (size_t k = 0; k < kLinkFieldsFrom5; ++k) entry.fields5to11[k] = from5[k];
    entry.field12 = static_cast<uint8_t>(link.field12);
    mapping.links.push_back(entry);
  }
  ReleaseLndsMappingTile(tile);
  // The entries are copies by now, so the result depends on neither the array nor the blob.
  provider_->releaseLndsTile(array);
  return 0;
}

}  // namespace lnds
}  // namespace veld
