// Tile states: the values of the state word of every grid resource. The word
// crosses threads (logic, pool and render), so it lives in the resource's
// atomic state (vitrel::GraphicsResource::GetState / SetState).
#pragma once

#include <stdint.h>

#include "render/framework/graphics_resource.h"

namespace vitrel {

enum EResourceState : int32_t {
  kTileNeedsData = 0,           // the next update hands it to the loader
  kTileQueuedLocal = 1,         // queued for the local provider
  kTileConsumed = 2,            // only consumed: read as "reset to 0"
  kTileNeedsOnline = 3,         // needs online data; handed to the loader too
  kTileRequested = 4,           // the next update looks its record up in the data cache
  kTileExpansionEntrusted = 5,  // record taken, expansion task entrusted
  kTileHeldByExpansion = 6,     // held by the running expansion task
  kTileExpanded = 7,            // batches packed, to be committed
  kTileQueuedForCreation = 8,   // committed to the resource queue
  kTileComplete = 9,            // GPU objects exist
  kTileNoData = 10,             // the key has no data
};

// The resource queue uses the same words for its wrappers.
static_assert(kTileExpanded == kResourceNotCreated, "a wrapper the queue could not create goes back to expanded");
static_assert(kTileQueuedForCreation == kResourceQueued, "commit state");
static_assert(kTileComplete == kResourceCreated, "creation state");

}  // namespace vitrel
