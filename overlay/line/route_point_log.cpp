/*
 * Keeps the per-point log switch in one atomic flag; relaxed order suffices because it guards no
 * other data.
 */
#include "overlay/line/route_point_log.h"

#include <atomic>

namespace veld {

namespace {
std::atomic<bool> g_routePointLog{false};
}  // namespace

bool RoutePointLogEnabled() { return g_routePointLog.load(std::memory_order_relaxed); }
void SetRoutePointLogEnabled(bool on) { g_routePointLog.store(on, std::memory_order_relaxed); }

}  // namespace veld
