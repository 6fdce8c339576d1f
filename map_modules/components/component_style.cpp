/*
 * Keeps style managers under source keys in a service of the framework and looks up single style
 * tables in them. ComponentStyleSourcesOf creates the service on demand, whereas
 * FindComponentStyle only reads it: a framework that has no sources yet gets the empty answer and
 * nothing is registered.
 */
#include "map_modules/components/component_style.h"

#include <utility>

#include "map_base/core/style/style_record_builders.h"

namespace veld {

bool ComponentStyleSources::add(uint64_t key, vitrel::SmartPtr<maco::StyleManager> style) {
  if (key == kComponentStyleNoSource || style == nullptr) return false;
  // A null style was turned away above, so a null answer from find means that the key holds
  // nothing.
  m_sources[key] = std::move(style);
  return true;
}

bool ComponentStyleSources::remove(uint64_t key) { return m_sources.erase(key) != 0; }

vitrel::SmartPtr<maco::StyleManager> ComponentStyleSources::find(uint64_t key) const {
  auto found = m_sources.find(key);
  return found != m_sources.end() ? found->second : vitrel::SmartPtr<maco::StyleManager>();
}

vitrel::SmartPtr<ComponentStyleSources> ComponentStyleSourcesOf(vitrel::Framework* framework) {
  if (framework == nullptr) return vitrel::SmartPtr<ComponentStyleSources>();
  vitrel::ServiceTable services(framework);
  vitrel::SmartPtr<ComponentStyleSources> sources = services.Find(kComponentStyleSourcesService);
  if (sources != nullptr) return sources;
  sources = vitrel::MakeSmart<ComponentStyleSources>();
  services.Add(kComponentStyleSourcesService, sources.Get());
  // Asks the table again after adding, so the caller gets the object that is registered and not
  // just the local one.
  return services.Find(kComponentStyleSourcesService);
}

ComponentStyle FindComponentStyle(vitrel::Framework* framework, uint64_t sourceKey, int64_t styleId, int32_t kind) {
  ComponentStyle found;
  if (framework == nullptr || sourceKey == kComponentStyleNoSource) return found;
  vitrel::SmartPtr<ComponentStyleSources> sources = vitrel::ServiceTable(framework).Find(kComponentStyleSourcesService);
  vitrel::SmartPtr<maco::StyleManager> style = sources != nullptr ? sources->find(sourceKey) : nullptr;
  if (style == nullptr) return found;
  // The id becomes unsigned before it is split, so the shift brings in no sign bits:
  // 0x0000000500000002 gives style id 5 and sub-id 2.
  const uint64_t id = static_cast<uint64_t>(styleId);
  vitrel::SmartPtr<maco::StyleFileRecord> record =
      maco::FindStyleFileRecord(style.Get(), static_cast<int32_t>(static_cast<uint32_t>(id >> 32)),
                                static_cast<int32_t>(static_cast<uint32_t>(id & 0xFFFFFFFFu)), kind);
  if (record == nullptr) return found;
  found.state = record->IsCleared() ? kComponentStyleCleared : kComponentStyleLoaded;
  found.table = vitrel::SmartPtr<maco::StyleRecordTable>(record.Get());
  return found;
}

}  // namespace veld
