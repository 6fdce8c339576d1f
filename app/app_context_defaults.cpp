// The built-in services of AppContext: the defaults each context starts
// with until the host installs its own (AppContext::Defaults), made with
// the context that some of them read. The services are declared below the
// context; this file, part of the context's implementation, builds on them.
#include "app/app_context.h"
#include "app/assets_reader.h"
#include "app/cloud_config_service.h"
#include "app/default_host_services.h"
#include "app/region_checker.h"
#include "app/theme_resource_loader.h"
#include "network/network_service_manager.h"

namespace orvo_app {

struct AppContext::Defaults {
  explicit Defaults(const AppContext* context) : assetsReader(context), resourceLoader(context) {}
  SystemLogSink logSink;
  NullErrorReporter errorReporter;
  NoopHostService secondNoop;
  FileAssetsReader assetsReader;
  ImageDecoderService imageDecoder;
  NoopHostService deviceInfo;
  DefaultEighthService eighth;
  DefaultEleventhService eleventh;
  DefaultCloudConfigService cloudConfig;
  NoopHostService themeColorTokens;
  ThemeResourceLoader resourceLoader;
  NoopHostService fifteenth;
  ClockService clock;
  RegionChecker regionChecker;
};

AppContext::AppContext(ProcessTag) : defaults_(std::make_unique<Defaults>(this)) {
  // The process's one thread service posts main-thread work through this
  // context's forwarder.
  installDefaults(ThreadService::instance(&forwarder_));
}

AppContext::AppContext() : defaults_(std::make_unique<Defaults>(this)) {
  installDefaults(ThreadService::instance(AppContext::get().mainThreadForwarder()));
}

void AppContext::installDefaults(ThreadService* threadService) {
  services_.logSink = &defaults_->logSink;
  services_.errorReporter = &defaults_->errorReporter;
  services_.secondNoopService = &defaults_->secondNoop;
  services_.assetsReader = &defaults_->assetsReader;
  services_.imageDecoder = &defaults_->imageDecoder;
  services_.deviceInfo = &defaults_->deviceInfo;
  services_.eighthService = &defaults_->eighth;
  services_.networkService = lbs::network::NetworkServiceManager::instance();
  services_.eleventhService = &defaults_->eleventh;
  services_.cloudConfigService = &defaults_->cloudConfig;
  services_.themeColorTokenService = &defaults_->themeColorTokens;
  services_.resourceLoader = &defaults_->resourceLoader;
  services_.fifteenthService = &defaults_->fifteenth;
  services_.messageThreadFactory = threadService;
  services_.clockService = &defaults_->clock;
  services_.regionChecker = &defaults_->regionChecker;
  moduleState_ = std::make_unique<ModuleStateFacade>(this);
}

AppContext::~AppContext() = default;

}  // namespace orvo_app
