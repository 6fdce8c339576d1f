// Service ids of the application context: what AppContext::getService and
// IContextModule::queryService/init/start take.
#pragma once

#include <stdint.h>

namespace orvo_app {

inline constexpr int32_t kServiceStorage = 0;          // the storage module's own service
inline constexpr int32_t kServiceOperationRecord = 1;  // operation records (thread "OPT_THREAD")
inline constexpr int32_t kServiceMap = 5;              // the map module
inline constexpr int32_t kServiceDataModule = 7;       // the data module (map_data); see DataModule::FromFacet
inline constexpr int32_t kServiceStream = 24;          // the stream module (thread "ORVOSTREAM")

// Switch ids of AppContext::setSwitch / getSwitch.
inline constexpr int32_t kSwitchOperationRecord = 5;  // the operation-record module on or off

}  // namespace orvo_app
