#include "app/statistics_service.h"

#include <atomic>

namespace orvo_app {

namespace {

std::atomic<IStatisticsService*> g_statisticsService{nullptr};

}  // namespace

IStatisticsService* GetStatisticsService() { return g_statisticsService.load(std::memory_order_acquire); }

IStatisticsService* SetStatisticsService(IStatisticsService* service) {
  return g_statisticsService.exchange(service, std::memory_order_acq_rel);
}

}  // namespace orvo_app
