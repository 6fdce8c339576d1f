// Render effects and style objects are made by numeric type through
// callables that the view's framework publishes. The creator selector
// installs one of two creator tables into the view's style-object creator by
// the pipeline level (integer engine parameter 25); the effect dispatcher
// publishes a component that calls the handler registered for a type.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_base/core/layout/creator_tables.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"

namespace maco {

struct LayoutStyleRecord;

// A creator of one type: (type, two further arguments) -> a new object or
// null.
using EffectCreator = std::function<vitrel::SmartPtr<vitrel::RefCounted>(int32_t type, int32_t a, int32_t b)>;
using EffectCreatorTable = std::unordered_map<int32_t, EffectCreator>;

// A handler of the dispatcher: (framework, style record, flag) -> its answer.
using EffectHandler =
    std::function<vitrel::SmartPtr<vitrel::RefCounted>(vitrel::Framework*, const LayoutStyleRecord*, int32_t flag)>;
using EffectHandlerTable = std::unordered_map<int32_t, EffectHandler>;

// One consistent set of a view's creators: the effect table of one
// pipeline level (null: no effect creator) and the common table (null:
// none). Never changed once published.
struct EffectCreatorSet {
  const EffectCreatorTable* effects = nullptr;
  const EffectCreatorTable* common = nullptr;
};

// The view's style-object creator: the effect creator and the second
// creator, both empty when made. The map workers call them while the view's
// logic thread installs other tables, so the creator publishes the set in
// use as one immutable value (an atomic pointer): a call loads it once and
// creates from one table. The tables it was given stay until it goes, so a
// set a worker loaded stays valid while the worker holds the creator.
class StyleObjectCreator : public vitrel::ComponentHost {
 public:
  // The effect table a set holds.
  enum class Family : int32_t { kNone = 0, kBasic = 1, kAdvanced = 2 };
  static constexpr int32_t kFamilyCount = 3;

  StyleObjectCreator() = default;
  ~StyleObjectCreator() override {}
  StyleObjectCreator(const StyleObjectCreator&) = delete;
  StyleObjectCreator& operator=(const StyleObjectCreator&) = delete;

  // The id under which the component sits in the view's component table
  // (drawn once at start-up).
  static int32_t ComponentId();
  // The creator of `table`, or null.
  static vitrel::SmartPtr<StyleObjectCreator> Find(vitrel::ComponentTable* table);

  // Any thread: calls the effect creator of the published set (null when
  // the set has none or none for `type`).
  vitrel::SmartPtr<vitrel::RefCounted> CreateEffect(int32_t type, int32_t a, int32_t b) const;
  // Any thread: the same with the common table.
  vitrel::SmartPtr<vitrel::RefCounted> CreateSecond(int32_t type, int32_t a, int32_t b) const;

  // The view's logic thread alone for the three below.
  // Takes the tables over (kept until the creator goes) and publishes the
  // set of the installed family with them.
  void SetTables(EffectCreatorTable basic, EffectCreatorTable advanced, EffectCreatorTable common);
  // Publishes the set of `family` with the newest tables, and the common
  // table beside it.
  void Install(Family family);
  // Publishes the empty set: nothing is created any more.
  void Clear();

 private:
  // Tables handed over together, with their sets by family; never changed
  // once made.
  struct Tables {
    EffectCreatorTable basic;
    EffectCreatorTable advanced;
    EffectCreatorTable common;
    EffectCreatorSet sets[kFamilyCount];
  };
  static constexpr EffectCreatorSet kEmptySet{};

  void Publish();

  // Every table set handed over, the newest last.
  std::vector<std::unique_ptr<const Tables>> kept_;
  Family family_ = Family::kNone;
  bool cleared_ = false;
  std::atomic<const EffectCreatorSet*> current_{&kEmptySet};
};

// The framework controller that installs the creator tables (registered
// under kEffectCreatorSelectorService).
class EffectCreatorSelector : public vitrel::RegistryObject {
 public:
  // `components`: the view's component table (a reference is kept).
  EffectCreatorSelector(vitrel::Framework* framework, vitrel::ComponentTable* components);
  // Removes the observer of the pipeline level and empties the creator it
  // installed.
  ~EffectCreatorSelector() override;
  EffectCreatorSelector(const EffectCreatorSelector&) = delete;
  EffectCreatorSelector& operator=(const EffectCreatorSelector&) = delete;

  // Per-frame step of the registry: nothing.
  void Update(int32_t budget_ms) override { (void)budget_ms; }

  // Adds the selector's style-object creator to the component table,
  // installs the creators for the current pipeline level and observes the
  // level. False (nothing observed) when the component table refuses the
  // creator.
  bool Start();
  // Hands over the three tables; the installed set takes them at once.
  void SetTables(EffectCreatorTable basic, EffectCreatorTable advanced, EffectCreatorTable common);
  // Installs the creators for a pipeline level: the second creator always
  // looks the common table up; level 1 installs the basic table as effect
  // creator and sets i15 to 1, a level with bit 0x10 the advanced table and
  // i15 0; other levels change nothing.
  void Install(int32_t level);

 private:
  void OnPipelineLevel(int32_t* level);

  vitrel::Framework* framework_;
  vitrel::SmartPtr<vitrel::ComponentTable> components_;
  vitrel::SmartPtr<StyleObjectCreator> creator_;
  bool started_ = false;
  bool observing_ = false;
};

// The dispatch component: calls the handler of a type.
class EffectDispatchComponent : public vitrel::ComponentHost {
 public:
  EffectDispatchComponent() = default;
  ~EffectDispatchComponent() override {}

  static int32_t ComponentId();
  static vitrel::SmartPtr<EffectDispatchComponent> Find(vitrel::ComponentTable* table);

  vitrel::SmartPtr<vitrel::RefCounted> Dispatch(int32_t type, vitrel::Framework* framework,
                                                const LayoutStyleRecord* record, int32_t flag) const {
    return dispatch ? dispatch(type, framework, record, flag) : nullptr;
  }

  std::function<vitrel::SmartPtr<vitrel::RefCounted>(int32_t, vitrel::Framework*, const LayoutStyleRecord*, int32_t)>
      dispatch;
};

// The framework controller that owns the handler table (registered under
// kEffectDispatcherService).
class EffectDispatcher : public vitrel::RegistryObject {
 public:
  EffectDispatcher(vitrel::Framework* framework, vitrel::ComponentTable* components)
      : components_(vitrel::SmartPtr<vitrel::ComponentTable>(components)) {
    (void)framework;
  }
  // Empties the dispatch component's callable, which refers to this
  // controller.
  ~EffectDispatcher() override;
  EffectDispatcher(const EffectDispatcher&) = delete;
  EffectDispatcher& operator=(const EffectDispatcher&) = delete;

  void Update(int32_t budget_ms) override { (void)budget_ms; }

  // Takes over the handler table and registers the dispatch component; false
  // when the component table refuses it.
  bool Start(EffectHandlerTable handlers);
  // The handler's answer for `type`, or null for a type without handler.
  vitrel::SmartPtr<vitrel::RefCounted> Dispatch(int32_t type, vitrel::Framework* framework,
                                                const LayoutStyleRecord* record, int32_t flag) const;

 private:
  vitrel::SmartPtr<vitrel::ComponentTable> components_;
  EffectHandlerTable handlers_;
};

// The parser creators by data type: the view of the kind-8 creator table
// (registered under kParserCreatorTableService, that table's key), so
// the parsers and the delegate holder reach one table.
class ParserCreatorTable : public CreatorTableKind8 {
 public:
  explicit ParserCreatorTable(vitrel::Framework* framework) : CreatorTableKind8(framework) {}
  ~ParserCreatorTable() override {}

  using CreatorTable::Create;
  // A new parser of `type` (variant 0), or null for a type without creator.
  vitrel::SmartPtr<vitrel::RefCounted> Create(int32_t type) const { return Create(type, 0); }
  // The table of `framework`'s object registry, or null.
  static vitrel::SmartPtr<ParserCreatorTable> Find(vitrel::Framework* framework);
  // Kind-8 factories of parser creators: each calls its creator with
  // (type, variant, 0).
  static CreatorMap FromEffectCreators(EffectCreatorTable parsers);
};

// The view's component table as the map core finds it from a framework
// (through the core user parameters), or null.
vitrel::ComponentTable* FindComponentTable(vitrel::Framework* framework);

}  // namespace maco
