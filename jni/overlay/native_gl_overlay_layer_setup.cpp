// The construction of NativeGlOverlayLayer: a new layer files the options
// readers and property handlers of every overlay kind with its registries.
// The readers and handlers are declared below the layer and their bodies
// call it; this source of the layer's own builds on them.
#include <memory>
#include <utility>

#include "jni/overlay/layer_property_handlers.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/property_handler_registry.h"
#include "jni/overlay/readers/options_reader_registry.h"
#include "jni/overlay/readers/overlay_layer_readers.h"

namespace orvo_jni {

NativeGlOverlayLayer::NativeGlOverlayLayer(int64_t engine, OverlayLayerTarget target,
                                           std::shared_ptr<void> managerOwner,
                                           std::shared_ptr<const OverlayFactory> factory)
    : engine_(engine),
      overlayManager_(target),
      managerOwner_(std::move(managerOwner)),
      overlayFactory_(factory != nullptr ? std::move(factory) : std::make_shared<OverlayFactory>()),
      readerRegistry_(std::make_shared<OptionsReaderRegistry>()),
      propertyHandlers_(std::make_shared<PropertyHandlerRegistry>()),
      callbacks_(std::make_shared<OverlayLayerCallbacks>()) {
  RegisterOverlayLayerReaders(*readerRegistry_);
  RegisterOverlayLayerPropertyModules(*propertyHandlers_);
  overlayManager_.JoinListener(this);
  overlayManager_.SetResourceProvider(callbacks_);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  PublishLocked();
}

}  // namespace orvo_jni
