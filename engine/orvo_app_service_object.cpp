/*
 * Builds the storage module and the module host against an application context, takes the data
 * provider from the data module found there, and then passes calls on to that provider's services.
 * When the provider or the wanted service is missing, an operation answers a neutral value or does
 * nothing, so a set-up that yields no provider still leaves a usable object. Notifications run the
 * other way: setListener makes this object an observer of the update service, and what it is told
 * goes through forward to the one stored listener.
 */
#include "engine/orvo_app_service_object.h"

#include <math.h>
#include <pthread.h>

#include "app/app_context.h"
#include "engine/engine_init_params.h"
#include "engine/module_host.h"
#include "map_data/engine/data_module.h"
#include "map_data/vfs/store_vfs.h"
#include "storage/containers/storage_containers.h"
#include "storage/storage_module.h"

namespace {

pthread_once_t gAppServiceObjectOnce = PTHREAD_ONCE_INIT;
OrvoAppServiceObject* gAppServiceObject = nullptr;

// Runs inside pthread_once, so nothing reached from here, module start-up included, may call
// instance(): the once control is not finished yet and the inner call would wait for itself.
void AppServiceObjectCreate() {
  const EngineInitParams* copy = EngineInitParamsCopy();
  // Without a stored record the set-up goes on with a default-built one.
  EngineInitParams record = copy != nullptr ? *copy : EngineInitParams();
  // Lives with the process, and so do the modules it registers.
  gAppServiceObject = new OrvoAppServiceObject(&orvo_app::AppContext::get(), record);
}

// Degrees to millionths of a degree; false for what no coordinate can be.
bool AppServiceObjectMicroDegrees(double degrees, int64_t* out) {
  // NaN compares false with everything, so the range test alone would let it through to an integer
  // conversion that is undefined for it. The limit itself passes: 360.0 is accepted. The
  // conversion cuts toward zero, so 12.5 becomes 12500000 and a product of -1.9 becomes -1.
  if (!isfinite(degrees) || fabs(degrees) > 360.0) return false;
  *out = static_cast<int64_t>(degrees * 1000000.0);
  return true;
}

}  // namespace

OrvoAppServiceObject* OrvoAppServiceObject::instance() {
  pthread_once(&gAppServiceObjectOnce, AppServiceObjectCreate);
  return gAppServiceObject;
}

OrvoAppServiceObject::OrvoAppServiceObject(orvo_app::AppContext* context, const EngineInitParams& record) {
  setUp(context, record);
}

// Leaves the storage module and the module host null, so both accessors answer null for such an
// object.
OrvoAppServiceObject::OrvoAppServiceObject(data_engine::DataProvider* provider) : provider_(provider) {}

OrvoAppServiceObject::~OrvoAppServiceObject() {
  provider_ = nullptr;
  listener_.store(nullptr);
}

void OrvoAppServiceObject::setUp(orvo_app::AppContext* context, const EngineInitParams& record) {
  context->setRootPath(record.text1.c_str());
  // The stores' file layers before any store opens: the storage module's
  // navigation-data databases read what the data engine writes.
  fsdata::registerStoreVfs();

  // The context receives plain pointers to both modules while this object keeps the ownership, so
  // the object has to outlive the context's use of them. The container factory is in place before
  // the context initialises and starts the storage module.
  storageModule_ = std::make_unique<orvo_app::StorageModule>(*context);
  storageModule_->setContainerFactory(orvo_app::makeStorageContainers);
  context->registerModule(orvo_app::AppContext::kModuleStorage, storageModule_.get());
  context->initStorageModule();
  context->startStorageModule();

  moduleHost_ = std::make_unique<orvo_app::ModuleHost>(context);
  moduleHost_->setInitRecord(record);
  context->registerModule(orvo_app::AppContext::kModuleHost, moduleHost_.get());
  context->initModuleHost();
  context->startModuleHost();

  // Asked for after the module host has started, because the host is what creates the data module.
  data_engine::DataModule* dataModule =
      data_engine::DataModule::FromFacet(context->getService(orvo_app::kServiceDataModule));
  if (dataModule != nullptr) provider_ = dataModule->getDataProvider();
}

int32_t OrvoAppServiceObject::submitRequest(const OrvoServiceRequest& request) {
  if (provider_ == nullptr) return 0;
  data_engine::IRequestService* service = provider_->requestService();
  if (service == nullptr) return 0;
  service->setMode(request.mode);
  // The text wins over the number: with id 7, value 5 and text "a" the target is (7, "a") and the
  // 5 is ignored; with an empty text it is (7, 5).
  if (!request.text.empty()) {
    service->setTarget(request.id, request.text);
  } else {
    service->setTarget(request.id, request.value);
  }
  return service->submit(request.submitValue);
}

void OrvoAppServiceObject::resetRequests(bool keep) {
  if (keep || provider_ == nullptr) return;
  data_engine::IRequestService* service = provider_->requestService();
  // Puts back the mode alone; the target from the last submitRequest is not touched here.
  if (service != nullptr) service->setMode(0);
}

void OrvoAppServiceObject::setListener(IOrvoAppServiceListener* listener) {
  if (listener == nullptr) return;
  // Stored before the observer is registered, so a notification that arrives during registration
  // already finds it. It is also kept without a provider, since the report methods reach it too.
  listener_.store(listener);
  if (provider_ == nullptr) return;
  data_engine::IUpdateService* updates = provider_->updateService();
  if (updates != nullptr) updates->addObserver(this);
}

void OrvoAppServiceObject::pushPendingText() {
  if (provider_ == nullptr) return;
  data_engine::IRequestService* requests = provider_->requestService();
  if (requests == nullptr) return;
  const std::string text = requests->pendingText();
  if (text.empty()) return;
  data_engine::IUpdateService* updates = provider_->updateService();
  if (updates == nullptr) return;
  // The plain notification goes out first, then the one with the text, both with the same three
  // numbers. An empty text sends neither.
  updates->notify(0, 2, 4);
  updates->notifyWithText(0, 2, 4, text, true);
}

int32_t OrvoAppServiceObject::getCurrentAdcode() {
  if (provider_ == nullptr) return 0;
  data_engine::AdcodeService* service = provider_->adcodeService();
  if (service == nullptr) return 0;
  int32_t code = 0;
  // A result of 0 means success here; with another result the code is dropped even if the service
  // wrote one.
  return service->currentCode(&code) == 0 ? code : 0;
}

int32_t OrvoAppServiceObject::queryAdcode(int32_t value) {
  if (provider_ == nullptr) return 0;
  data_engine::AdcodeService* service = provider_->adcodeService();
  if (service == nullptr) return 0;
  data_engine::AdcodeKey key;
  key.country = data_engine::AdcodeService::kCountryCode;
  key.value = value;
  return service->query(key);
}

bool OrvoAppServiceObject::queryByPoint(int64_t value, OrvoServiceQuery* query) {
  if (provider_ == nullptr || query == nullptr) return false;
  data_engine::IQueryService* service = provider_->queryService();
  if (service == nullptr) return false;
  std::string answer;
  const bool found = service->query(value, query->key, &answer);
  // Written whether or not something was found, so no answer from an earlier query remains.
  // Without a provider or service the old answer stays.
  query->answer = answer;
  return found;
}

void OrvoAppServiceObject::adcodesAtPoint(const OrvoServicePoint& point, std::vector<OrvoAdcodeEntry>* codes) {
  if (provider_ == nullptr || codes == nullptr) return;
  data_engine::AdcodeService* service = provider_->adcodeService();
  if (service == nullptr) return;
  int64_t x = 0;
  int64_t y = 0;
  // Both coordinates are converted before the query, so one bad value, such as x = 400, appends
  // nothing. Entries already in the list are kept.
  if (!AppServiceObjectMicroDegrees(point.x, &x) || !AppServiceObjectMicroDegrees(point.y, &y)) return;
  std::vector<int32_t> found;
  service->codesAtPoint(x, y, &found);
  for (int32_t code : found) {
    OrvoAdcodeEntry entry;
    entry.code = code;
    entry.provinceCode = code;
    entry.cityCode = code;
    codes->push_back(entry);
  }
}

void OrvoAppServiceObject::notifyUpdate(int32_t a, int32_t b, int32_t c) {
  if (provider_ == nullptr) return;
  data_engine::IUpdateService* updates = provider_->updateService();
  if (updates != nullptr) updates->notify(a, b, c);
}

void OrvoAppServiceObject::notifyUpdateWithText(int32_t a, int32_t b, int32_t c, const std::string& text, bool flag) {
  if (provider_ == nullptr) return;
  data_engine::IUpdateService* updates = provider_->updateService();
  if (updates != nullptr) updates->notifyWithText(a, b, c, text, flag);
}

int32_t OrvoAppServiceObject::queryAdcodeDetail(int32_t a, int32_t b, data_engine::AdcodeDetail* detail) {
  if (provider_ == nullptr) return -1;
  data_engine::AdcodeService* service = provider_->adcodeService();
  if (service == nullptr) return -1;
  data_engine::AdcodeDetail answer;
  const int32_t result = service->queryDetail(a, b, &answer);
  // Copied on failure as well, so the return value decides whether the detail means anything. A
  // caller that wants just the result may pass null.
  if (detail != nullptr) *detail = answer;
  return result;
}

std::string OrvoAppServiceObject::getPendingText() {
  if (provider_ == nullptr) return std::string();
  data_engine::IRequestService* requests = provider_->requestService();
  return requests != nullptr ? requests->pendingText() : std::string();
}

void OrvoAppServiceObject::forward(int32_t what, int32_t value) {
  // Loaded once into a local, so the null test and the call use the same pointer even if another
  // thread stores a new listener in between.
  IOrvoAppServiceListener* listener = listener_.load();
  if (listener != nullptr) listener->onServiceEvent(what, value);
}

// The kind of notification is not passed on: onUpdateStarted(3, 1) and onUpdateFailed(3, 1) both
// reach the listener as onServiceEvent(3, 1).
void OrvoAppServiceObject::reportStarted(int32_t what, int32_t value) { forward(what, value); }
void OrvoAppServiceObject::reportProgress(int32_t what, int32_t value) { forward(what, value); }
void OrvoAppServiceObject::reportFinished(int32_t what, int32_t value) { forward(what, value); }
void OrvoAppServiceObject::reportFailed(int32_t what, int32_t value) { forward(what, value); }
void OrvoAppServiceObject::onUpdateStarted(int32_t a, int32_t b) { forward(a, b); }
void OrvoAppServiceObject::onUpdateProgress(int32_t a, int32_t b) { forward(a, b); }
void OrvoAppServiceObject::onUpdateFinished(int32_t a, int32_t b) { forward(a, b); }
void OrvoAppServiceObject::onUpdateFailed(int32_t a, int32_t b) { forward(a, b); }
