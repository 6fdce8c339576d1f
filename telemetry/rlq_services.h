// Process-wide state of the log-collection service outside its core: the
// two upload switches kept as marker files in the record directory, the
// objects the host injects (fatal-report object, thread factory, file
// factory, network service), the network environment, and the network
// questions the upload code asks before it sends anything.
#pragma once

#include <stdint.h>

#include <string>

#include "network/network_request.h"
#include "telemetry/rlq_host.h"
#include "telemetry/rlq_interfaces.h"

namespace rlq {

// Marker file names in the record directory.
inline constexpr char kCloseTaxiMarker[] = "cloudCloseTaxiUpload.data";
inline constexpr char kGzipMarker[] = "useOrvoGzip.data";

// Network masks (one bit for the current network).
inline constexpr uint32_t kNetMaskWifi = 1;
inline constexpr uint32_t kNetMaskMobileFirst = 2;
inline constexpr uint32_t kNetMaskMobileLast = 16;
inline constexpr uint32_t kNetMaskNone = 32;
// Network type codes of the network service that map to the masks 1 ... 16.
inline constexpr int32_t kNetTypeFirst = 2;
inline constexpr int32_t kNetTypeLast = 6;

// Network environments: 1 test, 2 and 3 production; unset until the host
// sets a valid one.
inline constexpr int32_t kNetEnvUnset = -1;
inline constexpr int32_t kNetEnvTest = 1;
inline constexpr int32_t kNetEnvMax = 3;

// Overrides of the QA settings for the network checks.
inline constexpr int32_t kQaNetworkNone = 0;
inline constexpr int32_t kQaNetworkOff = 1;
inline constexpr int32_t kQaNetworkWifi = 2;
inline constexpr int32_t kQaNetworkMobile = 3;

// What the service passes with every send.
inline constexpr int kSendCallerTag = 83;

// The two upload switches; the marker files follow them.
class UploadSwitches {
 public:
  explicit UploadSwitches(const std::string& recordDirectory);
  // Applies the service's own cloud switches ("closeTaxiUpload",
  // "useOrvoGzip", both texts) and brings the marker files in line, also
  // when the text is not JSON.
  void setRLQCloudConfig(const std::string& json);
  bool taxiUploadEnabled() const { return taxiUploadEnabled_; }
  bool useGzip() const { return useGzip_; }

 private:
  void syncMarkers();

  bool taxiUploadEnabled_ = true;
  bool useGzip_ = false;
  std::string closeMarker_;
  std::string gzipMarker_;
};

// Injected services: each setter logs, then stores the value (also null).
void setZYE(IZye* zye);
void setThreadFactory(ThreadFactory* factory);
void setFileFactory(IRecordFileFactory* factory);
void setService(NetworkService* service);
IZye* getZYE();
ThreadFactory* getThreadFactory();
IRecordFileFactory* getFileFactory();
NetworkService* getService();

// Sends through the network service: its request id, or -1 without one.
int request(const orvo_app::INetworkService::RequestParams& params, orvo_app::IHttpResponseCallback* callback);
// Cancels a request in flight; a negative id does nothing.
void cancelRequest(int requestId);

// Network environment. A value outside 1 ... 3 is refused and leaves the
// environment as it was.
void initNetEnv(int32_t env);
// True only when the environment was set to 1 (the test hosts).
bool isNetEnvTest();
// The stored environment, 1 when none was set.
int32_t netEnvValue();

// Where the network checks ask for the QA override (0 none, 1 no network,
// 2 Wi-Fi, 3 mobile); the facade points it at the QA settings. Null: no
// override.
using QaNetworkQuery = int32_t (*)();
void setQaNetworkQuery(QaNetworkQuery query);

// The current network as one mask bit (32 without a network service).
uint32_t networkMask();
bool isNetworkValid();
bool isUsingWiFi();
bool isUsingMobileTraffic();
inline bool isMobileMask(uint32_t mask) {
  return mask >= kNetMaskMobileFirst && mask <= kNetMaskMobileLast && (mask & (mask - 1)) == 0;
}

// Test reset of the process-wide state (services null, environment unset).
void resetServicesForTest();

}  // namespace rlq
