// Keys of the components that the view's application framework puts into
// its framework's service table for the map core: the view-callback binder,
// the indoor observer binder, the render-request binder, the texture-manager
// binder and the style-record component. They are one family of the
// service table (render/framework/framework_service_keys.h), a slot per
// kind.
//
// The accessors may be called from any thread of a view; the pointer they
// return carries no reference (the registry keeps the component alive while
// the view lives), so callers use it at once.
#pragma once

#include <stdint.h>

#include "render/framework/framework_service_keys.h"

namespace maco {

// The component kinds with a framework id.
enum class FrameworkComponent : int32_t {
  kViewCallback = 0,
  kIndoorObserver = 1,
  kRenderRequest = 2,
  kTextureManager = 3,
  kStyleRecord = 4,
};
inline constexpr int32_t kFrameworkComponentCount = 5;
static_assert(kFrameworkComponentCount == vitrel::kFrameworkComponentFamilySize,
              "one service slot per framework component kind");

// The family of the components in the service table, and the key of `kind`
// (invalid for a value outside the kinds).
inline constexpr vitrel::ServiceFamily<vitrel::RegistryObject> kFrameworkComponents{
    vitrel::ServiceSlot::kFrameworkComponentsFirst, kFrameworkComponentCount};
constexpr vitrel::ServiceKey<vitrel::RegistryObject> FrameworkComponentKey(FrameworkComponent kind) {
  return kFrameworkComponents.At(static_cast<int32_t>(kind));
}

// The component of `kind` in `framework`'s object registry, or null when the
// framework is null, has no registry, or the view registered no such
// component (or removed it).
vitrel::RegistryObject* GetFrameworkComponent(vitrel::Framework* framework, FrameworkComponent kind);

// The view-callback and indoor observer binders. The render-request and
// texture-manager binders have typed accessors beside their interfaces
// (map_base/core/param/view_services.h), which look them up under the ids here.
vitrel::RegistryObject* GetViewCallbackComponent(vitrel::Framework* framework);
vitrel::RegistryObject* GetIndoorObserverComponent(vitrel::Framework* framework);

}  // namespace maco
