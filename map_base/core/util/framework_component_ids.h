// Ids of the components that the view's application framework puts into its
// framework's object registry for the map core: the view-callback binder,
// the indoor observer binder, the render-request binder, the texture-manager
// binder and the style-record component. Each id is drawn once from the
// engine's process-wide id counter during static initialisation, so no two
// kinds share an id and none collides with another counter-drawn id.
//
// The accessors may be called from any thread of a view; the pointer they
// return carries no reference (the registry keeps the component alive while
// the view lives), so callers use it at once.
#pragma once

#include <stdint.h>

namespace vitrel {
class Framework;
class RegistryObject;
}  // namespace vitrel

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

// The id of `kind` (drawn on first use at the latest; the start-up
// initialiser draws all of them before any view exists).
int32_t GetComponentId(FrameworkComponent kind);

// Draws the ids now if they are not drawn yet (start-up runs it; calling it
// again changes nothing).
void RegisterComponentIds();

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
