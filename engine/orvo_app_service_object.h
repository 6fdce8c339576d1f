// The application service object: the process-wide front of the map data
// provider. Made on first use, it sets up the application context's storage
// module (module 1) and module host (module 0), which creates the data
// module; afterwards its operations forward to the data provider's
// services, each taken anew on every call.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "map_data/accessor/adcode_service.h"
#include "map_data/provider/data_provider.h"

struct EngineInitParams;

namespace orvo_app {
class AppContext;
class ModuleHost;
class StorageModule;
}  // namespace orvo_app

// Told of the data provider's notifications.
class IOrvoAppServiceListener {
 public:
  virtual ~IOrvoAppServiceListener() {}
  virtual void onServiceEvent(int32_t what, int32_t value) = 0;
};

// A request handed to the request service.
struct OrvoServiceRequest {
  int64_t id = 0;
  int64_t value = 0;
  // When not empty, sent in place of `value`.
  std::string text;
  int64_t reserved = 0;
  int64_t mode = 0;
  int64_t submitValue = 0;
};

// A query and its answer.
struct OrvoServiceQuery {
  int32_t key = 0;
  std::string answer;
};

// Coordinates in degrees.
struct OrvoServicePoint {
  double x = 0.0;
  double y = 0.0;
};

// An administrative code as the host reads it (all three set to the code).
struct OrvoAdcodeEntry {
  int32_t code = 0;
  int32_t provinceCode = 0;
  int32_t cityCode = 0;
};

class OrvoAppServiceObject : public data_engine::IUpdateObserver {
 public:
  // The process-wide object, made on the first call (pthread_once) from the
  // process-wide application context and the engine application's copy of
  // its initialisation record.
  static OrvoAppServiceObject* instance();

  // An object set up against `context` (the process uses instance()); it
  // owns the storage module and module host it registers there.
  OrvoAppServiceObject(orvo_app::AppContext* context, const EngineInitParams& record);
  // An object in front of `provider` (not owned; may be null), without
  // touching any context.
  explicit OrvoAppServiceObject(data_engine::DataProvider* provider);
  ~OrvoAppServiceObject() override;
  OrvoAppServiceObject(const OrvoAppServiceObject&) = delete;
  OrvoAppServiceObject& operator=(const OrvoAppServiceObject&) = delete;

  // Sets up and submits a request; the service's result, 0 without a
  // provider.
  virtual int32_t submitRequest(const OrvoServiceRequest& request);
  virtual data_engine::DataProvider* getDataProvider() { return provider_; }
  // With `keep` false the request service's mode goes back to 0.
  virtual void resetRequests(bool keep);
  // Stores `listener` (not owned; null is ignored) and registers this
  // object as observer of the update service.
  virtual void setListener(IOrvoAppServiceListener* listener);
  // Hands the request service's pending text to the update service.
  virtual void pushPendingText();
  // The current code when the service knows it, else 0.
  virtual int32_t getCurrentAdcode();
  virtual int32_t queryAdcode(int32_t value);
  virtual bool queryByPoint(int64_t value, OrvoServiceQuery* query);
  // Appends one entry per code at the point; nothing for a point that is
  // not a finite coordinate.
  virtual void adcodesAtPoint(const OrvoServicePoint& point, std::vector<OrvoAdcodeEntry>* codes);
  virtual void notifyUpdate(int32_t a, int32_t b, int32_t c);
  virtual void notifyUpdateWithText(int32_t a, int32_t b, int32_t c, const std::string& text, bool flag);
  // The service's result; -1 without a provider.
  virtual int32_t queryAdcodeDetail(int32_t a, int32_t b, data_engine::AdcodeDetail* detail);
  virtual std::string getPendingText();
  virtual void reportStarted(int32_t what, int32_t value);
  virtual void reportProgress(int32_t what, int32_t value);
  virtual void reportFinished(int32_t what, int32_t value);
  virtual void reportFailed(int32_t what, int32_t value);

  // data_engine::IUpdateObserver
  void onUpdateStarted(int32_t a, int32_t b) override;
  void onUpdateProgress(int32_t a, int32_t b) override;
  void onUpdateFinished(int32_t a, int32_t b) override;
  void onUpdateFailed(int32_t a, int32_t b) override;
  int32_t observerFlags() override { return 0; }

  orvo_app::ModuleHost* moduleHost() const { return moduleHost_.get(); }
  orvo_app::StorageModule* storageModule() const { return storageModule_.get(); }

 private:
  void setUp(orvo_app::AppContext* context, const EngineInitParams& record);
  void forward(int32_t what, int32_t value);

  data_engine::DataProvider* provider_ = nullptr;
  // Set and read on any thread.
  std::atomic<IOrvoAppServiceListener*> listener_{nullptr};
  std::unique_ptr<orvo_app::StorageModule> storageModule_;
  std::unique_ptr<orvo_app::ModuleHost> moduleHost_;
};
