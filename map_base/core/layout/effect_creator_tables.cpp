/*
 * Creates effects, style objects and parsers through callables looked up by type. The selector
 * follows the pipeline level and tells its style-object creator which table family to publish;
 * workers then read the published set through one atomic pointer, without a lock. The dispatcher
 * takes a separate path: it registers a component whose callable leads back to the dispatcher's
 * handler table. Both controllers put their components into the view's component table at Start
 * and disable them on destruction, since others may still hold them.
 */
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

// A null table, an unknown type and an empty callable all answer null. The type is passed on too,
// so one callable can serve several types.
vitrel::SmartPtr<vitrel::RefCounted> CreateFrom(const EffectCreatorTable* table, int32_t type, int32_t a, int32_t b) {
  if (table == nullptr) return nullptr;
  auto it = table->find(type);
  if (it == table->end() || !it->second) return nullptr;
  return it->second(type, a, b);
}

// The cast yields null when the component under the id is of another class. `found` keeps the
// component alive until the result holds its own reference.
template <class T>
vitrel::SmartPtr<T> FindComponentAs(vitrel::ComponentTable* table, int32_t id) {
  if (table == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> found = table->Find(id);
  return vitrel::SmartPtr<T>(dynamic_cast<T*>(found.Get()));
}

}  // namespace

// Null when the framework's cull services are absent or are not a CoreUserParameter.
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
  // The acquire load pairs with the release store in Publish, so a worker that sees a new set also
  // sees its tables completely filled.
  return CreateFrom(current_.load(std::memory_order_acquire)->effects, type, a, b);
}

vitrel::SmartPtr<vitrel::RefCounted> StyleObjectCreator::CreateSecond(int32_t type, int32_t a, int32_t b) const {
  return CreateFrom(current_.load(std::memory_order_acquire)->common, type, a, b);
}

void StyleObjectCreator::SetTables(EffectCreatorTable basic, EffectCreatorTable advanced, EffectCreatorTable common) {
  auto tables = std::make_unique<Tables>();
  tables->basic = std::move(basic);
  tables->advanced = std::move(advanced);
  tables->common = std::move(common);
  // The sets point at members of this heap object, which stays in place when kept_ grows. The none
  // family has no effect table, but CreateSecond still works with it.
  tables->sets[static_cast<int32_t>(Family::kNone)] = EffectCreatorSet{nullptr, &tables->common};
  tables->sets[static_cast<int32_t>(Family::kBasic)] = EffectCreatorSet{&tables->basic, &tables->common};
  tables->sets[static_cast<int32_t>(Family::kAdvanced)] = EffectCreatorSet{&tables->advanced, &tables->common};
  // Earlier tables are kept because a worker may still be creating from them, so each call adds to
  // the memory held until the creator goes.
  kept_.push_back(std::move(tables));
  Publish();
}

// May come before SetTables: the family is remembered and takes effect once tables arrive. It also
// ends the state that Clear leaves.
void StyleObjectCreator::Install(Family family) {
  family_ = family;
  cleared_ = false;
  Publish();
}

// The flag lasts, so a later SetTables stores its tables but still publishes the empty set until
// the next Install.
void StyleObjectCreator::Clear() {
  cleared_ = true;
  Publish();
}

void StyleObjectCreator::Publish() {
  const EffectCreatorSet* set = &kEmptySet;
  // The newest tables with the current family; before the first SetTables there are none and the
  // empty set stays in use.
  if (!cleared_ && !kept_.empty()) set = &kept_.back()->sets[static_cast<int32_t>(family_)];
  current_.store(set, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// EffectCreatorSelector

EffectCreatorSelector::EffectCreatorSelector(vitrel::Framework* framework, vitrel::ComponentTable* components)
    : framework_(framework),
      components_(vitrel::SmartPtr<vitrel::ComponentTable>(components)),
      creator_(vitrel::MakeSmart<StyleObjectCreator>()) {}

EffectCreatorSelector::~EffectCreatorSelector() {
  // Nothing is created through the selector's creator once it is gone.
  if (started_) creator_->Clear();
  // The observer is bound to a raw `this`, so it must be gone before the object is. Removal names
  // the same state, method and owner as AddObserver in Start.
  if (observing_ && framework_ != nullptr && framework_->GetStateMachine() != nullptr) {
    framework_->GetStateMachine()->RemoveObserver(
        vitrel::kStateTableInt, kIntStateRenderEffect,
        vitrel::StateObserver::Bind(this, &EffectCreatorSelector::OnPipelineLevel), this);
  }
}

bool EffectCreatorSelector::Start() {
  if (!components_ || started_) return false;
  if (!components_->Add(StyleObjectCreator::ComponentId(), creator_.Get())) return false;
  // Must be set before Install, which does nothing while the selector is not started.
  started_ = true;
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  // Observing reports later changes, so the current level is installed by hand. Without a state
  // machine, level 0 matches no branch and only the common table creates.
  Install(states != nullptr ? states->GetInt(kIntStateRenderEffect) : 0);
  if (states != nullptr) {
    observing_ = states->AddObserver(vitrel::kStateTableInt, kIntStateRenderEffect,
                                     vitrel::StateObserver::Bind(this, &EffectCreatorSelector::OnPipelineLevel), this);
  }
  return true;
}

void EffectCreatorSelector::SetTables(EffectCreatorTable basic, EffectCreatorTable advanced,
                                      EffectCreatorTable common) {
  // Works before Start as well; the creator holds the tables until a family is installed.
  creator_->SetTables(std::move(basic), std::move(advanced), std::move(common));
}

void EffectCreatorSelector::Install(int32_t level) {
  if (!started_) return;
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  // Level 1 must match exactly, while the advanced case tests one bit: 0x11 is advanced, and 2
  // leaves both the creator and the state as they were.
  if (level == kPipelineLevelBasic) {
    creator_->Install(StyleObjectCreator::Family::kBasic);
    if (states != nullptr) states->SetInt(kIntStateCreatorFamily, 1);
  } else if ((level & kPipelineLevelAdvancedBit) != 0) {
    creator_->Install(StyleObjectCreator::Family::kAdvanced);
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
    // Skipped, so that Has does not report a type whose creator is empty.
    if (!entry.second) continue;
    const int32_t type = entry.first;
    EffectCreator creator = std::move(entry.second);
    // Fits the three-argument creator to the one-argument factory: for type 7, a call with variant
    // 3 becomes creator(7, 3, 0).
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
  // The component may outlive the dispatcher and its callable holds a raw `this`; once that is
  // emptied, the component's Dispatch answers null.
  if (vitrel::SmartPtr<EffectDispatchComponent> component = EffectDispatchComponent::Find(components_.Get())) {
    component->dispatch = nullptr;
  }
}

bool EffectDispatcher::Start(EffectHandlerTable handlers) {
  // Stored before the component is registered, so a caller that finds the component also finds the
  // handlers.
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
