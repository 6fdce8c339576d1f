#include "map_data/provider/lnds_data_manager.h"

namespace veld {
namespace lnds {

void LndsDataAccessor::setContentText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  contentText_ = text;
}

std::string LndsDataAccessor::contentText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return contentText_;
}

void LndsDataManagerImpl::setContentText(const std::string& text) {
  if (text.empty()) return;
  accessor_.setContentText(text);
}

bool LndsTileContentParser::isRequestLndsNearCities(int32_t /*x*/, int32_t /*y*/, uint32_t /*level*/,
                                                    uint32_t /*radius*/, uint32_t* /*firstCity*/,
                                                    uint32_t* /*secondCity*/) {
  return false;
}

int32_t LndsTileContentParser::getCities(int32_t /*kind*/, uint32_t** cities) {
  if (cities != nullptr) *cities = nullptr;
  return 0;
}

}  // namespace lnds
}  // namespace veld
