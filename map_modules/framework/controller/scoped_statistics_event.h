// The usage-statistics record built on the stack lives in the application
// layer, where the cloud resources of the styles reach it too.
#pragma once

#include "app/scoped_statistics_event.h"

namespace veld {

using orvo_app::kStatisticsMainTypeMap;
using orvo_app::kStatisticsSubTypeMap;
using orvo_app::ScopedStatisticsEvent;

}  // namespace veld
