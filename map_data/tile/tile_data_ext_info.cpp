#include "map_data/tile/tile_data_ext_info.h"

#include <memory>

#include "map_data/tile/tile_constants.h"

namespace veld {

TileDataExtInfo* TileDataExtInfo::create(int32_t kind) {
  if (kind != kTileDataExtInfoKind) return nullptr;
  return std::unique_ptr<TileDataExtInfo>(new TileDataExtInfo(kind)).release();
}

void TileDataExtInfo::release(TileDataExtInfo* info) {
  if (!isKnown(info)) return;
  std::unique_ptr<TileDataExtInfo> owned(info);
}

bool TileDataExtInfo::isKnown(const TileDataExtInfo* info) {
  return info != nullptr && info->kind_ == kTileDataExtInfoKind;
}

bool TileDataExtInfo::setReadCost(TileDataExtInfo* info, int32_t ms) {
  if (!isKnown(info)) return false;
  info->readCost_ = ms;
  return true;
}

bool TileDataExtInfo::setErrorCode(TileDataExtInfo* info, int32_t code) {
  if (!isKnown(info)) return false;
  info->errorCode_ = code;
  return true;
}

bool TileDataExtInfo::setState(TileDataExtInfo* info, int32_t state) {
  if (!isKnown(info)) return false;
  info->state_ = state;
  return true;
}

int32_t TileDataExtInfo::getReadCost(const TileDataExtInfo* info) { return isKnown(info) ? info->readCost_ : 0; }
int32_t TileDataExtInfo::getErrorCode(const TileDataExtInfo* info) { return isKnown(info) ? info->errorCode_ : 0; }
int32_t TileDataExtInfo::getState(const TileDataExtInfo* info) { return isKnown(info) ? info->state_ : 0; }

}  // namespace veld
