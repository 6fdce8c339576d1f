#include "map_base/plugins/map_core_creators.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/areas/effect/area_parser.h"
#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/areas/effect/area_render_style.h"
#include "map_base/areas/effect/vector_component_render_style.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/models/model_effect_creators.h"
#include "map_base/roads/effect/line_creators.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"

namespace maco {

namespace {

// Adopts the one reference a creator hands back.
template <class T>
vitrel::SmartPtr<vitrel::RefCounted> Adopted(T* made) {
  return vitrel::SmartPtr<vitrel::RefCounted>::Adopt(made);
}

std::mutex g_contributor_lock;

std::vector<MapCoreCreatorContributor>& Contributors() {
  static std::vector<MapCoreCreatorContributor> contributors;
  return contributors;
}

}  // namespace

void InstallMapCoreCreatorContributor(MapCoreCreatorContributor contributor) {
  if (contributor == nullptr) return;
  std::lock_guard<std::mutex> guard(g_contributor_lock);
  std::vector<MapCoreCreatorContributor>& contributors = Contributors();
  if (std::find(contributors.begin(), contributors.end(), contributor) == contributors.end()) {
    contributors.push_back(contributor);
  }
}

MapCoreCreatorTables BuildMapCoreCreatorTables(vitrel::Framework* framework) {
  MapCoreCreatorTables tables;

  // Lines: the five line types.
  LineCreatorTables lines;
  RegisterLineCreators(&lines);
  tables.parsers = std::move(lines.parsers);
  tables.effects_a = std::move(lines.effects_a);
  tables.effects_b = std::move(lines.effects_b);
  tables.param_buffers = std::move(lines.param_buffers);
  for (auto& entry : lines.styles) {
    EffectCreator style = entry.second;
    const int32_t type = entry.first;
    tables.styles[type] = [style, type](vitrel::Framework*, const LayoutStyleRecord*, int32_t flag) {
      return style(type, flag, 0);
    };
  }

  // Areas: table A makes the unlit area effects, table B the lit ones, so
  // they switch with the table the selector installs for the pipeline level;
  // the argument picks the per-feature colour effect.
  tables.parsers[kAreaParamKind] = [](int32_t, int32_t, int32_t) {
    return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<AreaParser>());
  };
  tables.effects_a[kAreaParamKind] = [](int32_t, int32_t argument, int32_t) {
    return Adopted(CreateAreaRenderEffect(false, argument));
  };
  tables.effects_b[kAreaParamKind] = [](int32_t, int32_t argument, int32_t) {
    return Adopted(CreateAreaRenderEffect(true, argument));
  };
  tables.param_buffers[kAreaParamKind] = [](int32_t, int32_t, int32_t) { return Adopted(CreateAreaParamBuffer()); };
  tables.styles[kAreaParamKind] = [](vitrel::Framework*, const LayoutStyleRecord*, int32_t flag) {
    return Adopted(CreateAreaRenderStyle(flag));
  };

  // Traffic: the mesh lays itself out; only its parameter buffer is made by
  // type.
  tables.param_buffers[kTrafficParamKind] = [](int32_t, int32_t, int32_t) {
    return Adopted(CreateTrafficParamBuffer());
  };

  // Vector components: light parameter buffer and style.
  tables.param_buffers[kVectorComponentKind] = [](int32_t, int32_t, int32_t) {
    return Adopted(CreateLightParamBuffer());
  };
  tables.styles[kVectorComponentKind] = [](vitrel::Framework*, const LayoutStyleRecord*, int32_t flag) {
    return Adopted(CreateVectorComponentRenderStyle(flag));
  };

  // Models: the glTF (1200) and custom (1201) model effects, the same in
  // both tables; the entities pick their lit or plain kind themselves.
  AddModelEffectCreators(&tables.effects_a);
  AddModelEffectCreators(&tables.effects_b);

  std::vector<MapCoreCreatorContributor> contributors;
  {
    std::lock_guard<std::mutex> guard(g_contributor_lock);
    contributors = Contributors();
  }
  for (MapCoreCreatorContributor contributor : contributors) contributor(&tables, framework);
  return tables;
}

bool RegisterMapCoreCreators(vitrel::Framework* framework, vitrel::ComponentTable* components) {
  vitrel::ServiceTable services(framework);
  if (!services.IsOpen() || components == nullptr) return false;
  MapCoreCreatorTables tables = BuildMapCoreCreatorTables(framework);
  bool ok = true;

  auto selector = vitrel::MakeSmart<EffectCreatorSelector>(framework, components);
  if (services.Add(kEffectCreatorSelectorService, selector.Get()) && selector->Start()) {
    selector->SetTables(std::move(tables.effects_a), std::move(tables.effects_b), std::move(tables.param_buffers));
  } else {
    ok = false;
  }

  auto dispatcher = vitrel::MakeSmart<EffectDispatcher>(framework, components);
  if (!services.Add(kEffectDispatcherService, dispatcher.Get()) || !dispatcher->Start(std::move(tables.styles))) {
    ok = false;
  }

  // The kind-8 table is the parser table; the delegate holder publishes its
  // Create. The kind-15 table starts empty: its factories are the device
  // message handlers'.
  auto parsers = vitrel::MakeSmart<ParserCreatorTable>(framework);
  CreatorMap parser_factories = ParserCreatorTable::FromEffectCreators(std::move(tables.parsers));
  if (!RegisterCreatorTable(framework, kCreatorTableKind8Service, parsers.Get(), parser_factories)) ok = false;
  auto kind15 = vitrel::MakeSmart<CreatorTableKind15>(framework);
  CreatorMap kind15_factories;
  if (!RegisterCreatorTable(framework, kCreatorTableKind15Service, kind15.Get(), kind15_factories)) ok = false;
  return ok;
}

void UnregisterMapCoreCreators(vitrel::Framework* framework) {
  vitrel::ServiceTable services(framework);
  services.Remove(kEffectCreatorSelectorService);
  services.Remove(kEffectDispatcherService);
  services.Remove(kCreatorTableKind8Service);
  services.Remove(kCreatorTableKind15Service);
  services.Remove(kCreatorDelegateHolderService);
}

}  // namespace maco
