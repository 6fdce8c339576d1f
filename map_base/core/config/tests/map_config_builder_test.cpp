// The builder with a fake plugin: the operations it asks the plugin for, in
// document order, and how it wires what comes back (scene manager, scene
// references, source with filter, loader and attribute, layers with layout
// nodes, filters and reference layers, layout tree, component table); and
// the documents that used to reach freed or missing objects.
#include "map_base/core/config/map_config_builder.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/core/config/map_config_parser.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/config/shared_filter_table.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/param/core_user_parameter.h"
#include "render/base/class_registry.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_task_runner.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace maco {
namespace {

std::string T(const char* text) { return text != nullptr ? std::string(text) : std::string("-"); }

class BuilderTestVisitor : public vitrel::Visitor {};
class BuilderTestNode : public vitrel::LayoutNode {};

// Classes the documents below name, registered once per process.
bool RegisterBuilderTestClasses() {
  static const bool registered = [] {
    vitrel::ClassRegistry* classes = vitrel::ClassRegistry::Get();
    classes->RegisterLayoutNodeCreator("builder_test_cull",
                                       []() -> vitrel::RefCounted* { return new BuilderTestVisitor(); });
    classes->RegisterLayoutNodeCreator("builder_test_node",
                                       []() -> vitrel::RefCounted* { return new BuilderTestNode(); });
    classes->RegisterLayoutNodeCreator("builder_test_attr",
                                       []() -> vitrel::RefCounted* { return new TileSourceAttr(); });
    return true;
  }();
  return registered;
}

class FakeSource : public TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    initializedWith = scene;
    return true;
  }
  vitrel::Scene* initializedWith = nullptr;
};

class FakeLoader : public TileLoader {};

// Counts the components that went.
int g_componentsDestroyed = 0;
class FakeComponent : public vitrel::ComponentHost {
 public:
  ~FakeComponent() override { ++g_componentsDestroyed; }
};

class FakePlugin;

class FakeLayer : public MapCoreLayer {
 public:
  FakeLayer(vitrel::Framework* framework, std::vector<std::string>* log) : MapCoreLayer(framework), log_(log) {}
  bool OnConfigured(MapCoreScene* scene) override {
    log_->push_back("OnConfigured(" + std::to_string(GetId()) + "," + std::to_string(scene != nullptr) + ")");
    return true;
  }

 private:
  std::vector<std::string>* log_;
};

// Records every call; makes nothing for the type text "none".
class FakePlugin : public MapCorePlugin {
 public:
  static constexpr int32_t kComponentId = 77;

  MapCoreScene* CreateScene(const char* type) override {
    Log("CreateScene(" + T(type) + ")");
    return Makes(type) ? new MapCoreScene() : nullptr;
  }
  MapCoreLayerBase* CreateLayer(const char* type, const char* info, const char* id, MapCoreScene*) override {
    Log("CreateLayer(" + T(type) + "," + T(info) + "," + T(id) + ")");
    if (!Makes(type)) return nullptr;
    auto* layer = new FakeLayer(GetFramework(), &log);
    layer->SetId(std::stoi(id));
    return layer;
  }
  TileSource* CreateSource(const char* type, MapCoreScene*, const char* levels, const char* index) override {
    Log("CreateSource(" + T(type) + "," + T(levels) + "," + T(index) + ")");
    return Makes(type) ? new FakeSource() : nullptr;
  }
  void SetupSource(const char* type, TileSource* source) override {
    Log("SetupSource(" + T(type) + "," + std::to_string(source->GetId()) + ")");
  }
  TileLoader* CreateLoader(const char* type, const char* id, TileSource*) override {
    Log("CreateLoader(" + T(type) + "," + T(id) + ")");
    return Makes(type) ? new FakeLoader() : nullptr;
  }
  vitrel::Visitor* CreateFilter(const char* type) override {
    Log("CreateFilter(" + T(type) + ")");
    return Makes(type) ? new BuilderTestVisitor() : nullptr;
  }
  vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase*) override {
    Log("CreateLayoutNode(" + T(type) + "," + T(id) + ")");
    // "class" leaves the node to the class registry.
    return Makes(type) && T(type) != "class" ? new MapCoreLayoutNode() : nullptr;
  }
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override {
    Log("CreateComponent(" + T(type) + ")");
    if (!Makes(type)) return nullptr;
    *componentId = kComponentId;
    return new FakeComponent();
  }
  vitrel::RefCounted* CreateStyle(const char* name, const MapConfigStylePairs& pairs) override {
    Log("CreateStyle(" + T(name) + "," + std::to_string(pairs.size()) + ")");
    return nullptr;
  }

  std::vector<std::string> log;

 private:
  static bool Makes(const char* type) { return T(type) != "none"; }
  void Log(const std::string& call) { log.push_back(call); }
};

class MapConfigBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterBuilderTestClasses();
    framework_.GetStateMachine()->SetupEntries();
    ASSERT_TRUE(framework_.Init());
    loaderProxy_ = vitrel::MakeSmart<zrc::FrameTaskRunner>();
    ASSERT_TRUE(framework_.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyLoaders, loaderProxy_.Get()));
    plugin_ = vitrel::MakeSmart<FakePlugin>();
    g_componentsDestroyed = 0;
  }
  void TearDown() override { framework_.Uninit(); }

  // Builds `document` with the fake plugin under "fake" and "none" not
  // registered; keeps the builder's component table.
  void Build(const std::string& document) {
    MapConfigBuilder builder(&framework_, true, &registry_);
    registry_.Register(builder.GetFramework(), "fake", plugin_.Get());
    MapConfigParser::Parse(&builder, document);
    table_ = builder.GetComponentTable();
  }
  vitrel::SmartPtr<MapCoreScene> Scene(int32_t id) {
    vitrel::SmartPtr<vitrel::Scene> scene = framework_.GetSceneManager()->FindScene(id);
    return vitrel::SmartPtr<MapCoreScene>(dynamic_cast<MapCoreScene*>(scene.Get()));
  }
  vitrel::SmartPtr<vitrel::LayoutNode> Node(int32_t id) { return framework_.GetLayoutTree()->FindNode(id); }

  vitrel::Framework framework_;
  vitrel::SmartPtr<zrc::FrameTaskRunner> loaderProxy_;
  MapCorePluginRegistry registry_;
  vitrel::SmartPtr<FakePlugin> plugin_;
  vitrel::SmartPtr<vitrel::ComponentTable> table_;
};

TEST_F(MapConfigBuilderTest, BuildsTheDocumentThroughThePluginInDocumentOrder) {
  Build(R"(<mapconfig>
    <filter type="builder_test_cull" id="6"/><filter type="builder_test_cull" id="3"/>
    <filter type="builder_test_cull" id="9" ref="6,8,3,9"/>
    <view>
      <scene type="fake" id="2" thread="any">
        <ref id="1,3"/>
        <source type="road" levels="10,12" indexInfo="1">
          <filter id="9"/><loader type="loader" id="1"/>
          <attrib type="builder_test_attr"><url host="/ws/mps/rtt" param="cp=1"/><req batch="15" groupId="3" businessId="4"/></attrib>
        </source>
        <layer type="normal" id="1" prez="1"><layout type="normal" id="190"/></layer>
        <layer type="tmc" id="2" depth="1" layerInfo="x"><layout type="class" id="171"/><filter type="cull" id="7" ref="6"/><ref id="1"/></layer>
        <com type="com"/>
      </scene>
      <layoutTree>
        <node id="40" type="builder_test_node" order="20" excute_group="1" sort_type="opaque_first">
          <node id="190" order="182"/><node id="171" dispatch="0"/>
        </node>
      </layoutTree>
    </view></mapconfig>)");

  const std::vector<std::string> expected = {
      "CreateScene(fake)",           "CreateSource(road,10,12,1)",   "SetupSource(road,2)", "CreateLoader(loader,1)",
      "CreateLayer(normal,-,1)",     "CreateLayoutNode(normal,190)", "OnConfigured(1,1)",   "CreateLayer(tmc,x,2)",
      "CreateLayoutNode(class,171)", "CreateFilter(cull)",           "OnConfigured(2,1)",   "CreateComponent(com)"};
  EXPECT_EQ(expected, plugin_->log);

  vitrel::SmartPtr<MapCoreScene> scene = Scene(2);
  ASSERT_TRUE(scene);
  EXPECT_EQ(&framework_, scene->GetFramework());
  EXPECT_EQ((std::vector<int32_t>{1, 3}), scene->GetReferencedScenes());

  // The source: initialised with the scene, the scene's id, the shared
  // filter 9, the loader and the attribute record.
  auto* source = dynamic_cast<FakeSource*>(scene->GetSource());
  ASSERT_NE(nullptr, source);
  EXPECT_EQ(scene.Get(), source->initializedWith);
  EXPECT_EQ(2, source->GetId());
  EXPECT_EQ((std::vector<int32_t>{10, 12}), source->GetDataLevels());
  ASSERT_NE(nullptr, dynamic_cast<BuilderTestVisitor*>(source->GetFilter()));
  // Filter 9 took 6 and 3 as children; the unknown 8 and itself not.
  EXPECT_EQ(2u, source->GetFilter()->GetChildCount());
  EXPECT_NE(nullptr, dynamic_cast<FakeLoader*>(source->GetLoader()));
  // The view's loader loop runs the loader.
  EXPECT_EQ(1u, loaderProxy_->GetRegisteredCount());
  auto* attribute = dynamic_cast<TileSourceAttr*>(source->GetAttribute());
  ASSERT_NE(nullptr, attribute);
  EXPECT_EQ("/ws/mps/rtt", attribute->GetHost());
  EXPECT_EQ("cp=1", attribute->GetParam());
  EXPECT_EQ(15, attribute->GetBatch());
  EXPECT_EQ(3, attribute->GetGroupId());
  EXPECT_EQ(4, attribute->GetBusinessId());

  // The layers, in order, with the scene's source.
  vitrel::SmartPtr<MapCoreLayer> first = scene->FindLayer(1);
  vitrel::SmartPtr<MapCoreLayer> second = scene->FindLayer(2);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(source, first->GetSource());
  EXPECT_EQ(source, second->GetSource());
  EXPECT_TRUE(first->IsPreZ());
  EXPECT_FALSE(first->IsDepthOnly());
  EXPECT_TRUE(second->IsDepthOnly());
  EXPECT_EQ(nullptr, first->GetFilter());
  EXPECT_NE(nullptr, second->GetFilter());
  EXPECT_EQ(1u, second->GetFilter()->GetChildCount());
  EXPECT_EQ(first.Get(), second->GetReferenceLayer());
  // The plugin's node is the first layer's; the class registry has no
  // "class", so the second layer has none.
  ASSERT_NE(nullptr, first->GetLayoutNode());
  EXPECT_EQ(190, first->GetLayoutNode()->GetId());
  EXPECT_EQ(nullptr, second->GetLayoutNode());

  // The layout tree: 40 under the root with its attributes, the layer's
  // node 190 under it; 171 was never made.
  vitrel::SmartPtr<vitrel::LayoutNode> group = Node(40);
  ASSERT_TRUE(group);
  EXPECT_NE(nullptr, dynamic_cast<BuilderTestNode*>(group.Get()));
  EXPECT_EQ(framework_.GetLayoutTree()->GetRoot(), group->GetParent());
  EXPECT_FLOAT_EQ(20.0f, group->GetOrder());
  EXPECT_EQ(1u, group->GetExecuteGroup());
  EXPECT_EQ(vitrel::LayoutNode::kCollectSorted, group->GetCollectMode());
  vitrel::SmartPtr<vitrel::LayoutNode> layout = Node(190);
  EXPECT_EQ(first->GetLayoutNode(), layout.Get());
  EXPECT_EQ(group.Get(), layout->GetParent());
  EXPECT_FLOAT_EQ(182.0f, layout->GetOrder());
  EXPECT_FALSE(Node(171));

  // The component, in the view's table under the id the plugin gave.
  ASSERT_TRUE(table_);
  EXPECT_EQ(1u, table_->Count());
  vitrel::SmartPtr<vitrel::ComponentHost> component = table_->Find(FakePlugin::kComponentId);
  ASSERT_TRUE(component);
  EXPECT_EQ(scene.Get(), component->GetScene());
}

// The shared filters go to the engine-wide table under the view, by cull
// kind and id in document order; a source naming one by id uses that object
// and holds it; of two "filter" children of one source the second is the
// filter and the first stays recorded.
TEST_F(MapConfigBuilderTest, SharedFiltersAreKeptByKindAndIdForTheView) {
  SharedFilterTable* shared = SharedFilterTable::Get();
  const size_t before = shared->Count(&framework_);
  Build(R"(<mapconfig>
    <filter type="builder_test_cull" id="6"/><filter type="builder_test_cull" id="6"/>
    <filter type="builder_test_cull" id="3"/><filter type="no_such_cull" id="4"/>
    <view>
      <scene type="fake" id="2"><source type="road"><filter id="3"/></source></scene>
      <scene type="fake" id="5"><source type="road"><filter type="cull" id="21"/><filter type="cull" id="22"/></source>
        <layer type="normal" id="1"><filter id="21"/></layer></scene>
    </view></mapconfig>)");
  // 6 (the first of the id), 3; the unknown class made nothing.
  EXPECT_EQ(before + 2, shared->Count(&framework_));
  vitrel::SmartPtr<vitrel::Visitor> three = shared->Find(&framework_, "3");
  ASSERT_TRUE(three);
  EXPECT_EQ(three, shared->Find(&framework_, three->GetId(), "3"));
  EXPECT_FALSE(shared->Find(&framework_, three->GetId() + 1, "3"));
  EXPECT_FALSE(shared->Find(&framework_, "4"));
  // Document order decides the first of a kind.
  EXPECT_EQ(shared->Find(&framework_, "6"), shared->FindFirstOfKind(&framework_, three->GetId()));
  // Another view sees none of them.
  vitrel::Framework other;
  EXPECT_FALSE(shared->Find(&other, "3"));
  EXPECT_EQ(0u, shared->Count(&other));

  // The source of scene 2 uses the shared object and holds a reference.
  vitrel::SmartPtr<MapCoreScene> scene = Scene(2);
  ASSERT_TRUE(scene);
  ASSERT_TRUE(scene->GetSource());
  EXPECT_EQ(three.Get(), scene->GetSource()->GetFilter());
  // The table's, the source's and ours.
  EXPECT_EQ(vitrel::kRefCountBias + 2, three->GetRefCount());

  // Two filters in one source: the second is the filter; the first was
  // recorded under its id, as the layer naming it shows.
  vitrel::SmartPtr<MapCoreScene> fifth = Scene(5);
  ASSERT_TRUE(fifth);
  vitrel::Visitor* second = fifth->GetSource()->GetFilter();
  ASSERT_NE(nullptr, second);
  vitrel::SmartPtr<MapCoreLayer> layer = fifth->FindLayer(1);
  ASSERT_TRUE(layer);
  ASSERT_NE(nullptr, layer->GetFilter());
  EXPECT_NE(second, layer->GetFilter());

  // The view's entries leave the table with its framework.
  framework_.Uninit();
  EXPECT_EQ(0u, shared->Count(&framework_));
  EXPECT_EQ(vitrel::kRefCountBias + 1, three->GetRefCount());
}

// Documents that used to dereference missing objects or keep freed ones.
TEST_F(MapConfigBuilderTest, MissingAndReleasedObjectsAreLeftOut) {
  Build(R"(<mapconfig>
    <scene type="fake" id="1"><com type="com"/></scene>
    <view>
      <scene type="fake" id="2"><source type="none"><filter id="6"/><filter type="cull" id="5"/><loader id="1"/>
        <loader type="loader" id="2"/><attrib type="builder_test_attr"/></source>
        <layer type="normal" id="1"><layout type="normal" id="300"/></layer></scene>
      <scene type="fake" id="2"><source type="road"><loader type="loader" id="3"/></source>
        <layer type="normal" id="1"><layout type="normal" id="301"/><filter type="cull" id="8"/></layer></scene>
      <scene type="fake" id="4"><source type="road"><loader id="3"/><filter id="8"/></source>
        <layer type="normal" id="1"><ref id="1"/></layer><com type="com"/><com type="com"/></scene>
      <scene type="unknown" id="5"><layer type="normal" id="1"/></scene>
      <layoutTree><node id="301"/><node id="300"/></layoutTree>
    </view></mapconfig>)");

  // The component of the scene before the view had no table to live in, and
  // the second component of scene 4 found its id taken: both went.
  EXPECT_EQ(2, g_componentsDestroyed);
  ASSERT_TRUE(table_);
  EXPECT_EQ(1u, table_->Count());

  // The first scene 2 got no source: its filter and loader went with the
  // walk, its layer none; the second scene 2 was refused by the scene
  // manager and went with its layers, layout node, filter and loader.
  vitrel::SmartPtr<MapCoreScene> two = Scene(2);
  ASSERT_TRUE(two);
  EXPECT_EQ(nullptr, two->GetSource());
  ASSERT_TRUE(two->FindLayer(1));
  EXPECT_EQ(nullptr, two->FindLayer(1)->GetSource());

  // Scene 4 finds the loader and filter the refused scene made (the builder
  // kept them alive), but no layer of another scene.
  vitrel::SmartPtr<MapCoreScene> four = Scene(4);
  ASSERT_TRUE(four);
  ASSERT_NE(nullptr, four->GetSource());
  EXPECT_NE(nullptr, four->GetSource()->GetLoader());
  EXPECT_NE(nullptr, four->GetSource()->GetFilter());
  EXPECT_EQ(nullptr, four->FindLayer(1)->GetReferenceLayer());
  EXPECT_FALSE(Scene(5));

  // The layout of the refused scene's layer still stands in the tree as
  // recorded; the first scene's too.
  EXPECT_TRUE(Node(300));
  EXPECT_TRUE(Node(301));
}

TEST_F(MapConfigBuilderTest, LayoutTreeReusesIdsAndHangsOrphansUnderTheRoot) {
  Build(R"(<view><layoutTree>
      <node id="10" type="builder_test_node" order="5"/>
      <node id="10" type="builder_test_node" order="99" excute_group="4"><node id="11" type="builder_test_node"/></node>
      <node id="600" type="layout_earth"><node id="609" type="builder_test_node"/></node>
      <node id="12"/>
    </layoutTree></view>)");
  vitrel::SmartPtr<vitrel::LayoutNode> ten = Node(10);
  ASSERT_TRUE(ten);
  EXPECT_FLOAT_EQ(5.0f, ten->GetOrder());
  EXPECT_EQ(0u, ten->GetExecuteGroup());
  ASSERT_TRUE(Node(11));
  EXPECT_EQ(ten.Get(), Node(11)->GetParent());
  EXPECT_FALSE(Node(600));
  ASSERT_TRUE(Node(609));
  EXPECT_EQ(framework_.GetLayoutTree()->GetRoot(), Node(609)->GetParent());
  EXPECT_FALSE(Node(12));
}

TEST_F(MapConfigBuilderTest, LightConfigurationAndEffectSetTheirStates) {
  vitrel::StateMachine* states = framework_.GetStateMachine();
  Build(R"(<mapconfig><effect enable="true" prez="1" bloom="0"/></mapconfig>)");
  EXPECT_TRUE(states->GetBool(vitrel::kBoolStatePreZ));
  Build(R"(<mapconfig enable_light_config="true"><effect prez="0"/></mapconfig>)");
  EXPECT_FALSE(states->GetBool(vitrel::kBoolStatePreZ));

  MapConfigBuilder builder(&framework_, false, &registry_);
  EXPECT_FALSE(builder.GetLightConfig());
  MapConfigParser::Parse(&builder, std::string(R"(<mapconfig enable_light_config="true"/>)"));
  EXPECT_TRUE(builder.GetLightConfig());
  // Without the create flag the builder makes no component table.
  MapConfigParser::Parse(&builder, std::string("<view/>"));
  EXPECT_EQ(nullptr, builder.GetComponentTable());
}

// The view's component table reaches the map-core user parameters as the
// builder obtains it (under the view's engine id), before any component of
// the document is made; a table they hold already stays.
TEST_F(MapConfigBuilderTest, TheComponentTableIsHandedToTheCoreUserParameters) {
  CoreUserParameter user;
  ASSERT_TRUE(user.AttachFramework(&framework_));
  ASSERT_TRUE(user.InstallCullServices());
  user.SetEngineId(9);
  Build("<mapconfig><view/></mapconfig>");
  ASSERT_TRUE(table_.Get() != nullptr);
  EXPECT_EQ(table_.Get(), user.GetPointLights().GetComponentTable());
  EXPECT_EQ(9, user.GetPointLights().GetComponentTableId());
  // A second document leaves the table the user parameters hold.
  vitrel::SmartPtr<vitrel::ComponentTable> first = table_;
  user.SetEngineId(10);
  Build("<mapconfig><view/></mapconfig>");
  EXPECT_EQ(first.Get(), user.GetPointLights().GetComponentTable());
  EXPECT_EQ(9, user.GetPointLights().GetComponentTableId());
  user.GetPointLights().SetComponentTable(CoreUserParameter::kNoComponentTable, nullptr);
  user.UninstallCullServices();
  user.DetachFramework();
}

}  // namespace
}  // namespace maco
