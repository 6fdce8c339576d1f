// The document walk: which builder operations each element reaches, with
// which texts and which parent, for small documents of every element kind,
// including elements in the wrong place and elements without their required
// attributes (skipped, never handed on with null texts).
#include "map_base/core/config/map_config_parser.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/core/config/map_config_builder.h"

namespace maco {
namespace {

// Stand-ins for the objects a builder makes. The walk only passes them on;
// it never looks inside them.
char g_sceneToken;
// Each token is its own variable so that its address is unique. P tells the objects apart by
// address alone, so two kinds sharing one token would print the same name.
char g_sourceToken;
char g_layerToken;
char g_nodeToken;
char g_attributeToken;

// These pointers may be compared and passed along but not dereferenced: behind each lies a single
// char, not an object of the named type.
MapCoreScene* const kScene = reinterpret_cast<MapCoreScene*>(&g_sceneToken);
TileSource* const kSource = reinterpret_cast<TileSource*>(&g_sourceToken);
MapCoreLayerBase* const kLayer = reinterpret_cast<MapCoreLayerBase*>(&g_layerToken);
vitrel::LayoutNode* const kNode = reinterpret_cast<vitrel::LayoutNode*>(&g_nodeToken);
vitrel::RefCounted* const kAttribute = reinterpret_cast<vitrel::RefCounted*>(&g_attributeToken);

// Type texts for which the recording builder makes nothing.
const char kNothing[] = "none";

// Null prints as "-" while an empty text prints as nothing, so the expected lists can tell an
// absent attribute from an empty one. It also keeps null out of the std::string constructor, which
// must not receive it.
std::string T(const char* text) { return text != nullptr ? std::string(text) : std::string("-"); }

std::string P(const void* object) {
  if (object == nullptr) return "-";
  if (object == kScene) return "scene";
  if (object == kSource) return "source";
  if (object == kLayer) return "layer";
  if (object == kNode) return "node";
  if (object == kAttribute) return "attrib";
  return "?";
}

// A null type counts as one that makes something, because a layout node may come with an id and no
// type. Only the text "none" makes the create operations return null, which is how a case
// simulates a plugin that yields no object.
bool Makes(const char* type) { return type == nullptr || T(type) != kNothing; }

// Records every operation as text, in call order.
class RecordingBuilder : public MapConfigBuilder {
 public:
  RecordingBuilder() : MapConfigBuilder(nullptr, false) {}

  // Unlike the other overrides, this one also calls the base version, so the base class learns the
  // value of the switch. The cases depend on the switch: light elements reach the builder only
  // after it was turned on, apart from an effect that is itself enabled.
  void SetLightConfig(bool enabled) override {
    MapConfigBuilder::SetLightConfig(enabled);
    // std::to_string has no bool overload; the value is promoted to int and prints as 1 or 0,
    // hence "SetLightConfig(1)".
    Log("SetLightConfig(" + std::to_string(enabled) + ")");
  }
  void SetupComponentTable() override { Log("SetupComponentTable"); }
  // A null result stops the walk for this scene: with type "none" the expected list ends at
  // CreateScene, with no child operation and no ReleaseScene.
  MapCoreScene* CreateScene(const char* type, const char* id) override {
    Log("CreateScene(" + T(type) + "," + T(id) + ")");
    return Makes(type) ? kScene : nullptr;
  }
  // Logged so the cases pin down ownership and order: a scene that was made is released once,
  // after its last child, and a scene that was not made is never released.
  void ReleaseScene(MapCoreScene* scene) override { Log("ReleaseScene(" + P(scene) + ")"); }
  // The ids text is logged unsplit, commas included. "AddSceneReferences(scene,1,2,24)" therefore
  // holds two arguments, the scene and the text "1,2,24".
  void AddSceneReferences(MapCoreScene* scene, const char* ids) override {
    Log("AddSceneReferences(" + P(scene) + "," + T(ids) + ")");
  }
  // Commas inside a text look like separators here too: "CreateSource(road,scene,10,12,1)" has
  // levels "10,12" and index "1". The result becomes the source that later layers of the scene
  // receive, or null for type "none".
  TileSource* CreateSource(const char* type, MapCoreScene* scene, const char* levels, const char* index) override {
    Log("CreateSource(" + T(type) + "," + P(scene) + "," + T(levels) + "," + T(index) + ")");
    return Makes(type) ? kSource : nullptr;
  }
  // The walk calls this even when the source is null, as "CreateSourceAttribute(x,-)" shows, so an
  // override must cope with a null source.
  vitrel::RefCounted* CreateSourceAttribute(const char* type, TileSource* source) override {
    Log("CreateSourceAttribute(" + T(type) + "," + P(source) + ")");
    // The whole conjunction is the condition, since && binds tighter than ?:. A null source yields
    // a null attribute even for a type that would otherwise make one.
    return Makes(type) && source != nullptr ? kAttribute : nullptr;
  }
  void SetSourceAttributeUrl(vitrel::RefCounted* attribute, const char* host, const char* param) override {
    Log("SetSourceAttributeUrl(" + P(attribute) + "," + T(host) + "," + T(param) + ")");
  }
  // Texts missing from the element arrive as null: a req with only batch="15" logs
  // "SetSourceAttributeRequest(attrib,15,-,-)".
  void SetSourceAttributeRequest(vitrel::RefCounted* attribute, const char* batch, const char* groupId,
                                 const char* businessId) override {
    Log("SetSourceAttributeRequest(" + P(attribute) + "," + T(batch) + "," + T(groupId) + "," + T(businessId) + ")");
  }
  // Returns null after logging, and the expected lists still go on to the next sibling, so the
  // walk must not depend on this result. The loader, the other filters, the layer layout, the
  // layer reference and the component work the same way.
  vitrel::Visitor* CreateFilter(const char* type, const char* id, const char* ref, TileSource* source) override {
    Log("CreateFilter(" + T(type) + "," + T(id) + "," + T(ref) + "," + P(source) + ")");
    return nullptr;
  }
  TileLoader* CreateLoader(const char* type, const char* id, TileSource* source) override {
    Log("CreateLoader(" + T(type) + "," + T(id) + "," + P(source) + ")");
    return nullptr;
  }
  // One of three operations a filter element can reach. The parent decides: directly under
  // mapconfig it is this one, under a source CreateFilter, under a layer CreateLayerFilter. This
  // one also needs both type and id, while the other two accept an id alone.
  vitrel::Visitor* CreateGlobalFilter(const char* type, const char* id, const char* ref) override {
    Log("CreateGlobalFilter(" + T(type) + "," + T(id) + "," + T(ref) + ")");
    return nullptr;
  }
  // The info text comes first in the log although the layer's type and id identify it. When null
  // is returned, the cases expect no source, flags, children or FinishLayer for that layer.
  MapCoreLayerBase* CreateLayer(const char* info, const char* type, const char* id, MapCoreScene* scene) override {
    Log("CreateLayer(" + T(info) + "," + T(type) + "," + T(id) + "," + P(scene) + ")");
    return Makes(type) ? kLayer : nullptr;
  }
  // Called right after a layer is made, with "-" for a scene that has no source yet. A source
  // element inside the layer leads to a second call, which replaces the first choice.
  void SetLayerSource(MapCoreLayerBase* layer, TileSource* source) override {
    Log("SetLayerSource(" + P(layer) + "," + P(source) + ")");
  }
  // Both flags are logged for every layer that was made. A layer without prez and depth attributes
  // gives "SetLayerFlags(layer,0,0)".
  void SetLayerFlags(MapCoreLayerBase* layer, bool preZ, bool depth) override {
    Log("SetLayerFlags(" + P(layer) + "," + std::to_string(preZ) + "," + std::to_string(depth) + ")");
  }
  vitrel::Visitor* CreateLayerFilter(const char* type, const char* id, const char* ref,
                                     MapCoreLayerBase* layer) override {
    Log("CreateLayerFilter(" + T(type) + "," + T(id) + "," + T(ref) + "," + P(layer) + ")");
    return nullptr;
  }
  MapCoreLayerBase* SetLayerReference(const char* id, MapCoreLayerBase* layer) override {
    Log("SetLayerReference(" + T(id) + "," + P(layer) + ")");
    return nullptr;
  }
  vitrel::LayoutNode* CreateLayerLayout(const char* type, const char* id, MapCoreLayerBase* layer) override {
    Log("CreateLayerLayout(" + T(type) + "," + T(id) + "," + P(layer) + ")");
    return nullptr;
  }
  // Joins the pairs in the order they were collected, so their order is tested as well. Pairs
  // environment=true and lightIds=0,2,4 become "environment=true;lightIds=0,2,4"; an empty list
  // leaves "ApplyLayerStyle(,layer)".
  bool ApplyLayerStyle(const MapConfigStylePairs& pairs, MapCoreLayerBase* layer) override {
    std::string text;
    // The separator is chosen before the append, while text still holds only the earlier pairs, so
    // the first pair gets no leading semicolon.
    for (const auto& pair : pairs) text += (text.empty() ? "" : ";") + pair.first + "=" + pair.second;
    Log("ApplyLayerStyle(" + text + "," + P(layer) + ")");
    return true;
  }
  // Expected after the operations of the layer's children and before the scene is released, so
  // both pointers are still in use when it runs.
  void FinishLayer(MapCoreLayerBase* layer, MapCoreScene* scene) override {
    Log("FinishLayer(" + P(layer) + "," + P(scene) + ")");
  }
  // The log follows the parameter order, not the order of attributes in the document. A node with
  // type, id, order 10, thread "any" and dispatch 0 reads "render2d,20,10,any,0,-,-,-", the last
  // dash being the parent.
  vitrel::LayoutNode* CreateLayoutNode(const char* type, const char* id, const char* order, const char* thread,
                                       const char* dispatch, const char* group, const char* sortType,
                                       vitrel::LayoutNode* parent) override {
    Log("CreateLayoutNode(" + T(type) + "," + T(id) + "," + T(order) + "," + T(thread) + "," + T(dispatch) + "," +
        T(group) + "," + T(sortType) + "," + P(parent) + ")");
    return Makes(type) ? kNode : nullptr;
  }
  vitrel::ComponentHost* CreateComponent(const char* type, MapCoreScene* scene) override {
    Log("CreateComponent(" + T(type) + "," + P(scene) + ")");
    return nullptr;
  }
  // The ambient and bg elements share this operation, each leaving the other's texts null. Ambient
  // color "180,180,180" with energy "0.9" logs "180,180,180,0.9,-,-"; bg color "1,1,1" logs
  // "-,-,1,1,1,-".
  void SetEnvironmentColors(const char* a, const char* b, const char* c, const char* d) override {
    Log("SetEnvironmentColors(" + T(a) + "," + T(b) + "," + T(c) + "," + T(d) + ")");
  }
  void SetReflection(const char* a, const char* b, const char* c, const char* d) override {
    Log("SetReflection(" + T(a) + "," + T(b) + "," + T(c) + "," + T(d) + ")");
  }
  void SetIbl(const char* a, const char* b) override { Log("SetIbl(" + T(a) + "," + T(b) + ")"); }
  void SetSky(const char* a, const char* b) override { Log("SetSky(" + T(a) + "," + T(b) + ")"); }
  // Takes mapsize, depthbias and normalbias first. The cases show that an element lacking
  // normalbias never gets here, while a missing fourth text is passed as null.
  void SetShadow(const char* a, const char* b, const char* c, const char* d) override {
    Log("SetShadow(" + T(a) + "," + T(b) + "," + T(c) + "," + T(d) + ")");
  }
  void SetFragmentLightDistance(const char* a) override { Log("SetFragmentLightDistance(" + T(a) + ")"); }
  // The sun color is the second text, so a color element with only sun="255,185,15,0" logs
  // "-,255,185,15,0".
  void SetFogColors(const char* a, const char* b) override { Log("SetFogColors(" + T(a) + "," + T(b) + ")"); }
  void SetDepthFog(const char* a, const char* b, const char* c, const char* d, const char* e) override {
    Log("SetDepthFog(" + T(a) + "," + T(b) + "," + T(c) + "," + T(d) + "," + T(e) + ")");
  }
  void SetTransmitFog(const char* a, const char* b) override { Log("SetTransmitFog(" + T(a) + "," + T(b) + ")"); }
  // The texts are passed on unconverted and without range checks: min 30 and max -30 arrive as
  // written, giving "SetHeightFog(0,30,-30,1)".
  void SetHeightFog(const char* a, const char* b, const char* c, const char* d) override {
    Log("SetHeightFog(" + T(a) + "," + T(b) + "," + T(c) + "," + T(d) + ")");
  }
  // The light arrives as a struct of strings, so T is not used and an absent attribute prints as
  // nothing instead of "-". A spot light with id 3 and angle 45 reads "AddLight(spot,3,,,45)",
  // with dir and main empty.
  bool AddLight(const MapConfigLightAttributes& light) override {
    Log("AddLight(" + light.type + "," + light.id + "," + light.dir + "," + light.main + "," + light.angle + ")");
    return true;
  }
  void ApplyEffect(const char* type, const char* prez, const char* bloom) override {
    Log("ApplyEffect(" + T(type) + "," + T(prez) + "," + T(bloom) + ")");
  }

  // Public so that the tests can compare it whole; order, repeats and surplus calls all count.
  std::vector<std::string> calls;

 private:
  void Log(const std::string& call) { calls.push_back(call); }
};

// Uses a new builder per document, so neither the log nor the light switch carries over from one
// case to the next.
std::vector<std::string> Walk(const std::string& document) {
  RecordingBuilder builder;
  MapConfigParser::Parse(&builder, document);
  return builder.calls;
}

// One row of a table: name appears only in failure messages, and an empty calls list states that
// the document must reach no operation at all.
struct WalkCase {
  const char* name;
  const char* document;
  std::vector<std::string> calls;
};

// Shows the order the builder can rely on: the component table before any scene in a view, a
// parent before its children, and FinishLayer and ReleaseScene once the children are done.
TEST(MapConfigParserTest, EachElementKindReachesItsOperations) {
  // Names such as excute_group and shadowRecive are matched as text and must keep their spelling.
  // Some results are not plain copies: enable_light_config="yes" counts as off, a style reflection
  // without an intensity still yields reflectionIntensity=0, and a probe p with id 7 and produce 1
  // becomes "refprobe=7,1,". An empty style reaches ApplyLayerStyle only when the light switch is
  // on.
  const WalkCase cases[] = {
      {"root light switch", R"(<mapconfig enable_light_config="true"/>)", {"SetLightConfig(1)"}},
      {"light switch off", R"(<mapconfig enable_light_config="yes"/>)", {"SetLightConfig(0)"}},
      {"view makes the component table",
       R"(<mapconfig><view enable_light_config="true"/></mapconfig>)",
       {"SetupComponentTable", "SetLightConfig(1)"}},
      {"a view as the root",
       R"(<view><scene type="a" id="4" thread="main"/></view>)",
       {"SetupComponentTable", "CreateScene(a,4)", "ReleaseScene(scene)"}},
      {"scene references in order",
       R"(<mapconfig><view><scene type="poi"><ref id="1,2,24"/><ref/></scene></view></mapconfig>)",
       {"SetupComponentTable", "CreateScene(poi,-)", "AddSceneReferences(scene,1,2,24)", "ReleaseScene(scene)"}},
      {"a scene without plugin skips its children",
       R"(<view><scene type="none" id="9"><source type="s"/><layer type="l" id="1"/><com type="c"/></scene></view>)",
       {"SetupComponentTable", "CreateScene(none,9)"}},
      {"source and what it reads",
       R"(<view><scene type="a"><source type="road" levels="10,12" indexInfo="1">
            <filter id="6"/><filter type="cull" id="30" ref="3"/><loader type="loader" id="1"/><loader id="1"/>
            <attrib type="road_source_attr"><url host="/ws/mps/rtt" param="cp=1"/><req batch="15"/><other/></attrib>
            <unknown/></source></scene></view>)",
       {"SetupComponentTable", "CreateScene(a,-)", "CreateSource(road,scene,10,12,1)", "CreateFilter(-,6,-,source)",
        "CreateFilter(cull,30,3,source)", "CreateLoader(loader,1,source)", "CreateLoader(-,1,source)",
        "CreateSourceAttribute(road_source_attr,source)", "SetSourceAttributeUrl(attrib,/ws/mps/rtt,cp=1)",
        "SetSourceAttributeRequest(attrib,15,-,-)", "ReleaseScene(scene)"}},
      {"shared filters",
       R"(<mapconfig><filter type="quad_cull" id="4"/><filter type="lonlat_cull" id="6" ref="4,5,3"/></mapconfig>)",
       {"CreateGlobalFilter(quad_cull,4,-)", "CreateGlobalFilter(lonlat_cull,6,4,5,3)"}},
      {"layer with every child",
       R"(<view><scene type="a"><source type="s"/>
            <layer type="normal" id="2" layerInfo="i" prez="1" depth="0">
              <layout type="normal" id="190"/><ref id="1"/><filter id="7"/><style/><source type="t"/><other/>
            </layer></scene></view>)",
       {"SetupComponentTable", "CreateScene(a,-)", "CreateSource(s,scene,-,-)", "CreateLayer(i,normal,2,scene)",
        "SetLayerSource(layer,source)", "SetLayerFlags(layer,1,0)", "CreateLayerLayout(normal,190,layer)",
        "SetLayerReference(1,layer)", "CreateLayerFilter(-,7,-,layer)", "CreateSource(t,scene,-,-)",
        "SetLayerSource(layer,source)", "FinishLayer(layer,scene)", "ReleaseScene(scene)"}},
      {"a layer before any source and one whose plugin makes nothing",
       R"(<view><scene type="a"><layer type="l" id="1" depth="1"/><layer type="none" id="2"><layout id="5"/></layer></scene></view>)",
       {"SetupComponentTable", "CreateScene(a,-)", "CreateLayer(-,l,1,scene)", "SetLayerSource(layer,-)",
        "SetLayerFlags(layer,0,1)", "FinishLayer(layer,scene)", "CreateLayer(-,none,2,scene)", "ReleaseScene(scene)"}},
      {"a source whose plugin makes nothing leaves the scene without source",
       R"(<view><scene type="a"><source type="none"><filter id="1"/><loader id="2"/><attrib type="x"/></source>
            <layer type="l" id="1"/></scene></view>)",
       {"SetupComponentTable", "CreateScene(a,-)", "CreateSource(none,scene,-,-)", "CreateFilter(-,1,-,-)",
        "CreateLoader(-,2,-)", "CreateSourceAttribute(x,-)", "CreateLayer(-,l,1,scene)", "SetLayerSource(layer,-)",
        "SetLayerFlags(layer,0,0)", "FinishLayer(layer,scene)", "ReleaseScene(scene)"}},
      {"layout tree nesting",
       R"(<mapconfig><view><layoutTree><node id="20" type="render2d" order="10" dispatch="0" thread="any">
            <node id="40" type="layout_node" excute_group="1" sort_type="opaque_first"><node id="100"/></node>
          </node></layoutTree></view></mapconfig>)",
       {"SetupComponentTable", "CreateLayoutNode(render2d,20,10,any,0,-,-,-)",
        "CreateLayoutNode(layout_node,40,-,-,-,1,opaque_first,node)", "CreateLayoutNode(-,100,-,-,-,-,-,node)"}},
      {"children of a node that was not made hang under the root",
       R"(<layoutTree><node id="600" type="none"><node id="609" type="overlay"/></node></layoutTree>)",
       {"CreateLayoutNode(none,600,-,-,-,-,-,-)", "CreateLayoutNode(overlay,609,-,-,-,-,-,-)"}},
      {"component of a scene",
       R"(<view><scene type="a"><com type="com"/><com/></scene></view>)",
       {"SetupComponentTable", "CreateScene(a,-)", "CreateComponent(com,scene)", "ReleaseScene(scene)"}},
      {"light elements without the light configuration are read and ignored",
       R"(<mapconfig><environment><ambient color="1,2,3"/></environment><fog><color fog="1,2,3"/></fog>
            <light type="dir" id="0"/><effect enable="false" type="4"/></mapconfig>)",
       {}},
      {"light elements with the light configuration",
       R"(<mapconfig enable_light_config="true"><environment><ambient color="180,180,180" energy="0.9"/>
            <bg color="1,1,1"/><reflection multiplier="1.0"/><shadow mapsize="2048" depthbias="30" normalbias="6"/>
            <ibl enable="1"/><sky enable="1" sky_type="0"/><light fragment_light_distance="3000"/><other/></environment>
            <fog><color sun="255,185,15,0"/><depth enable="1" begin="1" end="2" density="0.8" curve="0.5"/>
            <transmit enable="0" curve="1"/><height enable="0" min="30" max="-30" curve="1"/></fog>
            <light type="spot" id="3" angle="45"/><light type="dir" id="0" dir="0,0,-1" main="true"/>
            <effect type="4" prez="1"/></mapconfig>)",
       {"SetLightConfig(1)", "SetEnvironmentColors(180,180,180,0.9,-,-)", "SetEnvironmentColors(-,-,1,1,1,-)",
        "SetReflection(1.0,-,-,-)", "SetShadow(2048,30,6,-)", "SetIbl(1,-)", "SetSky(1,0)",
        "SetFragmentLightDistance(3000)", "SetFogColors(-,255,185,15,0)", "SetDepthFog(1,1,2,0.8,0.5)",
        "SetTransmitFog(0,1)", "SetHeightFog(0,30,-30,1)", "AddLight(spot,3,,,45)", "AddLight(dir,0,0,0,-1,true,)",
        "ApplyEffect(4,1,-)"}},
      {"an enabled effect applies without the light configuration",
       R"(<mapconfig><effect enable="true" type="2" bloom="1"/></mapconfig>)",
       {"ApplyEffect(2,-,1)"}},
      {"layer style pairs",
       R"(<mapconfig enable_light_config="true"><view><scene type="a"><layer type="l" id="3"><style>
            <light env="true" id="0,2,4"/><shadow produce="false" receive="true"/>
            <reflection produce="false" receive="true"/><material metallic="0" roughness="1"/>
            <refprobes><p id="7" produce="1"/><q produce="1"/></refprobes></style></layer></scene></view></mapconfig>)",
       {"SetLightConfig(1)", "SetupComponentTable", "CreateScene(a,-)", "CreateLayer(-,l,3,scene)",
        "SetLayerSource(layer,-)", "SetLayerFlags(layer,0,0)",
        "ApplyLayerStyle(environment=true;lightIds=0,2,4;shadowProduce=false;shadowRecive=true;"
        "reflectionProduce=false;reflectionRecive=true;reflectionIntensity=0;metallic=0;roughness=1;"
        "refprobe=7,1,,layer)",
        "FinishLayer(layer,scene)", "ReleaseScene(scene)"}},
      {"comments, text and unknown elements are passed over",
       R"(<?xml version="1.0"?><!-- c --><mapconfig>text<unknown><filter type="x" id="1"/></unknown></mapconfig>)",
       {}},
  };
  for (const WalkCase& c : cases) {
    // Adds the case name to a failure message, since the rows share the same assertion line.
    SCOPED_TRACE(c.name);
    // EXPECT lets the remaining rows run after a mismatch. Comparing full vectors also catches an
    // operation that should not have been called.
    EXPECT_EQ(c.calls, Walk(c.document));
  }
}

// Elements in places where their parent is not what they attach to, and
// elements without the attributes the operations need, are skipped whole.
TEST(MapConfigParserTest, MisplacedElementsAndMissingAttributesAreSkipped) {
  // Skipping an element also drops its subtree but not its siblings: a scene inside a scene loses
  // its layer, yet the com after it still attaches to the outer scene. A source without type
  // leaves the earlier source in place for the next layer. A misplaced node is the exception, as
  // it is still created, with no parent. A style whose children all lack attributes is still
  // applied, with no pairs.
  const WalkCase cases[] = {
      {"com before any view", R"(<mapconfig><com type="com"/><view/></mapconfig>)", {"SetupComponentTable"}},
      {"com under a layout node",
       R"(<layoutTree><node id="1" type="n"><com type="c"/></node></layoutTree>)",
       {"CreateLayoutNode(n,1,-,-,-,-,-,-)"}},
      {"source and layer outside a scene",
       R"(<mapconfig><source type="s"><filter id="1"/></source><layer type="l" id="1"/>
            <layoutTree><node id="1" type="n"><source type="s"/><layer type="l" id="1"/></node></layoutTree></mapconfig>)",
       {"CreateLayoutNode(n,1,-,-,-,-,-,-)"}},
      {"style outside a layer",
       R"(<mapconfig enable_light_config="true"><style><light env="true" id="1"/></style>
            <view><scene type="a"><style/></scene></view></mapconfig>)",
       {"SetLightConfig(1)", "SetupComponentTable", "CreateScene(a,-)", "ReleaseScene(scene)"}},
      {"a node inside a scene hangs under the root",
       R"(<view><scene type="a"><node id="5" type="n"/></scene></view>)",
       {"SetupComponentTable", "CreateScene(a,-)", "CreateLayoutNode(n,5,-,-,-,-,-,-)", "ReleaseScene(scene)"}},
      {"scene without type", R"(<view><scene id="1"><com type="c"/></scene></view>)", {"SetupComponentTable"}},
      {"a scene inside a scene",
       R"(<view><scene type="a"><scene type="b"><layer type="l" id="1"/></scene><com type="c"/></scene></view>)",
       {"SetupComponentTable", "CreateScene(a,-)", "CreateComponent(c,scene)", "ReleaseScene(scene)"}},
      {"source without type keeps the scene's source",
       R"(<view><scene type="a"><source type="s"/><source levels="1"><filter id="1"/></source><layer type="l" id="1"/></scene></view>)",
       {"SetupComponentTable", "CreateScene(a,-)", "CreateSource(s,scene,-,-)", "CreateLayer(-,l,1,scene)",
        "SetLayerSource(layer,source)", "SetLayerFlags(layer,0,0)", "FinishLayer(layer,scene)", "ReleaseScene(scene)"}},
      {"source children without id or type",
       R"(<view><scene type="a"><source type="s"><filter type="cull"/><loader type="loader"/><attrib><url host="h"/></attrib></source></scene></view>)",
       {"SetupComponentTable", "CreateScene(a,-)", "CreateSource(s,scene,-,-)", "ReleaseScene(scene)"}},
      {"shared filter without type or id",
       R"(<mapconfig><filter id="1"/><filter type="quad_cull"/><filter ref="1"/></mapconfig>)",
       {}},
      {"layer without type or id",
       R"(<view><scene type="a"><layer id="1"><layout id="1" type="x"/></layer><layer type="l"/></scene></view>)",
       {"SetupComponentTable", "CreateScene(a,-)", "ReleaseScene(scene)"}},
      {"layer children without id",
       R"(<view><scene type="a"><layer type="l" id="1"><layout type="x"/><ref/><filter type="f"/></layer></scene></view>)",
       {"SetupComponentTable", "CreateScene(a,-)", "CreateLayer(-,l,1,scene)", "SetLayerSource(layer,-)",
        "SetLayerFlags(layer,0,0)", "FinishLayer(layer,scene)", "ReleaseScene(scene)"}},
      {"node without id with its subtree",
       R"(<layoutTree><node type="n"><node id="2" type="n"/></node><node id="3"/></layoutTree>)",
       {"CreateLayoutNode(-,3,-,-,-,-,-,-)"}},
      {"light children without their required attributes",
       R"(<mapconfig enable_light_config="true"><environment><shadow mapsize="1" depthbias="2"/><sky enable="1"/></environment>
            <fog><depth enable="1" begin="1" end="2" density="1"/><transmit curve="1"/><height enable="1" min="1" max="2"/></fog>
            <view><scene type="a"><layer type="l" id="1"><style><light env="true"/><shadow produce="1"/>
            <reflection receive="1"/><material metallic="1"/><refprobes><p produce="1"/></refprobes></style></layer></scene></view>
          </mapconfig>)",
       {"SetLightConfig(1)", "SetupComponentTable", "CreateScene(a,-)", "CreateLayer(-,l,1,scene)",
        "SetLayerSource(layer,-)", "SetLayerFlags(layer,0,0)", "ApplyLayerStyle(,layer)", "FinishLayer(layer,scene)",
        "ReleaseScene(scene)"}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.calls, Walk(c.document));
  }
}

TEST(MapConfigParserTest, TextThatDoesNotParseBuildsNothing) {
  // The list mixes text that is not well formed with text that is but offers no usable root, such
  // as a lone comment or the element other. The view inside other must not be reached either.
  for (const char* document : {"", "   ", "<mapconfig>", "<mapconfig><view></mapconfig>", "not xml",
                               "<?xml version=\"1.0\"?>", "<other><view/></other>", "<!-- only a comment -->"}) {
    SCOPED_TRACE(document);
    EXPECT_TRUE(Walk(document).empty());
  }
  // Walk cannot express null arguments, so these two calls go to the parser directly.
  RecordingBuilder builder;
  // With no builder there is no log to inspect; the check is that the call returns without
  // crashing.
  MapConfigParser::Parse(nullptr, std::string("<view/>"));
  // The length is 5 although the text is null, so a parser that tested only the length would read
  // through the null pointer.
  MapConfigParser::Parse(&builder, nullptr, 5);
  EXPECT_TRUE(builder.calls.empty());
}

// Layout nodes nested deeper than the walk follows are left out instead of
// recursing without bound.
TEST(MapConfigParserTest, DeepNestingStopsAtTheWalkLimit) {
  // Within the XML reader's own nesting limit, beyond the walk's.
  const int levels = 90;
  std::string document = "<layoutTree>";
  // Opens 90 nodes, each inside the one before, with ids 0 to 89 from the outside in; the next
  // loop closes them all.
  for (int i = 0; i < levels; ++i) document += "<node id=\"" + std::to_string(i) + "\" type=\"n\">";
  for (int i = 0; i < levels; ++i) document += "</node>";
  document += "</layoutTree>";
  const std::vector<std::string> calls = Walk(document);
  // The tree element itself takes one level.
  ASSERT_EQ(static_cast<size_t>(kMapConfigMaxDepth - 1), calls.size());
  // The outermost node comes first because a node has to exist before it can be passed as a
  // parent, and it logs "-" since the tree element itself is not a node.
  EXPECT_EQ("CreateLayoutNode(n,0,-,-,-,-,-,-)", calls.front());
}

}  // namespace
}  // namespace maco
