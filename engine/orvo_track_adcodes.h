// The administrative codes that the tracking records and the smart map's
// city checks ask for a position: answered by the data provider's code
// service (its domestic data, then its overseas data), taken anew on every
// question, so a code service that the data module sets or takes away
// later is followed.
//
// Threads: any (the code service may be asked from any thread).
#pragma once

#include <stdint.h>

#include "map_modules/business/track_utilities.h"

namespace data_engine {
class DataProvider;
}  // namespace data_engine

class OrvoTrackAdcodes : public veld::TrackAdcodeSource {
 public:
  // `provider` (not owned; may be null: every question then finds nothing)
  // outlives this object.
  explicit OrvoTrackAdcodes(data_engine::DataProvider* provider) : m_provider(provider) {}

  // 0 when the position was found: `status` then holds up to its `count`
  // entries (country, city, district), the first the position's own. Any
  // other value (no code service, no data, the point not covered) leaves
  // the entries as they were and sets `count` to 0.
  int32_t getAdmincodes(const veld::AdcodePoint& point, veld::AdcodeStatus* status) override;

  // Installs the process's look-up over `provider` (null: nothing); the
  // first provider given is kept. The look-up lives as long as the process
  // (the tracking side reads it without a lock).
  static void InstallFor(data_engine::DataProvider* provider);

 private:
  data_engine::DataProvider* m_provider;
};
