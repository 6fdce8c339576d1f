// The start-up registration of the map core's creators by data type.
#include "map_base/plugins/map_core_creators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/areas/effect/area_parser.h"
#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/areas/effect/area_render_style.h"
#include "map_base/areas/effect/vector_component_render_style.h"
#include "map_base/areas/standard/standard_plugin.h"
#include "map_base/common/common_plugin.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/layout/line_render_style.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/custom/custom_plugin.h"
#include "map_base/models/model_constants.h"
#include "map_base/roads/effect/line_param_blocks.h"
#include "map_base/roads/effect/line_parsers.h"
#include "map_base/roads/effect/line_render_effect.h"
#include "map_base/roads/road/road_plugin.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"

namespace {

using vitrel::SmartPtr;
using IsKind = std::function<bool(vitrel::RefCounted*)>;

template <class T>
IsKind CreatorsTestIs() {
  return [](vitrel::RefCounted* made) { return dynamic_cast<T*>(made) != nullptr; };
}

class MapCoreCreatorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    components_ = vitrel::MakeSmart<vitrel::ComponentTable>(false);
    states()->SetupEntries();
    ASSERT_TRUE(states()->SetInt(maco::kIntStateEffectTable, maco::kPipelineLevelBasic));
  }
  void TearDown() override {
    maco::UnregisterMapCoreCreators(&framework_);
    components_.Reset();
    framework_.Uninit();
  }
  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }
  SmartPtr<maco::StyleObjectCreator> creator() { return maco::StyleObjectCreator::Find(components_.Get()); }

  vitrel::Framework framework_;
  SmartPtr<vitrel::ComponentTable> components_;
};

TEST_F(MapCoreCreatorsTest, EffectsFollowThePipelineLevelAndEveryTableServesItsTypes) {
  ASSERT_TRUE(maco::RegisterMapCoreCreators(&framework_, components_.Get()));
  ASSERT_TRUE(creator());
  EXPECT_EQ(1, states()->GetInt(maco::kIntStateCreatorFamily));

  // Table A (level 1): unlit effects by type.
  auto area_effect = [this](bool lit) {
    SmartPtr<vitrel::RefCounted> made = creator()->CreateEffect(maco::kAreaParamKind, 0, 0);
    auto* area = dynamic_cast<maco::PolygonRenderEffect*>(made.Get());
    return area != nullptr && area->IsTableB() == lit;
  };
  auto line_effect = [this](int32_t type, bool lit) {
    SmartPtr<vitrel::RefCounted> made = creator()->CreateEffect(type, 0, 0);
    auto* line = dynamic_cast<maco::LineRenderEffect*>(made.Get());
    return line != nullptr && line->GetType() == type && line->IsLit() == lit;
  };
  EXPECT_TRUE(area_effect(false));
  for (int32_t type : {500, 502, 504, 506, 508}) EXPECT_TRUE(line_effect(type, false)) << type;
  SmartPtr<vitrel::RefCounted> colors = creator()->CreateEffect(maco::kAreaParamKind, 1, 0);
  EXPECT_NE(nullptr, dynamic_cast<maco::FeatureColorAreaEffect*>(colors.Get()));

  // Level 16 installs table B: lit effects, i15 = 0.
  states()->SetInt(maco::kIntStateEffectTable, maco::kPipelineLevelAdvancedBit);
  EXPECT_EQ(0, states()->GetInt(maco::kIntStateCreatorFamily));
  EXPECT_TRUE(area_effect(true));
  for (int32_t type : {500, 508}) EXPECT_TRUE(line_effect(type, true)) << type;

  // Parameter buffers (the second creator), render styles (the dispatch
  // component) and parsers by type; types without a creator give null.
  struct Case {
    int32_t type;
    IsKind buffer;
    IsKind style;
    IsKind parser;
  } cases[] = {
      {100, CreatorsTestIs<maco::AreaParamBuffer>(), CreatorsTestIs<maco::AreaRenderStyle>(),
       CreatorsTestIs<maco::AreaParser>()},
      {500, CreatorsTestIs<maco::LineParamBuffer>(), CreatorsTestIs<maco::LineRenderStyle>(),
       CreatorsTestIs<maco::WideLineParser>()},
      {504, CreatorsTestIs<maco::LineParamBuffer>(), CreatorsTestIs<maco::LineRenderStyle>(),
       CreatorsTestIs<maco::WideLineParserB>()},
      {506, CreatorsTestIs<maco::LineParamBuffer>(), CreatorsTestIs<maco::LineRenderStyle>(),
       CreatorsTestIs<maco::ThinLineParser>()},
      {508, CreatorsTestIs<maco::LineParamBufferB>(), CreatorsTestIs<maco::LineRenderStyle>(),
       CreatorsTestIs<maco::LineParser508>()},
      {510, CreatorsTestIs<maco::TrafficParamBuffer>(), nullptr, nullptr},
      {1100, CreatorsTestIs<maco::LightParamBuffer>(), CreatorsTestIs<maco::VectorComponentRenderStyle>(), nullptr},
      {200, nullptr, nullptr, nullptr},
  };
  SmartPtr<maco::EffectDispatchComponent> dispatch = maco::EffectDispatchComponent::Find(components_.Get());
  ASSERT_TRUE(dispatch);
  SmartPtr<maco::ParserCreatorTable> parsers = maco::ParserCreatorTable::Find(&framework_);
  ASSERT_TRUE(parsers);
  // The delegate holder publishes the parser table, the kind-8 table.
  SmartPtr<maco::CreatorDelegateHolder> holder = maco::CreatorDelegateHolder::Find(&framework_);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->GetTarget(), parsers.Get());
  EXPECT_TRUE(holder->Call(maco::kAreaParamKind, 0));
  maco::LayoutStyleRecord record;
  for (const Case& c : cases) {
    record.effect_type = c.type;
    SmartPtr<vitrel::RefCounted> buffer = creator()->CreateSecond(c.type, 0, 0);
    SmartPtr<vitrel::RefCounted> style = dispatch->Dispatch(c.type, &framework_, &record, 0);
    SmartPtr<vitrel::RefCounted> parser = parsers->Create(c.type);
    EXPECT_EQ(c.buffer ? c.buffer(buffer.Get()) : buffer.Get() == nullptr, true) << c.type;
    EXPECT_EQ(c.style ? c.style(style.Get()) : style.Get() == nullptr, true) << c.type;
    EXPECT_EQ(c.parser ? c.parser(parser.Get()) : parser.Get() == nullptr, true) << c.type;
    // Each creator hands back a new object with the caller's reference
    // only.
    if (buffer) {
      EXPECT_EQ(vitrel::kRefCountBias, buffer->GetRefCount()) << c.type;
    }
  }
  EXPECT_FALSE(creator()->CreateEffect(200, 0, 0));
  EXPECT_FALSE(creator()->CreateEffect(maco::kTrafficParamKind, 0, 0)) << "traffic meshes lay themselves out";
}

// A view publishes its frame before the frame's state update, which may
// switch the pipeline level; the switch restyles the areas at once, so the
// area effects made then must come from the table the selector installed
// for the new level, lit or unlit like the lines made beside them, not
// from the level of the frame the view published before it.
TEST_F(MapCoreCreatorsTest, AreaEffectsSwitchWithTheInstalledTableBeforeTheViewPublishesTheLevel) {
  ASSERT_TRUE(maco::RegisterMapCoreCreators(&framework_, components_.Get()));
  auto core = vitrel::MakeSmart<CoreUserParameter>(&framework_);
  ASSERT_TRUE(maco::SetCullServices(&framework_, core.Get()));
  auto lit = [this](int32_t type, int32_t argument) -> int {
    SmartPtr<vitrel::RefCounted> made = creator()->CreateEffect(type, argument, 0);
    if (auto* area = dynamic_cast<maco::PolygonRenderEffect*>(made.Get())) return area->IsTableB() ? 1 : 0;
    if (auto* colors = dynamic_cast<maco::FeatureColorAreaEffect*>(made.Get())) return colors->IsTableB() ? 1 : 0;
    if (auto* line = dynamic_cast<maco::LineRenderEffect*>(made.Get())) return line->IsLit() ? 1 : 0;
    return -1;
  };
  // The view's lighting level with its shadow bits, back to the basic
  // level, and the lighting bit with the basic one.
  const int32_t kShadowedLevel = maco::kPipelineLevelAdvancedBit | 0xC00;
  const struct Step {
    int32_t level;
    int lit;
  } steps[] = {{kShadowedLevel, 1}, {maco::kPipelineLevelBasic, 0}, {maco::kPipelineLevelAdvancedBit | 1, 1}};
  core->PublishFrameContext(maco::FrameContext());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.level);
    ASSERT_TRUE(states()->SetInt(maco::kIntStateEffectTable, step.level));
    for (int published = 0; published < 2; ++published) {
      SCOPED_TRACE(published ? "after the view published the level" : "before the view published the level");
      EXPECT_EQ(step.lit, lit(maco::kAreaParamKind, 0));
      EXPECT_EQ(step.lit, lit(maco::kAreaParamKind, maco::kFeatureColorEffectArgument));
      EXPECT_EQ(step.lit, lit(500, 0));
      core->PublishFrameContext(maco::FrameContext());
    }
  }
  maco::SetFrameContext(&framework_, nullptr);
  maco::SetCullServices(&framework_, nullptr);
}

TEST_F(MapCoreCreatorsTest, RegistrationNeedsBothTablesAndIsTakenBackWhole) {
  EXPECT_FALSE(maco::RegisterMapCoreCreators(nullptr, components_.Get()));
  EXPECT_FALSE(maco::RegisterMapCoreCreators(&framework_, nullptr));
  EXPECT_FALSE(creator());

  ASSERT_TRUE(maco::RegisterMapCoreCreators(&framework_, components_.Get()));
  // A second registration is refused; the first tables stay.
  vitrel::ComponentTable other(false);
  EXPECT_FALSE(maco::RegisterMapCoreCreators(&framework_, &other));
  EXPECT_TRUE(creator()->CreateEffect(maco::kAreaParamKind, 0, 0));

  maco::UnregisterMapCoreCreators(&framework_);
  vitrel::ServiceTable services(&framework_);
  EXPECT_FALSE(services.Find(maco::kEffectCreatorSelectorService));
  EXPECT_FALSE(services.Find(maco::kEffectDispatcherService));
  EXPECT_FALSE(services.Find(maco::kParserCreatorTableService));
  EXPECT_FALSE(services.Find(maco::kCreatorTableKind15Service));
  EXPECT_FALSE(services.Find(maco::kCreatorDelegateHolderService));
  // The creators the selector installed went with it.
  ASSERT_TRUE(creator());
  EXPECT_FALSE(creator()->CreateEffect(maco::kAreaParamKind, 0, 0));
  SmartPtr<maco::EffectDispatchComponent> dispatch = maco::EffectDispatchComponent::Find(components_.Get());
  ASSERT_TRUE(dispatch);
  maco::LayoutStyleRecord record;
  EXPECT_FALSE(dispatch->Dispatch(maco::kAreaParamKind, &framework_, &record, 0));
}

// The view's component table holds the scenes' components (made by the
// built-in plugins as the configuration names them) before the creators
// are registered: each kind keeps a place of its own, so the creators,
// the style dispatcher and the model effects are found beside them.
TEST_F(MapCoreCreatorsTest, TheCreatorsTakeTheirPlaceBesideTheScenesComponents) {
  std::vector<SmartPtr<maco::MapCorePlugin>> plugins = {
      vitrel::MakeSmart<maco::StandardPlugin>(), vitrel::MakeSmart<maco::RoadPlugin>(),
      vitrel::MakeSmart<maco::CommonPlugin>(), vitrel::MakeSmart<maco::CustomModelPlugin>()};
  std::vector<int32_t> ids;
  for (const SmartPtr<maco::MapCorePlugin>& plugin : plugins) {
    int32_t id = -1;
    SmartPtr<vitrel::ComponentHost> component(plugin->CreateComponent("com", &id), vitrel::AdoptRef());
    ASSERT_TRUE(component);
    ASSERT_TRUE(components_->Add(id, component.Get())) << "component id " << id << " taken";
    ids.push_back(id);
  }
  ASSERT_TRUE(maco::RegisterMapCoreCreators(&framework_, components_.Get()));
  ASSERT_TRUE(creator()) << "the style object creator lost its place";
  EXPECT_TRUE(maco::EffectDispatchComponent::Find(components_.Get())) << "the style dispatcher lost its place";
  for (int32_t id : {maco::StyleObjectCreator::ComponentId(), maco::EffectDispatchComponent::ComponentId()}) {
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << id;
  }
  // The model effects are among the view's creators, in both tables.
  for (int32_t level : {maco::kPipelineLevelBasic, maco::kPipelineLevelAdvancedBit}) {
    states()->SetInt(maco::kIntStateEffectTable, level);
    EXPECT_TRUE(creator()->CreateEffect(maco::kGltfModelEffectKey, maco::kGltfPlainEffectKind, 0)) << level;
    EXPECT_TRUE(creator()->CreateEffect(maco::kCustomModelEffectKey, maco::kCustomModelPlainEffectKind, 0)) << level;
  }
}

}  // namespace
