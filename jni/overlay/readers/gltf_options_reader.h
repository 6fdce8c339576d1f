// The glTF model reader (type code 13) and the model overlay property
// handlers "tapClick" and "isAnimated".
#pragma once

#include "jni/overlay/property_handler_registry.h"
#include "jni/overlay/readers/bound_options_reader.h"
#include "jni/overlay/readers/options_reader_registry.h"

class GLTFOverlayOptions;

namespace orvo_jni {

struct GLTFOverlayOptionsBinding;

// Copies position, orientation, scale, the model bytes (one block, at every
// read), its named resources, the animation index, the zoom range and the
// info-window image into the glTF options; the overlay gets nothing.
class GLTFOverlayOptionsReader : public BoundOptionsReader<GLTFOverlayOptionsBinding, GLTFOverlayOptions, GLOverlay> {
 public:
  GLTFOverlayOptionsReader();

 protected:
  void ReadBound(GLTFOverlayOptionsBinding& java, GLTFOverlayOptions* options, GLOverlay* overlay) override;
};

class ModelPropertyModule : public PropertyHandlerModule {
 public:
  void RegisterHandlers(PropertyHandlerMap& map) const override;
};

}  // namespace orvo_jni
