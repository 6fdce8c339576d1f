// The styles components find their looks in: style managers a view keeps
// under source keys (its framework's service), and the look-up of one
// style table of a source by its style id. Logic thread only (the sources
// are set and asked there; a style table found is shared with the style
// manager that holds it).
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace veld {

// The state of a style table found: none (no source, no table of the id
// and kind), loaded (its items may be read) or cleared (its data was
// dropped; it waits to be read again).
inline constexpr int32_t kComponentStyleNone = 0;
inline constexpr int32_t kComponentStyleLoaded = 1;
inline constexpr int32_t kComponentStyleCleared = 2;
// The source key that names no source.
inline constexpr uint64_t kComponentStyleNoSource = 0;

// The style managers of a view by source key.
class ComponentStyleSources : public vitrel::RegistryObject {
 public:
  // Keeps `style` under `key`, replacing the style kept there; false (and
  // nothing kept) for the key that names no source or a null style.
  bool add(uint64_t key, vitrel::SmartPtr<maco::StyleManager> style);
  // False when nothing was kept under `key`.
  bool remove(uint64_t key);
  vitrel::SmartPtr<maco::StyleManager> find(uint64_t key) const;

 private:
  std::unordered_map<uint64_t, vitrel::SmartPtr<maco::StyleManager>> m_sources;
};
inline constexpr vitrel::ServiceKey<ComponentStyleSources> kComponentStyleSourcesService{
    vitrel::ServiceSlot::kComponentStyleSources};

// The framework's style sources, made when it has none; null without a
// framework.
vitrel::SmartPtr<ComponentStyleSources> ComponentStyleSourcesOf(vitrel::Framework* framework);

// A style table found with its state; the table is null unless the state
// is loaded or cleared.
struct ComponentStyle {
  vitrel::SmartPtr<maco::StyleRecordTable> table;
  int32_t state = kComponentStyleNone;
  bool loaded() const { return state == kComponentStyleLoaded && table != nullptr; }
};

// The style table of `styleId` (its record's style id in the high half,
// sub-id in the low half) of the style-file kind `kind` in the source the
// framework keeps under `sourceKey`. None without framework, sources, a
// source of the key, or a record of that id and kind.
ComponentStyle FindComponentStyle(vitrel::Framework* framework, uint64_t sourceKey, int64_t styleId, int32_t kind);

}  // namespace veld
