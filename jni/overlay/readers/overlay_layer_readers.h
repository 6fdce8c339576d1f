// The readers an overlay layer files with its options reader registry: the
// shape readers of every build and the readers of the other overlay kinds.
#pragma once

#include "jni/overlay/readers/options_reader_registry.h"

namespace orvo_jni {

// Files the readers this build has (markers, polylines, arcs, circles,
// polygons and ground overlays) with `registry`; codes it holds already keep
// their readers.
void RegisterDefaultReaders(OptionsReaderRegistry* registry);

// Registers the readers of the overlay layer (type codes 2, 7, 5, 6, 8, 10,
// 15, 3, 16, 12, 17, 18, 19, 20, 9, 22, 13, 24, 26): the shape readers of
// RegisterDefaultReaders and the readers of the other kinds.
void RegisterOverlayLayerReaders(OptionsReaderRegistry& registry);

}  // namespace orvo_jni
