/*
 * Looks up a position's country, city and district codes through the provider's code service, and
 * installs one process-wide look-up for the tracking side.
 */
#include "engine/orvo_track_adcodes.h"

#include "map_data/accessor/adcode_service.h"
#include "map_data/provider/data_provider.h"

int32_t OrvoTrackAdcodes::getAdmincodes(const veld::AdcodePoint& point, veld::AdcodeStatus* status) {
  if (status == nullptr) return data_engine::AdcodeService::kUnknown;
  // Read before the count is cleared below: a count from 1 to kAdcodeStatusEntries limits the
  // answer, while 0, a negative or a larger one asks for the full capacity.
  const int32_t room =
      status->count > 0 && status->count <= veld::kAdcodeStatusEntries ? status->count : veld::kAdcodeStatusEntries;
  status->count = 0;
  data_engine::AdcodeService* service = m_provider != nullptr ? m_provider->adcodeService() : nullptr;
  // The point look-up is the data accessor's; another code service has
  // none to offer.
  auto* accessor = dynamic_cast<data_engine::DataAdcodeAccessorImp*>(service);
  if (accessor == nullptr) return data_engine::AdcodeService::kUnknown;
  veld::AdMapPoint at;
  at.x = point.longitude;
  at.y = point.latitude;
  veld::AdminCodeArray codes;
  const int32_t result = accessor->getAdmincodes(at, codes);
  if (result != 0) return result;
  if (codes.count <= 0) return data_engine::AdcodeService::kUnknown;
  // With room for 1 and 3 codes found, only the first is copied and the count becomes 1.
  const int32_t found = codes.count < room ? codes.count : room;
  for (int32_t i = 0; i < found && i < veld::kAdminCodeArrayCapacity; ++i) {
    veld::AdcodeStatus::Entry& entry = status->entries[i];
    entry.country = static_cast<int32_t>(codes.entries[i].country);
    entry.city = static_cast<int32_t>(codes.entries[i].cityCode);
    entry.district = static_cast<int32_t>(codes.entries[i].adcode);
  }
  status->count = found;
  return 0;
}

void OrvoTrackAdcodes::InstallFor(data_engine::DataProvider* provider) {
  if (provider == nullptr) return;
  // The first provider is kept (the application has one for the process).
  static OrvoTrackAdcodes codes(provider);
  // The static object is built on the first call with a provider; later calls install that same
  // object again.
  veld::TrackAdcodeSource::Install(&codes);
}
