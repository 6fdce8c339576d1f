// The collision filter base lives with the common collision dispatch
// (map_base/common/), where the custom scene's filter reaches it too; the
// building sources keep including it by this name.
#pragma once

#include "map_base/common/base_collision_filter.h"
