/*
 * Makes layout rules by entry number and rule type, and implements the dual-style line,
 * level-of-detail line and level-of-detail tag rules. A controler puts the factory into the
 * component table and publishes one fixed table of entry functions; rules implemented elsewhere
 * are reached through creators registered at run time. In each rule a style update comes first: it
 * empties the queues, picks the record and fills the render style, and a later Apply rebuilds the
 * items from that style when needed. The tag rule also carries fade values from update to build,
 * stepping them at most once per frame against fades shared by the whole view.
 */
#include "map_base/core/layout/layout_rule_factory.h"

#include <math.h>
#include <string.h>

#include <mutex>
#include <utility>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/layout/lod_distance_controler.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "render/base/state_machine.h"
#include "render/scene/renderer.h"
#include "render/system/technique.h"

namespace maco {

namespace {

// Drawn once during static initialisation, so it is a run-time value. Start and Find must both go
// through ComponentId to meet at the same table slot.
const int32_t g_layout_rule_factory_id = static_cast<int32_t>(vitrel::NextUniqueId());

std::mutex g_external_lock;
ExternalRuleCreator g_external[static_cast<int32_t>(ExternalRule::kCount)];

// Copies the creator under the lock but calls it after the lock is released, so a creator may
// itself register creators without deadlock and a slow one holds nobody up. An empty slot gives
// null. The index is not checked here; the entry functions below pass only fixed enumerators.
vitrel::SmartPtr<LayoutRule> MakeExternal(ExternalRule rule) {
  ExternalRuleCreator creator;
  {
    std::lock_guard<std::mutex> guard(g_external_lock);
    creator = g_external[static_cast<int32_t>(rule)];
  }
  return creator ? creator() : nullptr;
}

template <class T>
vitrel::SmartPtr<LayoutRule> Make() {
  return vitrel::SmartPtr<LayoutRule>(vitrel::MakeSmart<T>());
}

// Engine parameters of the 3D line rule and its render style.
constexpr int32_t kValueStateLightDirectionFirst = 18;
constexpr int32_t kValueStateLightDirectionSecond = 19;
constexpr int32_t kBoolStateTrafficContent = 105;
constexpr int32_t kBoolStateTrafficLevel = 33;
// Compared with a strict greater-than: level 5 does not count, level 6 is the first that does.
constexpr int32_t kTrafficContentMinLevel = 5;
// i59 AND kLaneRenderMask equal to kLaneRenderShown: 3D roads are drawn by
// the lane layers.
constexpr int32_t kLaneRenderMask = 0x14;
// Equality after the mask asks for bit 4 set and bit 2 clear; the other bits are ignored. For
// example 0x1B passes, since 0x1B & 0x14 is 0x10, while 0x14 fails because bit 2 is set too.
constexpr int32_t kLaneRenderShown = 0x10;
// Passes in which 3D line batches build their items.
constexpr int32_t kLodBuildPasses = 6;
// Draw directions of i63 that use the plain queue sets.
constexpr int32_t kDrawDirectionForward = 1;
constexpr int32_t kDrawDirectionBackward = -1;
// In GetQueueSet this value, like any other than 1 and -1, leads to the two further queue sets.
constexpr int32_t kDrawDirectionUpper = 0;
// Squared direction lengths below this do not count.
constexpr float kDirectionEpsilon = 1e-8f;
// Near 1 the spacing of floats is wider than this, so there the test amounts to exact equality;
// near 0 it is a real tolerance.
constexpr float kFadeEpsilon = 1e-8f;

// The view's level-of-detail fades (through its core user parameters), or
// null.
LodFadeState* FadesOf(vitrel::Framework* framework) {
  // The result points into the core user parameters and is borrowed: look it up again for each use
  // rather than keep it.
  auto* core = dynamic_cast<::CoreUserParameter*>(GetCullServices(framework));
  return core != nullptr ? &core->GetFrameRequests().GetLodFades() : nullptr;
}
// Style mode of the second style of the dual rule.
constexpr int32_t kSecondStyleMode = 5;
// ARGB bytes to floats.
constexpr float kColorByteScale = 0.00392f;

// Reorders ARGB into red, green, blue, alpha. The scale is slightly below 1/255, so a full byte
// gives 0.9996 and not 1: 0x80FF0000 becomes (0.9996, 0, 0, 0.50176).
void ColorToFloats(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) * kColorByteScale;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) * kColorByteScale;
  out[2] = static_cast<float>(argb & 0xFF) * kColorByteScale;
  out[3] = static_cast<float>((argb >> 24) & 0xFF) * kColorByteScale;
}

bool ReadDirection(vitrel::StateMachine* states, int32_t id, float out[4]) {
  // Zeroed before any check, because UpdateLight ignores the result and relies on a missing
  // direction having length 0.
  memset(out, 0, sizeof(float) * 4);
  if (states == nullptr) return false;
  const vitrel::Value& value = states->GetValue(id);
  // A value shorter than four floats is refused, since the copy below reads exactly that many
  // bytes.
  if (value.IsEmpty() || value.GetSize() < sizeof(float) * 4 || value.Data() == nullptr) return false;
  memcpy(out, value.Data(), sizeof(float) * 4);
  return true;
}

float SquaredLength(const float v[4]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]; }

std::mutex g_feature_lock;
std::vector<uint32_t> g_special_features;
std::vector<uint32_t> g_light_features;
constexpr uint32_t kFeatureHighShift = 16;

// Only the upper 16 bits are compared, so a listed 0x00430002 also matches 0x00430007. The lock is
// taken here and not by the callers, which merely pass a reference to the list; an empty list
// matches nothing.
bool HasFeature(const std::vector<uint32_t>& codes, uint32_t code) {
  std::lock_guard<std::mutex> guard(g_feature_lock);
  for (uint32_t c : codes) {
    if ((c >> kFeatureHighShift) == (code >> kFeatureHighShift)) return true;
  }
  return false;
}

}  // namespace

// Replaces both lists under one lock, dropping the former codes. Two separate lookups can still
// fall on either side of a replacement.
void SetLodFeatureCodes(std::vector<uint32_t> special, std::vector<uint32_t> light_check) {
  std::lock_guard<std::mutex> guard(g_feature_lock);
  g_special_features = std::move(special);
  g_light_features = std::move(light_check);
}

bool IsSpecialFeature(uint32_t code) { return HasFeature(g_special_features, code); }
bool IsLightCheckFeature(uint32_t code) { return HasFeature(g_light_features, code); }

// ---------------------------------------------------------------------------
// LayoutRuleFactory

int32_t LayoutRuleFactory::ComponentId() { return g_layout_rule_factory_id; }

vitrel::SmartPtr<LayoutRuleFactory> LayoutRuleFactory::Find(vitrel::ComponentTable* table) {
  if (table == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> found = table->Find(ComponentId());
  // The new pointer takes its own reference before `found` gives its up. A missing component and
  // one of another type both end as null through the cast.
  return vitrel::SmartPtr<LayoutRuleFactory>(dynamic_cast<LayoutRuleFactory*>(found.Get()));
}

// Replaces the creator registered for the rule, and an empty one unregisters it. MakeExternal
// reads the slot for every rule it makes, so a change takes effect with the next rule and leaves
// existing ones alone.
void LayoutRuleFactory::SetExternalCreator(ExternalRule rule, ExternalRuleCreator creator) {
  const int32_t index = static_cast<int32_t>(rule);
  if (index < 0 || index >= static_cast<int32_t>(ExternalRule::kCount)) return;
  std::lock_guard<std::mutex> guard(g_external_lock);
  g_external[index] = std::move(creator);
}

vitrel::SmartPtr<LayoutRule> LayoutRuleFactory::Create(int32_t entry, int32_t type, int32_t a, int32_t b) const {
  // The table pointer is read once and used from the local copy, so a ClearEntries on another
  // thread cannot turn it null between the check and the call. The acquire pairs with the release
  // in FillEntries, and the table itself is static, so the copy stays valid.
  const LayoutRuleEntry* entries = entries_.load(std::memory_order_acquire);
  if (entries == nullptr || entry < 0 || entry >= kLayoutRuleEntryCount || entries[entry] == nullptr) return nullptr;
  return entries[entry](type, a, b);
}

// Tells that an entry function is present, not that it makes a rule: entries 5 and 6 answer true
// here, yet Create returns null for them.
bool LayoutRuleFactory::HasEntry(int32_t entry) const {
  const LayoutRuleEntry* entries = entries_.load(std::memory_order_acquire);
  return entries != nullptr && entry >= 0 && entry < kLayoutRuleEntryCount && entries[entry] != nullptr;
}

namespace {

// The last two arguments of Create are ignored by all the entry functions here; a type an entry
// does not know gives null, which callers of Create must expect.
vitrel::SmartPtr<LayoutRule> LineEntry(int32_t type, int32_t, int32_t) {
  if (type == kRuleTypeLine) return Make<LineLayoutRule>();
  if (type == kRuleTypeLod3DLine) return Make<LodFilterLineLayoutRule>();
  return nullptr;
}

vitrel::SmartPtr<LayoutRule> StandardEntry(int32_t type, int32_t, int32_t) {
  switch (type) {
    case kRuleTypeStandardLine:
    case kRuleTypeStandardLineSecond:
    case kRuleTypeStandardLineThird:
      return Make<LineLayoutRule>();
    case kRuleTypeStandardPolygon:
    case kRuleTypeStandardPolygonOther:
      return MakeExternal(ExternalRule::kPolygon);
    case kRuleTypeStandardPolygonBatch:
      return MakeExternal(ExternalRule::kPolygonBatch);
    default:
      return nullptr;
  }
}

vitrel::SmartPtr<LayoutRule> SubwayEntry(int32_t type, int32_t, int32_t) {
  if (type == kRuleTypeDualStyleLine) return Make<DualStyleLineLayoutRule>();
  if (type == kRuleTypeSubwayPolygon) return MakeExternal(ExternalRule::kPolygon);
  return nullptr;
}

vitrel::SmartPtr<LayoutRule> IndoorEntry(int32_t type, int32_t, int32_t) {
  switch (type) {
    case 1:
      return MakeExternal(ExternalRule::kIndoorFirst);
    case 2:
      return MakeExternal(ExternalRule::kIndoorSecond);
    case 3:
      return MakeExternal(ExternalRule::kIndoorThird);
    default:
      return nullptr;
  }
}

vitrel::SmartPtr<LayoutRule> TagEntry(int32_t type, int32_t, int32_t) {
  if (type == kRuleTypeLodTag) return Make<LodTagLayoutRule>();
  return nullptr;
}

// Fills a slot with a real function, so that the entry counts as present while making nothing.
vitrel::SmartPtr<LayoutRule> NoRule(int32_t, int32_t, int32_t) { return nullptr; }

// The filled entries by number (5 and 6 make nothing): one fixed table that
// every factory publishes.
constexpr LayoutRuleEntry kFilledEntries[kLayoutRuleEntryCount] = {
    LineEntry, StandardEntry, SubwayEntry, IndoorEntry, TagEntry, NoRule, NoRule,
};
// The table is positional: moving a function or renumbering an entry constant would hand out rules
// of another family, so the build stops instead.
static_assert(kRuleEntryLine == 0 && kRuleEntryStandard == 1 && kRuleEntrySubway == 2 && kRuleEntryIndoor == 3 &&
                  kRuleEntryTag == 4,
              "the filled entries are in entry order");

}  // namespace

// Stores a pointer to the same constant table each time, so repeated calls are harmless and need
// no lock.
void LayoutRuleFactory::FillEntries() { entries_.store(kFilledEntries, std::memory_order_release); }

// Create answers null from here on; rules already handed out are reference-counted on their own
// and live on.
void LayoutRuleFactory::ClearEntries() { entries_.store(nullptr, std::memory_order_release); }

// ---------------------------------------------------------------------------
// LayoutRuleFactoryControler

LayoutRuleFactoryControler::LayoutRuleFactoryControler(vitrel::Framework* framework, vitrel::ComponentTable* components)
    : framework_(framework), components_(vitrel::SmartPtr<vitrel::ComponentTable>(components)) {}

LayoutRuleFactoryControler::~LayoutRuleFactoryControler() {
  // The observer goes first: a level change arriving after the entries were cleared would
  // otherwise fill them again, and the binding holds a plain pointer to this object. The state,
  // name and binding must match those given in Start.
  if (observing_ && framework_ != nullptr && framework_->GetStateMachine() != nullptr) {
    framework_->GetStateMachine()->RemoveObserver(
        vitrel::kStateTableInt, kIntStateRenderEffect,
        vitrel::StateObserver::Bind(this, &LayoutRuleFactoryControler::OnPipelineLevel), this);
  }
  // The factory is emptied but not taken out of the component table, so anyone still holding it
  // gets null rules.
  if (vitrel::SmartPtr<LayoutRuleFactory> factory = LayoutRuleFactory::Find(components_.Get())) {
    factory->ClearEntries();
  }
}

// Fails without a component table or when the table refuses the factory. A missing framework or a
// refused observer is no failure: the entries are filled already, they are just not refreshed on a
// level change.
bool LayoutRuleFactoryControler::Start() {
  if (!components_) return false;
  vitrel::SmartPtr<LayoutRuleFactory> factory = vitrel::MakeSmart<LayoutRuleFactory>();
  if (!components_->Add(LayoutRuleFactory::ComponentId(), factory.Get())) return false;
  // The entries do not depend on the pipeline level; they are filled again
  // whenever it changes.
  factory->FillEntries();
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  if (states != nullptr) {
    observing_ =
        states->AddObserver(vitrel::kStateTableInt, kIntStateRenderEffect,
                            vitrel::StateObserver::Bind(this, &LayoutRuleFactoryControler::OnPipelineLevel), this);
  }
  return true;
}

// The new level is not looked at; the refill restores the same table, also after a ClearEntries.
void LayoutRuleFactoryControler::OnPipelineLevel(int32_t* level) {
  (void)level;
  if (vitrel::SmartPtr<LayoutRuleFactory> factory = LayoutRuleFactory::Find(components_.Get())) {
    factory->FillEntries();
  }
}

// ---------------------------------------------------------------------------
// DualStyleLineLayoutRule

LayoutRenderStyle* DualStyleLineLayoutRule::StyleOfMode(RuleBatch* batch, int32_t mode) {
  // Mode 2 picks the second style, every other mode the first. The second style may be null when
  // no record was found for it, and callers must then draw nothing. A non-null answer proves that
  // the batch and its render state exist, which the callers rely on.
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state == nullptr) return nullptr;
  return mode == kStyleModeHighlight ? state->GetSecondRenderStyle() : state->GetRenderStyle();
}

// This signature has no mode, so it uses the one the latest build stored, whichever node that was.
// Code that knows its own mode must call IsStyleReadyInMode.
bool DualStyleLineLayoutRule::IsStyleReady(RuleBatch* batch, bool flag) {
  return IsStyleReadyInMode(batch, flag, mode_.load(std::memory_order_relaxed));
}

// An enabled style counts as ready as soon as the batch has both a record and a table; only
// without them does the change test, and so `flag`, decide. Record and table are the ones SetStyle
// kept for the first style, whatever the mode.
bool DualStyleLineLayoutRule::IsStyleReadyInMode(RuleBatch* batch, bool flag, int32_t mode) {
  LayoutRenderStyle* style = StyleOfMode(batch, mode);
  if (style == nullptr || !style->IsEnabled()) return false;
  BatchRenderState* state = batch->GetRenderState();
  if (state->GetStyleRecord() != nullptr && state->GetStyleTable() != nullptr) return true;
  return style->TestChange(flag);
}

void DualStyleLineLayoutRule::BuildRenderItems(MapLayoutParameter* parameter) {
  vitrel::Framework* framework = parameter->GetFramework();
  // The mode of this layout call: two nodes may lay the same batches out in
  // different modes at once, so the decisions below use the local value.
  const int32_t mode = StyleModeOf(parameter);
  // Kept only for IsStyleReady. Relaxed order is enough because no other data is published through
  // it.
  mode_.store(mode, std::memory_order_relaxed);
  RuleBatch* batch = parameter->current_batch;
  LayoutRenderStyle* style = StyleOfMode(batch, mode);
  // The style test has to stand first: it also covers a null batch, which the second test would
  // dereference.
  if (style == nullptr || !batch->HasGeometryGroups()) return;
  if (!IsStyleReadyInMode(batch, GetBoolState(framework, kBoolStateStyleChangeTest), mode)) return;
  // Bundles what the group test needs so that the lambda captures a single reference. The bundle
  // lives on this stack frame, so the function must not be kept beyond BuildWithStyle.
  struct SkipTest {
    RuleBatch* batch;
    ::CoreUserParameter* core;
    int32_t mode;
  };
  const SkipTest test{batch, dynamic_cast<::CoreUserParameter*>(GetCullServices(framework)), mode};
  // One captured pointer: the function object keeps it in place, without
  // a heap copy in every build.
  BuildWithStyle(parameter, style, [&test](size_t group) {
    if (test.mode != kModeSkipInView && test.mode != kModeSkipOutOfView) return false;
    // Without core parameters, or with their state value disabled, no group counts as in view: the
    // skip-in-view mode then draws every group and the skip-out-of-view mode draws none.
    const bool in_view = test.core != nullptr && test.core->GetStateValueIfEnabled() &&
                         test.core->ContainsView(test.batch->GetGroupViewKey(group));
    return test.mode == kModeSkipInView ? in_view : !in_view;
  });
}

bool DualStyleLineLayoutRule::UpdateStyleData(MapStyleParameter& parameter) {
  vitrel::SmartPtr<LayoutStyleTable> table;
  const LayoutStyleRecord* record = nullptr;
  // FindLineStyle also empties the batch's queues, so once it has got past the style checker, a
  // false from here on leaves the batch without queued items.
  if (!FindLineStyle(parameter, &table, &record) || !IsDrawableLineStyle(record)) return false;
  RuleBatch* batch = parameter.batch;
  BatchRenderState* state = batch->GetRenderState();
  state->SetStyle(table.Get(), record);
  if (state->GetRenderStyle() == nullptr) {
    // The temporary holds the new style until the end of the statement, by which time the render
    // state has its own reference. The style is made once and refilled by later updates.
    state->SetRenderStyle(vitrel::MakeSmart<LineRenderStyle>(batch->GetStyleKey()).Get());
  }
  if (!ProcessRenderStyleInner(parameter, state->GetRenderStyle(), record)) return false;
  const LayoutStyleRecord* second = table->GetModeRecord(parameter.level, kSecondStyleMode, 0);
  // A level without a record for the second mode is no error; the first style alone is enough.
  if (second == nullptr) return true;
  // The first style is already installed at this point, so false does not mean that nothing
  // changed.
  if (!IsDrawableLineStyle(second)) return false;
  if (state->GetSecondRenderStyle() == nullptr) {
    state->SetSecondRenderStyle(vitrel::MakeSmart<LineRenderStyle>(batch->GetStyleKey()).Get());
  }
  return ProcessRenderStyleInner(parameter, state->GetSecondRenderStyle(), second);
}

// ---------------------------------------------------------------------------
// LodLineRenderStyle

void LodLineRenderStyle::UpdateWidths(const MapStyleParameter& parameter) {
  const LayoutStyleRecord* record = parameter.record;
  if (record == nullptr || record->style_kind != kStyleKindLine) return;
  // The current widths must be saved before they are overwritten below. They are saved as drawn,
  // with the scale they had then, so a blend starts from what was on screen.
  if (parameter.keep_previous != 0) {
    previous_inner_width = inner_width;
    previous_outer_width = outer_width;
  }
  // The scale condition has to be set before the widths are computed. With it, a record width of 8
  // and a factor of 1.5 give 12; without it the width stays 8.
  const float scale = scale_condition_ ? record->scale_factor : 1.0f;
  inner_width = record->width * scale;
  outer_width = record->second_width * scale;
}

// Fills the two light vectors and values from one of three sources. Under the scale condition, a
// light-check feature without a second colour pair takes the directions and values from the engine
// state, if at least one direction has length. Otherwise the record's colours are used: the second
// pair under the scale condition when it is complete, else the first. The same members thus hold
// directions in one case and colours in the other.
void LodLineRenderStyle::UpdateLight(const MapStyleParameter& parameter) {
  const LayoutStyleRecord* record = parameter.record;
  if (record == nullptr || record->style_kind != kStyleKindLine) return;
  // Both colours must be non-zero; a half-filled pair counts as absent.
  const bool second_set = record->second_light_colors[0] != 0 && record->second_light_colors[1] != 0;
  if (scale_condition_) {
    vitrel::StateMachine* states = parameter.framework != nullptr ? parameter.framework->GetStateMachine() : nullptr;
    float d1[4];
    float d2[4];
    // The results are not needed: a direction that cannot be read comes back as zeros and fails
    // the length tests below.
    ReadDirection(states, kValueStateLightDirectionFirst, d1);
    ReadDirection(states, kValueStateLightDirectionSecond, d2);
    const int32_t v1 = states != nullptr ? states->GetInt(kIntStateStyleLightFirst) : 0;
    const int32_t v2 = states != nullptr ? states->GetInt(kIntStateStyleLightSecond) : 0;
    const bool light_feature = IsLightCheckFeature(parameter.attributes[0]);
    // The limit applies to the squared length, so a direction counts from a length of about
    // 0.0001.
    const bool d1_counts = !second_set && light_feature && SquaredLength(d1) > kDirectionEpsilon;
    // The second direction is tested first because this branch handles both cases in which it
    // counts. With d1 all zero and d2 (0, 0, 1, 0), the first vector becomes zero and the second
    // takes d2.
    if (!second_set && light_feature && SquaredLength(d2) > kDirectionEpsilon) {
      for (int32_t i = 0; i < 4; ++i) {
        light_direction_[0][i] = d1_counts ? d1[i] : 0.0f;
        light_direction_[1][i] = d2[i];
      }
      light_value_[0] = v1;
      light_value_[1] = v2;
      return;
    }
    // Reached only when the second direction does not count; its vector is zeroed so that nothing
    // of an earlier update stays behind.
    if (d1_counts) {
      for (int32_t i = 0; i < 4; ++i) {
        light_direction_[0][i] = d1[i];
        light_direction_[1][i] = 0.0f;
      }
      light_value_[0] = v1;
      light_value_[1] = v2;
      return;
    }
  }
  const bool use_second = scale_condition_ && second_set;
  const uint32_t* colors = use_second ? record->second_light_colors : record->light_colors;
  ColorToFloats(colors[0], light_direction_[0]);
  ColorToFloats(colors[1], light_direction_[1]);
  // The values come from the record's single pair, whichever colour pair was chosen.
  light_value_[0] = record->light_values[0];
  light_value_[1] = record->light_values[1];
}

// ---------------------------------------------------------------------------
// LodFilterLineLayoutRule

vitrel::RefQueueSet* LodFilterLineLayoutRule::GetQueueSet(MapLayoutParameter* parameter) {
  // Picks one of four sets by pass and draw direction. Directions 1 and -1 share the plain sets,
  // all others use the further ones, so that items built for different level ranges do not replace
  // each other.
  RuleBatch* batch = parameter->current_batch;
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state == nullptr) return nullptr;
  const bool second_pass = parameter->pass == kPassSecond;
  const int32_t direction = GetIntState(parameter->GetFramework(), kIntStateDrawDirection);
  if (direction == kDrawDirectionForward || direction == kDrawDirectionBackward) {
    return second_pass ? &state->GetPass2QueueSet() : &state->GetQueueSet();
  }
  return &state->GetFurtherQueueSet(second_pass ? 1 : 0);
}

void LodFilterLineLayoutRule::ClearQueue(RuleBatch* batch) {
  LineLayoutRule::ClearQueue(batch);
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state == nullptr) return;
  // The further sets are used by this rule on top of the plain ones; left filled, they could go on
  // showing items planned with the old style.
  state->GetFurtherQueueSet(0).Clear();
  state->GetFurtherQueueSet(1).Clear();
}

// The count is tested after the rebuild, which can both fill and empty the set. An empty set
// returns its queue without marking the layer as drawn or touching the effect.
vitrel::RendererQueue* LodFilterLineLayoutRule::Apply(MapLayoutParameter* parameter) {
  vitrel::RefQueueSet* set = GetQueueSet(parameter);
  if (set == nullptr) return nullptr;
  RebuildWhenNeeded(parameter, set);
  if (set->Count() == 0) return set->GetQueue();
  if (parameter->state != nullptr) parameter->state->drawn = 1;
  UpdateEffectFrame(parameter);
  LayoutRule::FilterRenderItems(parameter, set);
  return set->GetQueue();
}

void LodFilterLineLayoutRule::BuildRenderItems(MapLayoutParameter* parameter) {
  // The pass is tested as bits: passes 2 and 4 build, while pass 1 gives 1 & 6 = 0 and leaves the
  // set as it is.
  if ((parameter->pass & kLodBuildPasses) == 0) return;
  RuleBatch* batch = parameter->current_batch;
  if (batch == nullptr || batch->GetRenderState() == nullptr || !batch->HasGeometryGroups()) return;
  vitrel::Framework* framework = parameter->GetFramework();
  if (!IsStyleReady(batch, GetBoolState(framework, kBoolStateStyleChangeTest))) return;
  const int32_t direction = GetIntState(framework, kIntStateDrawDirection);
  // Truncated, so that a zoom of 15.9 still splits the levels at 15.
  const int32_t zoom = static_cast<int32_t>(GetFloatState(framework, kFloatStateZoom));
  BuildWithStyle(parameter, batch->GetRenderState()->GetRenderStyle(), [batch, direction, zoom](size_t group) {
    // Only directions 1 and 0 split the groups by level; with any other, -1 included, every group
    // is built.
    if (direction != kDrawDirectionForward && direction != kDrawDirectionUpper) return false;
    int32_t sum = 0;
    for (const auto& entry : batch->GetGroupLevelCounts(group)) {
      const int32_t level = entry.first;
      // Direction 1 takes levels 1 to zoom, direction 0 takes level 0 and those above zoom. With
      // counts (0, 2), (14, 3), (17, 5) at zoom 15 the sums are 3 and 7, so the group is built for
      // both; a group with only (17, 5) is skipped for direction 1.
      const bool counted =
          direction == kDrawDirectionForward ? (level > 0 && level <= zoom) : (level == 0 || level > zoom);
      if (counted) sum += entry.second;
    }
    // A batch that reports no level counts has a sum of 0 and is skipped in both split directions.
    return sum <= 0;
  });
}

bool LodFilterLineLayoutRule::UpdateStyleData(MapStyleParameter& parameter) {
  RuleBatch* batch = parameter.batch;
  if (batch == nullptr || batch->GetRenderState() == nullptr) return false;
  vitrel::Framework* framework = parameter.framework;
  // Tested before the queues are emptied, so a refused parameter leaves the items already queued
  // in place. Any failure further down leaves the batch empty.
  if (!AcceptedByStyleChecker(parameter)) return false;
  ClearQueue(batch);
  const float zoom = GetFloatState(framework, kFloatStateZoom);
  // Both ends belong to the range. The fractional zoom of the engine state is tested here, while
  // the record below is picked by the integer level.
  if (zoom < batch->GetMinLevel() || zoom > batch->GetMaxLevel()) return false;
  // With both lane states off and the lane layers drawing the 3D roads, this batch stays empty;
  // otherwise the same road would be drawn twice.
  if (!GetBoolState(framework, kBoolStateLaneSecond) && !GetBoolState(framework, kBoolStateLaneFirst) &&
      (GetIntState(framework, kIntStateLaneRender) & kLaneRenderMask) == kLaneRenderShown &&
      batch->Is3DRoadKindBatch()) {
    return false;
  }
  vitrel::SmartPtr<LayoutStyleTable> table = batch->FindStyleTable(kFallbackStyleId);
  const LayoutStyleRecord* record = table ? table->GetRecord(parameter.level) : nullptr;
  if (!IsDrawableLineStyle(record)) return false;
  batch->GetRenderState()->SetStyle(table.Get(), record);
  return SetupRenderStyle(parameter);
}

bool LodFilterLineLayoutRule::SetupRenderStyle(MapStyleParameter& parameter) {
  RuleBatch* batch = parameter.batch;
  BatchRenderState* state = batch->GetRenderState();
  const LayoutStyleRecord* record = state->GetStyleRecord();
  if (record == nullptr) return false;
  LayoutRenderStyle* current = state->GetRenderStyle();
  // A style is reused only while its effect type equals the record's. The type compared is the one
  // GetEffectType set at the end of the previous call. A new style starts without the widths of
  // the old one, so there is nothing to blend from.
  if (current == nullptr || current->GetEffectType() != record->effect_type) {
    vitrel::SmartPtr<LodLineRenderStyle> fresh = vitrel::MakeSmart<LodLineRenderStyle>(batch->GetStyleKey());
    fresh->SetEffectType(record->effect_type);
    state->SetRenderStyle(fresh.Get());
  }
  LayoutRenderStyle* style = state->GetRenderStyle();
  if (parameter.camera_flag != 0) style->SetCameraValue(parameter.zoom);
  if (LightStyleControler* lights = FindLightStyles(parameter.framework)) {
    style->SetLightStyle(lights->LookupSubStyle(batch->GetStyleKey(), kNoLightStyleId, parameter.level));
  }
  // Record, table and attribute words must be in the parameter before UpdateFromParameter, since
  // the width and light updates read them from there.
  parameter.record = record;
  parameter.table = state->GetStyleTable();
  batch->GetAttributeWords(parameter.attributes);
  if (auto* lod_style = dynamic_cast<LodLineRenderStyle*>(style)) {
    vitrel::Framework* framework = parameter.framework;
    bool flag = record->scale_flag != 0;
    bool traffic = false;
    // When the grid decides the scale, the batch's traffic flag replaces the record's flag;
    // `traffic` has a meaning only if the call answers true.
    if (batch->GetBatchScaleFlag(&traffic)) flag = traffic;
    // All four conditions are needed, and they must be settled before the style is updated: at
    // level 5 the widths stay unscaled even with both states and the flag set.
    lod_style->SetScaleCondition(GetBoolState(framework, kBoolStateTrafficContent) &&
                                 GetBoolState(framework, kBoolStateTrafficLevel) &&
                                 parameter.level > kTrafficContentMinLevel && flag);
  }
  style->UpdateFromParameter(parameter);
  if (IsSpecialFeature(parameter.attributes[0])) style->SetFlagWord(kRenderStyleSpecialFeature);
  style->SetEffectType(GetEffectType(parameter.attributes, record, parameter.data_type));
  // Drops the effect held so far, which may belong to the former effect type.
  style->SetRenderEffect(nullptr);
  return true;
}

// ---------------------------------------------------------------------------
// LodTagLayoutRule

uint32_t LodTagLayoutRule::TagFlags(uint32_t flags, int32_t level) {
  // A level outside the table counts as near, which also keeps the index below in bounds.
  if (level < 0 || level >= kLodLevelCount) level = kLodLevelNear;
  // The old level bits are cleared first; items stay queued over many frames and would otherwise
  // collect the tags of every level they passed through.
  return (flags & ~kLodBitsMask) | kLodTag[level] | kLodTagMark;
}

// Ready means enabled, changed by the last style update or passing the style's own change test,
// and reported ready by the style itself. The caller's flag plays no part, unlike in the line
// rules.
bool LodTagLayoutRule::IsStyleReady(RuleBatch* batch, bool flag) {
  (void)flag;
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  LayoutRenderStyle* style = state != nullptr ? state->GetRenderStyle() : nullptr;
  if (style == nullptr || !style->IsEnabled()) return false;
  if (style_changed_ == 0 && !style->TestChange(false)) return false;
  return style->IsReady();
}

bool LodTagLayoutRule::NeedsRebuild(MapLayoutParameter* parameter) {
  RuleBatch* batch = parameter->current_batch;
  if (batch == nullptr || !batch->HasGrid()) return false;
  // A fade that moved in the last step forces one more build. That build runs StepFade again,
  // which clears the mark once the values rest, so rebuilding ends by itself a frame later.
  if (fade_changed_ != 0 || batch->HasTileDataChanged()) return true;
  // An empty set always asks for a build, so a batch that yields no items tries again at every
  // Apply.
  if (parameter->current_queue_set == nullptr || parameter->current_queue_set->Count() == 0) return true;
  return batch->HasDirtyItem();
}

// Despite its role in the base, this drops nothing: every item is tagged with its current level
// and queued. The tag is renewed on each call because the level depends on the view.
void LodTagLayoutRule::FilterRenderItems(MapLayoutParameter* parameter, vitrel::RefQueueSet* queue_set) {
  if (queue_set == nullptr) return;
  vitrel::RendererQueue* queue = queue_set->GetQueue();
  for (size_t i = 0; i < queue->Size(); ++i) {
    vitrel::Renderer* item = queue->GetAt(i);
    const int32_t level = LevelOf(parameter->GetFramework(), item, kLodSetTag);
    item->SetFlagWord(TagFlags(item->GetFlagWord(), level));
    QueueItem(parameter, item);
  }
}

vitrel::RendererQueue* LodTagLayoutRule::Apply(MapLayoutParameter* parameter) {
  // The set comes from the parameter and not from the batch, so the layout node has to choose it
  // before calling.
  vitrel::RefQueueSet* set = parameter->current_queue_set;
  if (set == nullptr) return nullptr;
  RebuildWhenNeeded(parameter, set);
  if (set->Count() != 0) UpdateEffectFrame(parameter);
  FilterRenderItems(parameter, set);
  if (parameter->state != nullptr && parameter->state->drawn_flag != nullptr && set->Count() != 0) {
    *parameter->state->drawn_flag = 1;
  }
  return set->GetQueue();
}

// Moves the style's two fade values one step. The frame number, like the change mark, is kept on
// the rule, so several passes of one frame step only once, and a rule shared by two batches would
// step only the first of them.
void LodTagLayoutRule::StepFade(RuleBatch* batch, MapLayoutParameter* parameter) {
  vitrel::Framework* framework = parameter->GetFramework();
  const int64_t frame = framework != nullptr ? framework->GetFrameRecord().logic_frame_count : 0;
  if (frame == fade_frame_) return;
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  LayoutRenderStyle* style = state != nullptr ? state->GetRenderStyle() : nullptr;
  fade_changed_ = 0;
  if (style != nullptr) {
    // With the camera flat and no hold, nothing fades: the first value snaps to 0 and the second
    // to 1. A rebuild is requested only if a value really moved.
    if (!GetBoolState(framework, kBoolStateCameraTilted) && !GetBoolState(framework, kBoolStateFadeHold)) {
      if (fabsf(style->GetFade(0)) > kFadeEpsilon) {
        style->SetFade(0, 0.0f);
        style->SetFading(false);
        fade_changed_ = 1;
      }
      if (fabsf(style->GetFade(1) - 1.0f) > kFadeEpsilon) {
        style->SetFade(1, 1.0f);
        style->SetFading(false);
        fade_changed_ = 1;
      }
    } else {
      // The fade values follow the view's fades (their targets grow once
      // per frame while they run, and count as 1 otherwise).
      const float step = GetFloatState(framework, kFloatStateFadeStep);
      LodFadeState* fades = FadesOf(framework);
      if (fades != nullptr) fades->Advance(frame, step);
      const bool change = style->TestChange(GetBoolState(framework, kBoolStateStyleChangeTest));
      const bool runs[2] = {GetBoolState(framework, kBoolStateFirstFade),
                            GetBoolState(framework, kBoolStateSecondFade)};
      for (int32_t i = 0; i < 2; ++i) {
        float value = style->GetFade(i);
        const float target = fades != nullptr ? fades->GetTarget(i) : 1.0f;
        if (!runs[i]) {
          if (fabsf(value - 1.0f) > kFadeEpsilon) fade_changed_ = 1;
          style->SetFade(i, 1.0f);
        } else if (change && value > 0.0f) {
          // Counts down to 0 while a style change is pending: 0.25 with a step of 0.1 goes to
          // 0.15, 0.05 and then 0 instead of -0.05. From 0 on, this branch no longer applies and
          // the value follows the view's target in the next one.
          value -= step;
          if (value < 0.0f) {
            value = 0.0f;
            if (i == 0) style->SetFading(false);
          }
          style->SetFade(i, value);
          fade_changed_ = 1;
        } else if (value < 1.0f) {
          if (fabsf(value - target) > kFadeEpsilon) fade_changed_ = 1;
          style->SetFade(i, target);
        }
      }
      if (!runs[0] && !runs[1] && style->IsFading()) style->EndFade();
    }
    // A moving fade needs the next frame even on a still map.
    if (fade_changed_ != 0) {
      if (auto* core = dynamic_cast<::CoreUserParameter*>(GetCullServices(framework))) {
        core->RequireRenderFrames(1);
        core->RequireRender(kLodFadeRenderReason);
      }
    }
    // The batch's fade-start mark stands for a fade in progress: once the
    // view's fades rest, the next style switch of the batch may fade again.
    const LodFadeState* fades = FadesOf(framework);
    // Called only to clear the mark; the answer is of no use here.
    if (fades == nullptr || (!fades->IsRunning(0) && !fades->IsRunning(1))) batch->TakeFadeStartMark();
  }
  // Recorded last and also without a style, so that further calls in this frame return at once.
  fade_frame_ = frame;
}

void LodTagLayoutRule::BuildRenderItems(MapLayoutParameter* parameter) {
  RuleBatch* batch = parameter->current_batch;
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  LayoutRenderStyle* style = state != nullptr ? state->GetRenderStyle() : nullptr;
  if (style == nullptr) return;
  if (parameter->state != nullptr) parameter->state->render_style = style;
  vitrel::Framework* framework = parameter->GetFramework();
  // Runs before the readiness test, so the items are prepared even when the build stops there.
  batch->PrepareItems();
  if (!IsStyleReady(batch, GetBoolState(framework, kBoolStateStyleChangeTest))) return;
  // Comes after the readiness test, so fades stand still while the style is not ready, and before
  // the items are laid out, so that they are built with this frame's values.
  StepFade(batch, parameter);
  // The effect is made lazily: UpdateStyleData clears it when the items changed. Without a creator
  // it stays null, no group is laid out, and the next build tries again.
  if (style->GetRenderEffect() == nullptr) {
    vitrel::SmartPtr<StyleObjectCreator> creator = StyleObjectCreator::Find(FindComponentTable(framework));
    if (creator) style->SetRenderEffect(creator->CreateEffect(style->GetEffectType(), kEffectArgumentTag, 0).Get());
  }
  SetLightStyle(parameter, style);
  parameter->first_word = 0;
  const int32_t zoom = static_cast<int32_t>(GetFloatState(framework, kFloatStateZoom));
  batch->PrepareLayout(parameter, style, zoom);
  auto* effect = dynamic_cast<LayoutEffect*>(style->GetRenderEffect());
  if (effect != nullptr) {
    const int32_t entry_index = parameter->state != nullptr ? parameter->state->entry_index : 0;
    // The item parent has to be in the parameter before the first group is laid out.
    parameter->item_parent = effect->PrepareItemParent(framework, entry_index, style->GetEffectType());
    const bool roof_borders = GetBoolState(framework, kBoolStateRoofBorder);
    for (size_t i = 0; i < batch->GetGeometryGroupCount(); ++i) {
      // Stops instead of skipping, which is right only because roof-border items stand last in the
      // batch; another order would lose items behind them.
      if (!roof_borders && batch->GetItemKind(i) == kTagItemKindRoofBorder) break;
      effect->LayoutGroup(batch, i, parameter);
    }
  }
  // Runs whether or not an effect was found, to close what PrepareLayout opened.
  batch->FinishLayout(parameter);
}

void LodTagLayoutRule::ReleaseStyle(RuleBatch* batch, bool flag) {
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state == nullptr) return;
  // Forgets record and table but keeps the render style object, whose resources alone are
  // released.
  state->SetStyle(nullptr, nullptr);
  if (LayoutRenderStyle* style = state->GetRenderStyle()) style->ReleaseStyleResources(flag);
}

void LodTagLayoutRule::ResetRenderStyle(RuleBatch* batch) {
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state != nullptr && state->GetRenderStyle() != nullptr) state->GetRenderStyle()->Reset();
}

void LodTagLayoutRule::ClearQueue(RuleBatch* batch) {
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state == nullptr) return;
  state->GetQueueSet().Clear();
  state->GetPass2QueueSet().Clear();
}

bool LodTagLayoutRule::UpdateStyleData(MapStyleParameter& parameter) {
  RuleBatch* batch = parameter.batch;
  BatchRenderState* state = batch != nullptr ? batch->GetRenderState() : nullptr;
  if (state == nullptr) return false;
  const int32_t level = parameter.level;
  const int32_t previous = state->GetLevel();
  // Stored before anything can fail, so the next update compares with this level even if no style
  // is found for it.
  state->SetLevel(level);
  // Reading the mark clears it; it is set again below only if the items change.
  const bool fade_start = batch->TakeFadeStartMark();
  ClearQueue(batch);
  // The old style goes before the new one is known. If a step below fails, the batch has neither
  // style nor items and IsStyleReady answers false.
  state->SetRenderStyle(nullptr);
  style_changed_ = 0;
  vitrel::Framework* framework = parameter.framework;
  const bool tilted = GetBoolState(framework, kBoolStateCameraTilted);
  const bool fade_on_of[2] = {tilted && GetBoolState(framework, kBoolStateFirstFade),
                              tilted && GetBoolState(framework, kBoolStateSecondFade)};
  const bool fade_on = fade_on_of[0] || fade_on_of[1];
  vitrel::SmartPtr<LayoutStyleTable> table = batch->FindStyleTable(kFallbackStyleId);
  if (!table) return false;
  const LayoutStyleRecord* record = table->GetModeRecord(level, parameter.style_mode, 0);
  // When stepping down to a level without a record during a fade, the record one level up is kept
  // in use: going from 16 to 15 with nothing for 15 takes that of 16. This needs the mark, so a
  // resting batch gets no style instead.
  if (record == nullptr && fade_on && fade_start && level < previous) {
    record = table->GetModeRecord(level + 1, parameter.style_mode, 0);
  }
  if (record == nullptr) return false;
  // `made` keeps the object alive until the render state takes its own reference; the cast pointer
  // alone would not.
  vitrel::SmartPtr<vitrel::RefCounted> made = DispatchEffect(framework, record, kEffectArgumentTag);
  auto* style = dynamic_cast<LayoutRenderStyle*>(made.Get());
  if (style == nullptr) return false;
  // The batch's first style, a fresh start or a step up: no fade out.
  const bool first_entry = previous == 0 || fade_start || previous >= level;
  state->SetRenderStyle(style);
  style->SetEffectType(record->effect_type);
  parameter.record = record;
  parameter.table = table.Get();
  style_changed_ = batch->UpdateItems(parameter) ? 1 : 0;
  if (style_changed_ != 0) {
    LodFadeState* fades = FadesOf(framework);
    for (int32_t i = 0; i < LodFadeState::kFadeCount; ++i) {
      if (!fade_on_of[i]) continue;
      // A fade starts only on a step to a higher level without a mark: 14 to 15 starts one, 15 to
      // 14 or a first style does not.
      if (!first_entry) {
        style->SetFade(i, 0.0f);
        // The fade belongs to the view, so a running one is not started again; each further batch
        // would otherwise set it back for those already fading.
        if (fades != nullptr && !fades->IsRunning(i)) fades->Start(i, level);
      }
      // A batch that arrives in the middle of a fade joins at the view's current target, capped at
      // 1, and so moves in step with the others. With no fade running it is shown in full.
      if (fades != nullptr && fades->IsRunning(i)) {
        const float target = fades->GetTarget(i);
        style->SetFade(i, target < 1.0f ? target : 1.0f);
        if (i == 0 && target < 1.0f) style->SetFading(false);
      } else {
        style->SetFade(i, 1.0f);
      }
    }
    // Until StepFade finds the view's fades at rest and clears it, the mark makes a further style
    // update count as a fresh start.
    batch->SetFadeStartMark();
    style->SetRenderEffect(nullptr);
  }
  // Set again because UpdateItems receives the parameter by non-const reference and may have
  // changed both.
  parameter.record = record;
  parameter.table = table.Get();
  style->UpdateFromParameter(parameter);
  if (LightStyleControler* lights = FindLightStyles(framework)) {
    style->SetLightStyle(lights->LookupSubStyle(batch->GetStyleKey(), kNoLightStyleId, level));
  }
  // False can also mean that the items were unchanged; the new render style is installed all the
  // same.
  return style_changed_ != 0;
}

}  // namespace maco
