/*
 * Parses a JSON section into members that the getters hand out once a load has succeeded. load
 * fetches the text from the registered service and passes it to loadFromText, which judges each
 * field on its own: a malformed one is skipped and the others still apply. The members have no
 * lock, so a load must not overlap with reads from other threads.
 */
#include "map_data/engine/map_data_cloud_config.h"

#include <cmath>
#include <string>

#include "app/cloud_config_service.h"
#include "map_data/base/data_log.h"
#include "map_data/engine/data_registers.h"
#include "qtk/dyobj.h"

namespace veld {

namespace {

constexpr const char* kCloudConfigTag = "cloud_config";
constexpr const char* kReserveTimeListKey = "gc_reserve_time_list";
constexpr const char* kReserveIdKey = "id";
constexpr const char* kReserveValueKey = "value";
constexpr const char* kStorageMaxSizeKey = "gc_storage_max_size";
constexpr const char* kUserAlphaKey = "gc_user_alpha";
constexpr const char* kFileBetaKey = "gc_file_beta";
constexpr const char* kPriorityGammaKey = "gc_priority_gamma";

// Reserve times below this are malformed; -1 and 0 are kept but never applied.
constexpr int32_t kLowestReserveValue = -1;
// A storage maximum of -1 means "no value" and is kept as 0.
constexpr int32_t kStorageMaxUnset = -1;
constexpr float kCloudWeightEpsilon = 1e-6f;

using qtk::dyobj::Dyobj;

// Ids, minutes and megabytes must pass this test; a value of the double kind is refused for them,
// while weights accept it through IsNumber.
bool IsInteger(const Dyobj& value) {
  return value.Kind() == qtk::dyobj::kDyobjInt64 || value.Kind() == qtk::dyobj::kDyobjUint64;
}

bool IsNumber(const Dyobj& value) { return IsInteger(value) || value.Kind() == qtk::dyobj::kDyobjDouble; }

// A configured weight of 0 looks the same as a missing one, so it never overrides anything.
bool IsSet(float weight) { return std::fabs(weight) >= kCloudWeightEpsilon; }

// A weight is taken only while the member holds none.
void ReadWeight(const Dyobj& document, const char* key, float* member) {
  if (!document.HasMember(key)) return;
  Dyobj value = document.GetMember(key);
  if (!IsNumber(value)) return;
  if (IsSet(*member)) {
    *member = 0;
    return;
  }
  value.Get(*member);
}

}  // namespace

bool MapDataCloudConfigParam::load() {
  orvo_app::ICloudConfigService* service = data_engine::getDataCloudConfigService();
  if (service == nullptr) return false;
  std::string text;
  if (!service->getDefaultValue(kSection, &text)) return false;
  DBL_LOG(data_engine::kDataLogInfo, kCloudConfigTag, "engine_map_data JSON = %s", text.c_str());
  return loadFromText(text.c_str());
}

bool MapDataCloudConfigParam::loadFromText(const char* text) {
  Dyobj document(new qtk::dyobj::details::DyobjAllocator());
  // The checks that can fail the load all come before a member changes, so a rejected text leaves
  // earlier values as they were.
  if (text == nullptr || !document.ParseJson(text) || document.Kind() != qtk::dyobj::kDyobjObject) return false;

  if (document.HasMember(kReserveTimeListKey)) {
    // The key's presence alone drops the earlier list. If its value is not an array, count is 0,
    // the list stays empty and getReserveTimeList answers false.
    reserveTimeList_.clear();
    Dyobj list = document.GetMember(kReserveTimeListKey);
    const int32_t count = list.Kind() == qtk::dyobj::kDyobjArray ? list.Size() : 0;
    for (int32_t i = 0; i < count; ++i) {
      Dyobj element = list.At(static_cast<uint32_t>(i));
      if (element.Kind() != qtk::dyobj::kDyobjObject) continue;
      Dyobj id = element.GetMember(kReserveIdKey);
      Dyobj value = element.GetMember(kReserveValueKey);
      if (!IsInteger(id) || !IsInteger(value)) continue;
      int32_t kind = 0;
      int32_t minutes = 0;
      id.Get(kind);
      value.Get(minutes);
      // A value of -5 is dropped here, before the emplace, so it does not claim its id and a later
      // valid element can still set it.
      if (minutes < kLowestReserveValue) continue;
      reserveTimeList_.emplace(kind, minutes);  // the first element of an id wins
    }
  }
  if (document.HasMember(kStorageMaxSizeKey)) {
    Dyobj value = document.GetMember(kStorageMaxSizeKey);
    int32_t megabytes = 0;
    if (IsInteger(value) && value.Get(megabytes)) {
      // -1 clears an earlier maximum, because getStorageMaxSize refuses 0. Anything lower, such as
      // -7, matches neither branch and keeps the earlier value.
      if (megabytes == kStorageMaxUnset) {
        storageMaxSize_ = 0;
      } else if (megabytes >= 0) {
        storageMaxSize_ = megabytes;
      }
    }
  }
  ReadWeight(document, kUserAlphaKey, &userAlpha_);
  ReadWeight(document, kFileBetaKey, &fileBeta_);
  ReadWeight(document, kPriorityGammaKey, &priorityGamma_);
  // An object with none of the known keys still counts as loaded; the getters then refuse through
  // their own checks for unset values.
  loaded_ = true;
  return true;
}

bool MapDataCloudConfigParam::getReserveTimeList(std::map<int32_t, int32_t>& list) const {
  if (!loaded_ || reserveTimeList_.empty()) return false;
  list = reserveTimeList_;
  return true;
}

bool MapDataCloudConfigParam::getStorageMaxSize(int32_t& megabytes) const {
  // Covers both the initial -1 and the 0 stored for "no value".
  if (!loaded_ || storageMaxSize_ <= 0) return false;
  megabytes = storageMaxSize_;
  return true;
}

bool MapDataCloudConfigParam::getUserAlpha(float& alpha) const {
  if (!loaded_ || !IsSet(userAlpha_)) return false;
  alpha = userAlpha_;
  return true;
}

bool MapDataCloudConfigParam::getFileBeta(float& beta) const {
  if (!loaded_ || !IsSet(fileBeta_)) return false;
  beta = fileBeta_;
  return true;
}

bool MapDataCloudConfigParam::getPriorityGamma(float& gamma) const {
  if (!loaded_ || !IsSet(priorityGamma_)) return false;
  gamma = priorityGamma_;
  return true;
}

}  // namespace veld
