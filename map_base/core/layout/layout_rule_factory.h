// The layout-rule factory: expanders and layout nodes ask it for a rule by
// entry and type number and attach what they receive to a batch's render
// state, so one place decides which rule class serves which kind of batch.
// Beside it the rules it makes that are not the plain line rule: the
// dual-style line rule, the level-of-detail filter rule of 3D line batches
// with its line render style, and the level-of-detail tag rule.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <vector>

#include "map_base/core/layout/layout_render_style.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/layout/line_render_style.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"

namespace maco {

// --- factory -------------------------------------------------------------------------

// An entry: (type, two further arguments passed by the callers) -> a new rule
// or null.
using LayoutRuleEntry = vitrel::SmartPtr<LayoutRule> (*)(int32_t type, int32_t a, int32_t b);

// Entries and types of the factory.
inline constexpr int32_t kLayoutRuleEntryCount = 7;
inline constexpr int32_t kRuleEntryLine = 0;
inline constexpr int32_t kRuleEntryStandard = 1;
inline constexpr int32_t kRuleEntrySubway = 2;
inline constexpr int32_t kRuleEntryIndoor = 3;
inline constexpr int32_t kRuleEntryTag = 4;
// Entry 0.
inline constexpr int32_t kRuleTypeLine = 1;
inline constexpr int32_t kRuleTypeLod3DLine = 3;
// Entry 1 (the sub-resource types of the standard plugin).
inline constexpr int32_t kRuleTypeStandardLine = 0;
inline constexpr int32_t kRuleTypeStandardPolygon = 1;
inline constexpr int32_t kRuleTypeStandardPolygonBatch = 2;
inline constexpr int32_t kRuleTypeStandardPolygonOther = 3;
inline constexpr int32_t kRuleTypeStandardLineSecond = 4;
inline constexpr int32_t kRuleTypeStandardLineThird = 6;
// Entry 2.
inline constexpr int32_t kRuleTypeDualStyleLine = 1;
inline constexpr int32_t kRuleTypeSubwayPolygon = 2;
// Entry 4.
inline constexpr int32_t kRuleTypeLodTag = 0;

// Rule classes made by other libraries (the polygon rules, the indoor
// rules) are registered here by their owners, since the factory sits below
// them: each creator makes one rule class.
enum class ExternalRule : int32_t {
  kPolygon = 0,
  kPolygonBatch = 1,
  kIndoorFirst = 2,
  kIndoorSecond = 3,
  kIndoorThird = 4,
  kCount = 5,
};
using ExternalRuleCreator = std::function<vitrel::SmartPtr<LayoutRule>()>;

class LayoutRuleFactory : public vitrel::ComponentHost {
 public:
  LayoutRuleFactory() = default;
  ~LayoutRuleFactory() override {}

  // The id under which the factory sits in the view's component table
  // (drawn once at start-up).
  static int32_t ComponentId();
  // The factory of a component table, or null.
  static vitrel::SmartPtr<LayoutRuleFactory> Find(vitrel::ComponentTable* table);

  // Any thread (the map workers' expansions): the rule of an entry for a
  // type, or null (also for an entry outside 0..6 or an empty entry).
  vitrel::SmartPtr<LayoutRule> Create(int32_t entry, int32_t type, int32_t a = 0, int32_t b = 0) const;
  // The view's logic thread: fills the seven entries (entries 5 and 6 make
  // nothing). The entries are one fixed table, published whole, so filling
  // again while workers create rules changes nothing they read.
  void FillEntries();
  // The view's logic thread: empties every entry.
  void ClearEntries();
  bool HasEntry(int32_t entry) const;

  // Creators of the rule classes made by other libraries (null: the types
  // that need them make nothing).
  static void SetExternalCreator(ExternalRule rule, ExternalRuleCreator creator);

 private:
  // The filled entries (kLayoutRuleEntryCount of them), or null while empty.
  std::atomic<const LayoutRuleEntry*> entries_{nullptr};
};

// The framework controller of the factory (registered under
// kLayoutRuleFactoryService; its per-frame step does nothing).
class LayoutRuleFactoryControler : public vitrel::RegistryObject {
 public:
  LayoutRuleFactoryControler(vitrel::Framework* framework, vitrel::ComponentTable* components);
  // Removes the observer of the pipeline level and empties the factory's
  // entries when the factory still exists.
  ~LayoutRuleFactoryControler() override;
  LayoutRuleFactoryControler(const LayoutRuleFactoryControler&) = delete;
  LayoutRuleFactoryControler& operator=(const LayoutRuleFactoryControler&) = delete;

  void Update(int32_t budget_ms) override { (void)budget_ms; }

  // Makes the factory, adds it to the component table, fills its entries and
  // fills them again on every change of the pipeline level. False when the
  // table refuses the factory.
  bool Start();

 private:
  void OnPipelineLevel(int32_t* level);

  vitrel::Framework* framework_;
  vitrel::SmartPtr<vitrel::ComponentTable> components_;
  bool observing_ = false;
};

// Feature codes filled by the program at start-up, compared on their upper
// 16 bits: the two whose 3D lines get render-style flag word 64, and the
// eight of the light check of LodLineRenderStyle.
void SetLodFeatureCodes(std::vector<uint32_t> special, std::vector<uint32_t> light_check);
bool IsSpecialFeature(uint32_t code);
bool IsLightCheckFeature(uint32_t code);

// --- rules -----------------------------------------------------------------------------

// A line rule that switches between the render state's two render styles by
// style mode (integer engine parameter 7).
class DualStyleLineLayoutRule : public LineLayoutRule {
 public:
  DualStyleLineLayoutRule() = default;
  ~DualStyleLineLayoutRule() override {}

  void BuildRenderItems(MapLayoutParameter* parameter) override;
  bool IsStyleReady(RuleBatch* batch, bool flag) override;
  bool UpdateStyleData(MapStyleParameter& parameter) override;

  // The mode of the last build (for inspection).
  int32_t GetMode() const { return mode_.load(std::memory_order_relaxed); }
  // Mode 1 skips the groups that pass the view test; mode 2 those that fail.
  static constexpr int32_t kModeSkipInView = 1;
  static constexpr int32_t kModeSkipOutOfView = 2;

 private:
  // The render style of the mode: the second one in mode 2.
  static LayoutRenderStyle* StyleOfMode(RuleBatch* batch, int32_t mode);
  static bool IsStyleReadyInMode(RuleBatch* batch, bool flag, int32_t mode);

  std::atomic<int32_t> mode_{1};
};

// The line render style of 3D line batches: the widths scale by the style's
// factor and the light comes from the engine's light directions when the
// scale condition holds.
class LodLineRenderStyle : public LineRenderStyle {
 public:
  explicit LodLineRenderStyle(uint64_t style_key) : LineRenderStyle(style_key) {}
  ~LodLineRenderStyle() override {}

  const float* GetLightDirection(int32_t index) const { return light_direction_[index == 1 ? 1 : 0]; }
  int32_t GetLightValue(int32_t index) const { return light_value_[index == 1 ? 1 : 0]; }

  // The scale condition, given by the caller of the update.
  void SetScaleCondition(bool on) { scale_condition_ = on; }

 protected:
  void UpdateWidths(const MapStyleParameter& parameter) override;
  void UpdateLight(const MapStyleParameter& parameter) override;

 private:
  float light_direction_[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  int32_t light_value_[2] = {0, 0};
  bool scale_condition_ = false;
};

// The rule of 3D line batches: draws render items by level-of-detail
// distance and installs a LodLineRenderStyle.
class LodFilterLineLayoutRule : public LineLayoutRule {
 public:
  LodFilterLineLayoutRule() = default;
  ~LodFilterLineLayoutRule() override {}

  vitrel::RendererQueue* Apply(MapLayoutParameter* parameter) override;
  void BuildRenderItems(MapLayoutParameter* parameter) override;
  bool UpdateStyleData(MapStyleParameter& parameter) override;
  void ClearQueue(RuleBatch* batch) override;
  vitrel::RefQueueSet* GetQueueSet(MapLayoutParameter* parameter) override;
  virtual bool SetupRenderStyle(MapStyleParameter& parameter);
};

// Tags render items with their level of detail and drives a two-value
// height fade.
class LodTagLayoutRule : public LayoutRule {
 public:
  LodTagLayoutRule() = default;
  ~LodTagLayoutRule() override {}

  vitrel::RendererQueue* Apply(MapLayoutParameter* parameter) override;
  void BuildRenderItems(MapLayoutParameter* parameter) override;
  bool UpdateStyleData(MapStyleParameter& parameter) override;
  bool IsStyleReady(RuleBatch* batch, bool flag) override;
  bool NeedsRebuild(MapLayoutParameter* parameter) override;
  // Every item is queued, its bits 2-7 replaced by the tag of its level.
  void FilterRenderItems(MapLayoutParameter* parameter, vitrel::RefQueueSet* queue_set) override;
  void ReleaseStyle(RuleBatch* batch, bool flag) override;
  void ResetRenderStyle(RuleBatch* batch) override;
  void ClearQueue(RuleBatch* batch) override;
  // One fade step per frame.
  virtual void StepFade(RuleBatch* batch, MapLayoutParameter* parameter);

  // The flag word of an item tagged at `level`: bits 0, 1 and 8-31 kept.
  static uint32_t TagFlags(uint32_t flags, int32_t level);

 private:
  uint8_t style_changed_ = 0;
  int64_t fade_frame_ = -1;
  uint8_t fade_changed_ = 1;
};

}  // namespace maco
