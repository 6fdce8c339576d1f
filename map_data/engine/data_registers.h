// Process-wide registers of the data layer. The data module fills them while
// the host injects its services and while the engine starts, and clears the
// cache thread at stop. Readers test for null and then do nothing. The
// services and threads registered must outlive the data module's stop.
#pragma once

namespace orvo_app {
class ICloudConfigService;
class INetworkService;
class MessageThread;
class ThreadService;
}  // namespace orvo_app

namespace data_engine {

// The host's thread factory given to the data module; null until then.
void setDataThreadFactory(orvo_app::ThreadService* factory);
orvo_app::ThreadService* getDataThreadFactory();

// The data engine's cache thread "data_map_cache"; set by the engine's init,
// cleared by its stop.
void setDataCacheThread(orvo_app::MessageThread* thread);
orvo_app::MessageThread* getDataCacheThread();

// The host's network service given to the data module.
void setDataNetworkService(orvo_app::INetworkService* service);
orvo_app::INetworkService* getDataNetworkService();
// Clears the service when it is still `service` (its giver is going away).
void releaseDataNetworkService(orvo_app::INetworkService* service);

// The host's cloud-configuration service given to the data module.
void setDataCloudConfigService(orvo_app::ICloudConfigService* service);
orvo_app::ICloudConfigService* getDataCloudConfigService();
// Clears the service when it is still `service` (its giver is going away).
void releaseDataCloudConfigService(orvo_app::ICloudConfigService* service);

// Whether the international map is switched on; true until set.
void setInternationalMapSwitch(bool on);
bool getInternationalMapSwitch();

}  // namespace data_engine
