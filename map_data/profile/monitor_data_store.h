// The profiler's store: its statistics records in the profile data file
// and the hand-over of profile documents, through the profiler host. The
// profiler is one; its daily file-IO history slots keep their records here.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "map_data/profile/profiler_host.h"

namespace veld {
class IDataProvider;
}  // namespace veld

namespace data_profiler {

// The profiler's records in the profile data file, through the standard
// provider's runtime cache loader.
class MonitorDataStore {
 public:
  virtual ~MonitorDataStore() {}

  // out = ""; false without a provider, a host or a loader.
  bool read(uint32_t key, std::string& out);
  // Writing the empty text clears the record.
  bool write(uint32_t key, const std::string& value);
  bool read(const std::string& key, std::string& out);
  bool write(const std::string& key, const std::string& value);
  // Hands a profile document to the host's upload; true only when the host
  // sent it (false without a host).
  bool upload(const std::string& document);

 protected:
  explicit MonitorDataStore(IProfilerHost* host) : host_(host) {}

  IProfilerHost* host_;
  std::atomic<veld::IDataProvider*> dataProvider_{nullptr};
  std::atomic<veld::IDataProvider*> lndsDataProvider_{nullptr};
};

}  // namespace data_profiler
