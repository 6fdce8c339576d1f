/*
 * Stores the thread pointer and takes over the callbacks; destroying the container leaves the
 * thread alone.
 */
#include "map_data/render_container.h"

#include <utility>

namespace data_engine {

RenderContainerImp::RenderContainerImp(orvo_app::MessageThread* thread, RenderContainerCallbacks callbacks)
    : thread_(thread), callbacks_(std::move(callbacks)) {}

RenderContainerImp::~RenderContainerImp() = default;

}  // namespace data_engine
