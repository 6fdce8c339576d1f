#include "map_base/core/layout/effect_creator_tables.h"

#include <utility>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "render/base/state_machine.h"
#include "render/system/technique.h"

namespace maco {

static_assert(kParserCreatorTableService.slot() == kCreatorTableKind8Service.slot(),
              "the parser table is the kind-8 creator table");

namespace {

// Component ids drawn once at start-up.
const int32_t g_style_object_creator_id = static_cast<int32_t>(vitrel::NextUniqueId());
const int32_t g_effect_dispatch_id = static_cast<int32_t>(vitrel::NextUniqueId());

template <class T>
vitrel::SmartPtr<T> FindComponentAs(vitrel::ComponentTable* table, int32_t id) {
  if (table == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> found = table->Find(id);
  return vitrel::SmartPtr<T>(dynamic_cast<T*>(found.Get()));
}

}  // namespace

vitrel::ComponentTable* FindComponentTable(vitrel::Framework* framework) {
  auto* core = dynamic_cast<::CoreUserParameter*>(GetCullServices(framework));
  return core != nullptr ? core->GetPointLights().GetComponentTable() : nullptr;
}

// ---------------------------------------------------------------------------
// StyleObjectCreator

int32_t StyleObjectCreator::ComponentId() { return g_style_object_creator_id; }

vitrel::SmartPtr<StyleObjectCreator> StyleObjectCreator::Find(vitrel::ComponentTable* table) {
  return FindComponentAs<StyleObjectCreator>(table, ComponentId());
}

vitrel::SmartPtr<vitrel::RefCounted> StyleObjectCreator::CreateEffect(int32_t type, int32_t a, int32_t b) const {
  return effect_creator ? effect_creator(type, a, b) : nullptr;
}

vitrel::SmartPtr<vitrel::RefCounted> StyleObjectCreator::CreateSecond(int32_t type, int32_t a, int32_t b) const {
  return second_creator ? second_creator(type, a, b) : nullptr;
}

// ---------------------------------------------------------------------------
// EffectCreatorSelector

EffectCreatorSelector::EffectCreatorSelector(vitrel::Framework* framework, vitrel::ComponentTable* components)
    : framework_(framework), components_(vitrel::SmartPtr<vitrel::ComponentTable>(components)) {}

EffectCreatorSelector::~EffectCreatorSelector() {
  // The installed callables refer to this selector's tables.
  if (vitrel::SmartPtr<StyleObjectCreator> creator = StyleObjectCreator::Find(components_.Get())) {
    creator->effect_creator = nullptr;
    creator->second_creator = nullptr;
  }
  if (observing_ && framework_ != nullptr && framework_->GetStateMachine() != nullptr) {
    framework_->GetStateMachine()->RemoveObserver(
        vitrel::kStateTableInt, kIntStateRenderEffect,
        vitrel::StateObserver::Bind(this, &EffectCreatorSelector::OnPipelineLevel), this);
  }
}

bool EffectCreatorSelector::Start() {
  if (!components_) return false;
  vitrel::SmartPtr<StyleObjectCreator> creator = vitrel::MakeSmart<StyleObjectCreator>();
  if (!components_->Add(StyleObjectCreator::ComponentId(), creator.Get())) return false;
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  Install(states != nullptr ? states->GetInt(kIntStateRenderEffect) : 0);
  if (states != nullptr) {
    observing_ = states->AddObserver(vitrel::kStateTableInt, kIntStateRenderEffect,
                                     vitrel::StateObserver::Bind(this, &EffectCreatorSelector::OnPipelineLevel), this);
  }
  return true;
}

void EffectCreatorSelector::SetTables(EffectCreatorTable basic, EffectCreatorTable advanced,
                                      EffectCreatorTable common) {
  basic_ = std::move(basic);
  advanced_ = std::move(advanced);
  common_ = std::move(common);
}

vitrel::SmartPtr<vitrel::RefCounted> EffectCreatorSelector::Create(const EffectCreatorTable& table, int32_t type,
                                                                   int32_t a, int32_t b) const {
  auto it = table.find(type);
  if (it == table.end() || !it->second) return nullptr;
  return it->second(type, a, b);
}

void EffectCreatorSelector::Install(int32_t level) {
  vitrel::SmartPtr<StyleObjectCreator> creator = StyleObjectCreator::Find(components_.Get());
  if (!creator) return;
  // The callables look the tables up when called, so tables handed over
  // later are seen at once.
  creator->second_creator = [this](int32_t type, int32_t a, int32_t b) { return Create(common_, type, a, b); };
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  if (level == kPipelineLevelBasic) {
    creator->effect_creator = [this](int32_t type, int32_t a, int32_t b) { return Create(basic_, type, a, b); };
    if (states != nullptr) states->SetInt(kIntStateCreatorFamily, 1);
  } else if ((level & kPipelineLevelAdvancedBit) != 0) {
    creator->effect_creator = [this](int32_t type, int32_t a, int32_t b) { return Create(advanced_, type, a, b); };
    if (states != nullptr) states->SetInt(kIntStateCreatorFamily, 0);
  }
}

void EffectCreatorSelector::OnPipelineLevel(int32_t* level) {
  if (level != nullptr) Install(*level);
}

// ---------------------------------------------------------------------------
// EffectDispatcher

CreatorMap ParserCreatorTable::FromEffectCreators(EffectCreatorTable parsers) {
  CreatorMap factories;
  for (auto& entry : parsers) {
    if (!entry.second) continue;
    const int32_t type = entry.first;
    EffectCreator creator = std::move(entry.second);
    factories[type] = [type, creator](int32_t variant) { return creator(type, variant, 0); };
  }
  return factories;
}

vitrel::SmartPtr<ParserCreatorTable> ParserCreatorTable::Find(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kParserCreatorTableService);
}

// ---------------------------------------------------------------------------
int32_t EffectDispatchComponent::ComponentId() { return g_effect_dispatch_id; }

vitrel::SmartPtr<EffectDispatchComponent> EffectDispatchComponent::Find(vitrel::ComponentTable* table) {
  return FindComponentAs<EffectDispatchComponent>(table, ComponentId());
}

EffectDispatcher::~EffectDispatcher() {
  if (vitrel::SmartPtr<EffectDispatchComponent> component = EffectDispatchComponent::Find(components_.Get())) {
    component->dispatch = nullptr;
  }
}

bool EffectDispatcher::Start(EffectHandlerTable handlers) {
  handlers_ = std::move(handlers);
  if (!components_) return false;
  vitrel::SmartPtr<EffectDispatchComponent> component = vitrel::MakeSmart<EffectDispatchComponent>();
  component->dispatch = [this](int32_t type, vitrel::Framework* framework, const LayoutStyleRecord* record,
                               int32_t flag) { return Dispatch(type, framework, record, flag); };
  return components_->Add(EffectDispatchComponent::ComponentId(), component.Get());
}

vitrel::SmartPtr<vitrel::RefCounted> EffectDispatcher::Dispatch(int32_t type, vitrel::Framework* framework,
                                                                const LayoutStyleRecord* record, int32_t flag) const {
  auto it = handlers_.find(type);
  if (it == handlers_.end() || !it->second) return nullptr;
  return it->second(framework, record, flag);
}

}  // namespace maco
