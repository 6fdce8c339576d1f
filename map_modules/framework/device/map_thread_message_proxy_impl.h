// The device's side of IMapThreadMessageProxy: map views post through it to
// the executors of the device that holds them.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

class CGLRenderDevice;

// The device's proxy (the device owns it).
class MapThreadMessageProxyImpl : public IMapThreadMessageProxy {
 public:
  explicit MapThreadMessageProxyImpl(CGLRenderDevice* device) : m_device(device) {}
  ~MapThreadMessageProxyImpl() override {}

  void post(EMsgExecutorThreadType type, const ExcectorFunc& task, std::shared_ptr<bool> lifeFlag,
            unsigned long delayMillis, const FailedFunc& failed) override;
  CancelableHolderPtr cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& task,
                                     std::shared_ptr<bool> lifeFlag, unsigned long delayMillis,
                                     const FailedFunc& failed) override;
  void postViewMessage(EMsgExecutorThreadType type, std::shared_ptr<MapViewMessage> message,
                       std::shared_ptr<bool> lifeFlag, int32_t engineId, const FailedFunc& failed) override;

 private:
  // The task with the life-flag check around it.
  static ExcectorFunc WrapTask(const ExcectorFunc& task, std::shared_ptr<bool> lifeFlag, const FailedFunc& failed);

  CGLRenderDevice* m_device;
};

}  // namespace veld
