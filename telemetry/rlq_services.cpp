#include "telemetry/rlq_services.h"

#include <unistd.h>

#include <atomic>

#include "telemetry/rlq_inner_log.h"
#include "telemetry/rlq_json.h"
#include "telemetry/rlq_util.h"

namespace rlq {

namespace {

constexpr char kCloseTaxiKey[] = "closeTaxiUpload";
constexpr char kUseGzipKey[] = "useOrvoGzip";
constexpr char kSwitchOn[] = "1";

// Written at start-up by the host, read on the worker thread: atomics keep
// the words whole without a lock.
std::atomic<IZye*> gZye{nullptr};
std::atomic<ThreadFactory*> gThreadFactory{nullptr};
std::atomic<IRecordFileFactory*> gFileFactory{nullptr};
std::atomic<NetworkService*> gService{nullptr};
std::atomic<int32_t> gNetEnv{kNetEnvUnset};
std::atomic<QaNetworkQuery> gQaNetwork{nullptr};

int32_t qaNetworkOverride() {
  QaNetworkQuery query = gQaNetwork.load(std::memory_order_acquire);
  return query != nullptr ? query() : kQaNetworkNone;
}

const char* validText(bool value) { return value ? "true" : "false"; }

void syncMarker(const std::string& path, bool wanted) {
  const bool exists = fileExists(path);
  if (wanted && !exists) {
    createEmptyFile(path, "");  // logs its own failure
  } else if (!wanted && exists) {
    if (unlink(path.c_str()) != 0) innerError("Cannot remove file %s", path.c_str());
  }
}

}  // namespace

UploadSwitches::UploadSwitches(const std::string& recordDirectory)
    : closeMarker_(recordDirectory + "/" + kCloseTaxiMarker), gzipMarker_(recordDirectory + "/" + kGzipMarker) {
  taxiUploadEnabled_ = !fileExists(closeMarker_);
  useGzip_ = fileExists(gzipMarker_);
}

void UploadSwitches::setRLQCloudConfig(const std::string& json) {
  JsonTree tree = parseJson(json);
  if (tree != nullptr) {
    const cJSON* close = jsonMember(tree.get(), kCloseTaxiKey);
    taxiUploadEnabled_ = !(close != nullptr && jsonIsText(close) && std::string(jsonText(close)) == kSwitchOn);
    const cJSON* gzip = jsonMember(tree.get(), kUseGzipKey);
    useGzip_ = gzip != nullptr && jsonIsText(gzip) && std::string(jsonText(gzip)) == kSwitchOn;
  }
  syncMarkers();
}

void UploadSwitches::syncMarkers() {
  syncMarker(closeMarker_, !taxiUploadEnabled_);
  syncMarker(gzipMarker_, useGzip_);
}

void setZYE(IZye* zye) {
  innerDebug("Init zye:%p", static_cast<void*>(zye));
  if (zye == nullptr) innerError("Init zye, but is empty");
  gZye.store(zye, std::memory_order_release);
}

void setThreadFactory(ThreadFactory* factory) {
  innerDebug("Init thread factory:%p", static_cast<void*>(factory));
  if (factory == nullptr) innerError("Init thread factory, but is empty");
  gThreadFactory.store(factory, std::memory_order_release);
}

void setFileFactory(IRecordFileFactory* factory) {
  innerDebug("Init file factory:%p", static_cast<void*>(factory));
  if (factory == nullptr) innerError("Init file factory, but is empty");
  gFileFactory.store(factory, std::memory_order_release);
}

void setService(NetworkService* service) {
  if (service != nullptr) {
    innerDebug("UPLOADER init network service:%p", static_cast<void*>(service));
  } else {
    innerError("UPLOADER init network service, but is empty");
  }
  gService.store(service, std::memory_order_release);
}

IZye* getZYE() { return gZye.load(std::memory_order_acquire); }
ThreadFactory* getThreadFactory() { return gThreadFactory.load(std::memory_order_acquire); }
IRecordFileFactory* getFileFactory() { return gFileFactory.load(std::memory_order_acquire); }
NetworkService* getService() { return gService.load(std::memory_order_acquire); }

int request(const orvo_app::INetworkService::RequestParams& params, orvo_app::IHttpResponseCallback* callback) {
  NetworkService* service = getService();
  if (service == nullptr) {
    innerError("UPLOADER request, but service empty");
    return -1;
  }
  return service->send(params, callback, nullptr, kSendCallerTag);
}

void cancelRequest(int requestId) {
  NetworkService* service = getService();
  if (service == nullptr) {
    innerError("UPLOADER cancelReq, but service is null");
    return;
  }
  if (requestId >= 0) service->cancel(requestId);
}

void initNetEnv(int32_t env) {
  innerDebug("UPLOADER initNetEnv %d", env);
  if (env < kNetEnvTest || env > kNetEnvMax) {
    // Refused: an unknown environment must not send to the test hosts.
    innerError("initNetEnv but net env is unknown!!! %d", env);
    return;
  }
  gNetEnv.store(env, std::memory_order_release);
}

bool isNetEnvTest() {
  const int32_t env = gNetEnv.load(std::memory_order_acquire);
  if (env == kNetEnvUnset) {
    innerError("net env has not set, we will use default setting!!!");
    return false;
  }
  return env == kNetEnvTest;
}

int32_t netEnvValue() {
  const int32_t env = gNetEnv.load(std::memory_order_acquire);
  if (env == kNetEnvUnset) {
    innerError("net env has not set, we will use default setting!!!");
    return kNetEnvTest;
  }
  return env;
}

void setQaNetworkQuery(QaNetworkQuery query) { gQaNetwork.store(query, std::memory_order_release); }

uint32_t networkMask() {
  NetworkService* service = getService();
  if (service == nullptr) return kNetMaskNone;
  const int32_t type = service->networkType();
  if (type < kNetTypeFirst || type > kNetTypeLast) return kNetMaskNone;
  return 1u << (type - kNetTypeFirst);
}

bool isNetworkValid() {
  const int32_t qa = qaNetworkOverride();
  if (qa != kQaNetworkNone) {
    const bool valid = qa == kQaNetworkWifi || qa == kQaNetworkMobile;
    innerDebug("QA_SETTING is network valid:%s", validText(valid));
    return valid;
  }
  if (getService() == nullptr) return false;
  const uint32_t mask = networkMask();
  return mask == kNetMaskWifi || isMobileMask(mask);
}

bool isUsingWiFi() {
  const int32_t qa = qaNetworkOverride();
  if (qa != kQaNetworkNone) {
    const bool wifi = qa == kQaNetworkWifi;
    innerDebug("QA_SETTING is isUsingWiFi:%s", validText(wifi));
    return wifi;
  }
  return networkMask() == kNetMaskWifi;
}

bool isUsingMobileTraffic() {
  const int32_t qa = qaNetworkOverride();
  if (qa != kQaNetworkNone) {
    const bool mobile = qa == kQaNetworkMobile;
    innerDebug("QA_SETTING is isUsingMobileTraffic:%s", validText(mobile));
    return mobile;
  }
  return isMobileMask(networkMask());
}

void resetServicesForTest() {
  gZye.store(nullptr);
  gThreadFactory.store(nullptr);
  gFileFactory.store(nullptr);
  gService.store(nullptr);
  gNetEnv.store(kNetEnvUnset);
  gQaNetwork.store(nullptr);
}

}  // namespace rlq
