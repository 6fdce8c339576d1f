/*
 * Turns the XML text of a map configuration, element by element, into calls on a MapConfigBuilder,
 * which makes the objects. Parse reads the whole document, fills a table of handlers keyed by
 * element name and dispatches the root; handlers of container elements dispatch their children in
 * turn, so the walk is depth first, in document order. A MapConfigParent tells a handler what its
 * element stands in: a scene, a layer, a layout node or nothing. Order matters, because the
 * scene's current source and the light-configuration switch act on what is read after them.
 */
#include "map_base/core/config/map_config_parser.h"

#include <string.h>
#include <tinyxml2.h>

#include <utility>

#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_config_text.h"
#include "map_base/core/style/style_ids.h"

namespace maco {

// Takes the pair by pointer because it changes while the scene is read: a "source" child writes
// pair->source and later layers read it. The pair is a local of MapConfigSceneHandler::Parse, so
// nothing may keep this parent past that call.
MapConfigParent MapConfigParent::Scene(MapConfigScenePair* scenePair) {
  MapConfigParent parent;
  parent.kind = Kind::kScene;
  parent.pair = scenePair;
  return parent;
}

// MapConfigStyleHandler acts only under this kind of parent, which is how a "style" dispatched
// from a scene or a view is turned away.
MapConfigParent MapConfigParent::Layer(MapCoreLayerBase* layerOf) {
  MapConfigParent parent;
  parent.kind = Kind::kLayer;
  parent.layer = layerOf;
  return parent;
}

// A null node is allowed and places the nodes below at the root of the layout tree. The kind is
// still that of a layout node, so elements that need a scene are skipped there.
MapConfigParent MapConfigParent::Node(vitrel::LayoutNode* parentNode) {
  MapConfigParent parent;
  parent.kind = Kind::kLayoutNode;
  parent.node = parentNode;
  return parent;
}

// The table takes ownership of the handler. A second handler under a name already present does not
// replace the first.
void MapConfigHandlerTable::Add(const char* name, std::unique_ptr<MapConfigElementHandler> handler) {
  if (name == nullptr || handler == nullptr) return;
  handlers_.emplace(name, std::move(handler));
}

// The handler stays owned by the table. Null means that no handler has this name, and Dispatch
// then skips the element with everything below it.
MapConfigElementHandler* MapConfigHandlerTable::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  auto found = handlers_.find(name);
  return found != handlers_.end() ? found->second.get() : nullptr;
}

namespace {

using tinyxml2::XMLElement;

// Null means the attribute is absent; one written as "" gives a non-null empty string and so
// passes the null checks in the handlers. The text belongs to the XMLDocument in
// MapConfigParser::Parse, so whatever has to outlive that call must be copied.
const char* Attr(const XMLElement* element, const char* name) { return element->Attribute(name); }

bool NameIs(const XMLElement* element, const char* name) { return strcmp(element->Name(), name) == 0; }

// The scene pair of an element that belongs to a scene, with the element's
// "type" in `type`; null (the element is skipped) when the parent is no
// scene or the element names no type.
MapConfigScenePair* SceneOfTypedChild(const XMLElement* element, const MapConfigParent& parent, const char** type) {
  // Returning here leaves `type` as the caller set it, so callers start it at null and test the
  // returned pair.
  if (parent.kind != MapConfigParent::Kind::kScene || parent.pair == nullptr) return nullptr;
  *type = Attr(element, "type");
  return *type != nullptr ? parent.pair : nullptr;
}

// The root's child dispatcher, shared by "mapconfig", "view", "layoutTree"
// and "node": the light-configuration switch, then every child element to
// the handler of its name with the dispatcher's own parent.
void DispatchChildren(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent& parent) {
  // An absent attribute leaves the switch as it was; any value but exactly "true", such as "1",
  // turns it off. This comes before the loop so that the children see the new value. It is not put
  // back afterwards: a "view" with "false" inside a "mapconfig" with "true" also leaves it off for
  // the siblings after that view.
  if (const char* light = Attr(element, "enable_light_config")) {
    context->builder->SetLightConfig(strcmp(light, "true") == 0);
  }
  for (const XMLElement* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    MapConfigParser::Dispatch(context, child, parent);
  }
}

class MapConfigRootHandler : public MapConfigElementHandler {
 public:
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent& parent) override {
    DispatchChildren(context, element, parent);
  }
};

class MapConfigViewHandler : public MapConfigElementHandler {
 public:
  // A view adds no parent of its own: its children get the parent the view was given. The
  // component table is set up before them because their "com" elements lead to CreateComponent.
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent& parent) override {
    context->builder->SetupComponentTable();
    DispatchChildren(context, element, parent);
  }
};

class MapConfigSceneHandler : public MapConfigElementHandler {
 public:
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent& parent) override {
    // A scene inside a scene is skipped: it would take the plugin of the
    // scene around it, whose later layers would then reach a plugin that
    // did not make their scene.
    if (parent.kind == MapConfigParent::Kind::kScene) return;
    const char* type = Attr(element, "type");
    if (type == nullptr) return;
    MapConfigBuilder* builder = context->builder;
    // Only "type" is required; a scene without "id" is still made, with a null id passed on. If no
    // scene comes back, its children are not read at all.
    MapCoreScene* scene = builder->CreateScene(type, Attr(element, "id"));
    if (scene == nullptr) return;
    // Each scene starts with a fresh pair, so a source never carries over from one scene to the
    // next.
    MapConfigScenePair pair;
    pair.scene = scene;
    for (const XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
      // "ref" is read here because the table has no handler for it. Other children go through the
      // table, so a "filter" directly under a scene makes a shared filter, not one that belongs to
      // the scene.
      if (NameIs(child, "ref")) {
        if (const char* ids = Attr(child, "id")) builder->AddSceneReferences(scene, ids);
        continue;
      }
      MapConfigParser::Dispatch(context, child, MapConfigParent::Scene(&pair));
    }
    // Must stay after the loop, since the children use pair.scene until then. No path leaves the
    // loop early, so a scene that was made reaches this call once.
    builder->ReleaseScene(scene);
  }
};

// Reads a source attribute element: the attribute object by class name,
// then its "url" and "req" children.
void ReadSourceAttribute(MapConfigBuilder* builder, const XMLElement* element, TileSource* source) {
  const char* type = Attr(element, "type");
  if (type == nullptr) return;
  vitrel::RefCounted* attribute = builder->CreateSourceAttribute(type, source);
  if (attribute == nullptr) return;
  for (const XMLElement* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    if (NameIs(child, "url")) {
      // Missing attributes are passed as null here and for "req"; neither element is skipped for
      // being incomplete.
      builder->SetSourceAttributeUrl(attribute, Attr(child, "host"), Attr(child, "param"));
    } else if (NameIs(child, "req")) {
      builder->SetSourceAttributeRequest(attribute, Attr(child, "batch"), Attr(child, "groupId"),
                                         Attr(child, "businessId"));
    }
  }
}

class MapConfigSourceHandler : public MapConfigElementHandler {
 public:
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent& parent) override {
    // Only a scene has sources.
    const char* type = nullptr;
    MapConfigScenePair* pair = SceneOfTypedChild(element, parent, &type);
    if (pair == nullptr) return;
    MapConfigBuilder* builder = context->builder;
    // The source is made before its children are read, because filters, loaders and attributes are
    // attached to it. The result replaces the pair's source even when it is null, so the layers
    // that follow no longer get the previous one.
    pair->source = builder->CreateSource(type, pair->scene, Attr(element, "levels"), Attr(element, "indexInfo"));
    for (const XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
      if (NameIs(child, "filter")) {
        const char* id = Attr(child, "id");
        // Only "id" is required. Without "type" the element refers to an earlier filter by its id,
        // so the null type is passed on instead of being treated as an error; the same goes for
        // "loader" below.
        if (id != nullptr) builder->CreateFilter(Attr(child, "type"), id, Attr(child, "ref"), pair->source);
      } else if (NameIs(child, "loader")) {
        const char* id = Attr(child, "id");
        if (id != nullptr) builder->CreateLoader(Attr(child, "type"), id, pair->source);
      } else if (NameIs(child, "attrib")) {
        ReadSourceAttribute(builder, child, pair->source);
      }
    }
  }
};

class MapConfigGlobalFilterHandler : public MapConfigElementHandler {
 public:
  // Needs both "type" and "id", since a shared filter is a definition and cannot merely refer to
  // another. The parent is ignored, so the filter is made wherever the dispatcher meets the
  // element.
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent&) override {
    const char* type = Attr(element, "type");
    const char* id = Attr(element, "id");
    if (type == nullptr || id == nullptr) return;
    context->builder->CreateGlobalFilter(type, id, Attr(element, "ref"));
  }
};

class MapConfigLayerHandler : public MapConfigElementHandler {
 public:
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent& parent) override {
    // Only a scene has layers.
    const char* type = nullptr;
    MapConfigScenePair* pair = SceneOfTypedChild(element, parent, &type);
    const char* id = Attr(element, "id");
    if (pair == nullptr || id == nullptr) return;
    MapConfigBuilder* builder = context->builder;
    MapCoreLayerBase* layer = builder->CreateLayer(Attr(element, "layerInfo"), type, id, pair->scene);
    if (layer == nullptr) return;
    // The layer starts with the source read last in its scene; a "source" child further down can
    // replace it.
    builder->SetLayerSource(layer, pair->source);
    builder->SetLayerFlags(layer, ConfigTextEquals(Attr(element, "prez"), "1"),
                           ConfigTextEquals(Attr(element, "depth"), "1"));
    for (const XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
      if (NameIs(child, "layout")) {
        const char* layoutId = Attr(child, "id");
        if (layoutId != nullptr) builder->CreateLayerLayout(Attr(child, "type"), layoutId, layer);
      } else if (NameIs(child, "ref")) {
        const char* refId = Attr(child, "id");
        if (refId != nullptr) builder->SetLayerReference(refId, layer);
      } else if (NameIs(child, "filter")) {
        const char* filterId = Attr(child, "id");
        if (filterId != nullptr) builder->CreateLayerFilter(Attr(child, "type"), filterId, Attr(child, "ref"), layer);
      } else if (NameIs(child, "style")) {
        // "style" and "source" handlers are called directly, so this level is not counted in
        // context->depth. Neither of them dispatches further, so the recursion cannot grow through
        // here.
        if (MapConfigElementHandler* style = context->Top()->Find("style")) {
          style->Parse(context, child, MapConfigParent::Layer(layer));
        }
      } else if (NameIs(child, "source")) {
        if (MapConfigElementHandler* source = context->Top()->Find("source")) {
          // Passes the scene's parent, not the layer, because the source handler accepts only a
          // scene. It writes pair->source, which outlasts this layer: with source A, layer 1,
          // layer 2 containing source B, then layer 3, layer 1 gets A while layers 2 and 3 get B.
          source->Parse(context, child, parent);
          builder->SetLayerSource(layer, pair->source);
        }
      }
    }
    // Comes last, when the layer has its source, flags and children's settings; a new step that
    // configures the layer belongs before it.
    builder->FinishLayer(layer, pair->scene);
  }
};

class MapConfigLayoutTreeHandler : public MapConfigElementHandler {
 public:
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent&) override {
    // Starts again at the root whatever the parent is, so a "layoutTree" nested in a "node" does
    // not hang its nodes under that node.
    DispatchChildren(context, element, MapConfigParent::Node(nullptr));
  }
};

class MapConfigLayoutNodeHandler : public MapConfigElementHandler {
 public:
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent& parent) override {
    const char* id = Attr(element, "id");
    if (id == nullptr) return;
    // A "node" met outside a layout tree has another kind of parent and also goes under the root.
    vitrel::LayoutNode* parentNode = parent.kind == MapConfigParent::Kind::kLayoutNode ? parent.node : nullptr;
    // The node is made before its children are dispatched, because they need it as their parent.
    // Apart from "id", missing attributes are passed as null. Attribute names must match as
    // spelled here, "excute_group" included.
    vitrel::LayoutNode* node = context->builder->CreateLayoutNode(
        Attr(element, "type"), id, Attr(element, "order"), Attr(element, "thread"), Attr(element, "dispatch"),
        Attr(element, "excute_group"), Attr(element, "sort_type"), parentNode);
    // A node that could not be made lets its children hang under the root.
    DispatchChildren(context, element, MapConfigParent::Node(node));
  }
};

class MapConfigComponentHandler : public MapConfigElementHandler {
 public:
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent& parent) override {
    // A component belongs to a scene; one outside a scene is skipped.
    const char* type = nullptr;
    MapConfigScenePair* pair = SceneOfTypedChild(element, parent, &type);
    if (pair != nullptr) context->builder->CreateComponent(type, pair->scene);
  }
};

// The children of a light-configuration element ("environment", "fog"),
// each read by ParseChild; nothing without the light configuration.
class MapConfigLightChildrenHandler : public MapConfigElementHandler {
 public:
  // The switch is tested when the element is met, so an "environment" or "fog" that comes before
  // the element turning the light configuration on is skipped and not revisited.
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent&) override {
    MapConfigBuilder* builder = context->builder;
    if (!builder->GetLightConfig()) return;
    for (const XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
      ParseChild(builder, child);
    }
  }

 protected:
  virtual void ParseChild(MapConfigBuilder* builder, const XMLElement* child) = 0;
};

class MapConfigEnvironmentHandler : public MapConfigLightChildrenHandler {
 protected:
  void ParseChild(MapConfigBuilder* builder, const XMLElement* child) override {
    if (NameIs(child, "ambient")) {
      // "ambient" and "bg" share one builder method: the first two arguments are the ambient color
      // and energy, the last two those of the background. Each element passes null for the half it
      // does not describe.
      builder->SetEnvironmentColors(Attr(child, "color"), Attr(child, "energy"), nullptr, nullptr);
    } else if (NameIs(child, "bg")) {
      builder->SetEnvironmentColors(nullptr, nullptr, Attr(child, "color"), Attr(child, "energy"));
    } else if (NameIs(child, "reflection")) {
      builder->SetReflection(Attr(child, "multiplier"), Attr(child, "distance"), Attr(child, "min_percent"),
                             Attr(child, "height"));
    } else if (NameIs(child, "shadow")) {
      const char* mapSize = Attr(child, "mapsize");
      const char* depthBias = Attr(child, "depthbias");
      const char* normalBias = Attr(child, "normalbias");
      // "distance" is not checked because it is optional and may be passed as null; the other
      // three are needed together, and lacking one sets nothing.
      if (mapSize == nullptr || depthBias == nullptr || normalBias == nullptr) return;
      builder->SetShadow(mapSize, depthBias, normalBias, Attr(child, "distance"));
    } else if (NameIs(child, "ibl")) {
      builder->SetIbl(Attr(child, "enable"), Attr(child, "ambient_contrib"));
    } else if (NameIs(child, "sky")) {
      const char* enable = Attr(child, "enable");
      const char* skyType = Attr(child, "sky_type");
      if (enable == nullptr || skyType == nullptr) return;
      builder->SetSky(enable, skyType);
    } else if (NameIs(child, "light")) {
      builder->SetFragmentLightDistance(Attr(child, "fragment_light_distance"));
    }
  }
};

class MapConfigFogHandler : public MapConfigLightChildrenHandler {
 protected:
  void ParseChild(MapConfigBuilder* builder, const XMLElement* child) override {
    // Read ahead of the branches because three of them use these two values. "color" needs
    // neither, so the null checks stay inside the branches; an incomplete element there makes no
    // call.
    const char* enable = Attr(child, "enable");
    const char* curve = Attr(child, "curve");
    if (NameIs(child, "color")) {
      builder->SetFogColors(Attr(child, "fog"), Attr(child, "sun"));
    } else if (NameIs(child, "depth")) {
      const char* begin = Attr(child, "begin");
      const char* end = Attr(child, "end");
      const char* density = Attr(child, "density");
      if (enable == nullptr || begin == nullptr || end == nullptr || density == nullptr || curve == nullptr) {
        return;
      }
      builder->SetDepthFog(enable, begin, end, density, curve);
    } else if (NameIs(child, "transmit")) {
      if (enable == nullptr || curve == nullptr) return;
      builder->SetTransmitFog(enable, curve);
    } else if (NameIs(child, "height")) {
      const char* min = Attr(child, "min");
      const char* max = Attr(child, "max");
      if (enable == nullptr || min == nullptr || max == nullptr || curve == nullptr) return;
      builder->SetHeightFog(enable, min, max, curve);
    }
  }
};

class MapConfigLightHandler : public MapConfigElementHandler {
 public:
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent&) override {
    MapConfigBuilder* builder = context->builder;
    if (!builder->GetLightConfig()) return;
    // A missing attribute becomes an empty string, since a std::string must not be built from
    // null. The builder therefore cannot tell a missing attribute from an empty one, and a "light"
    // without attributes is still added.
    auto text = [element](const char* name) {
      const char* value = element->Attribute(name);
      return std::string(value != nullptr ? value : "");
    };
    MapConfigLightAttributes light;
    light.type = text("type");
    light.id = text("id");
    light.dir = text("dir");
    light.pos = text("pos");
    light.color = text("color");
    light.energy = text("energy");
    light.radius = text("radius");
    light.att = text("att");
    light.specular = text("specular");
    light.lightLayerMask = text("light_layer_mask");
    light.main = text("main");
    light.shadowColor = text("shadow_color");
    light.shadowType = text("shadow_type");
    light.angle = text("angle");
    light.angleAtt = text("angle_att");
    builder->AddLight(light);
  }
};

class MapConfigEffectHandler : public MapConfigElementHandler {
 public:
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent&) override {
    MapConfigBuilder* builder = context->builder;
    // Skipped only when both tests fail: with the light configuration on, "enable" does not
    // matter, and with it off the value must be "true".
    if (!builder->GetLightConfig() && !ConfigTextEquals(Attr(element, "enable"), "true")) return;
    builder->ApplyEffect(Attr(element, "type"), Attr(element, "prez"), Attr(element, "bloom"));
  }
};

// The name/value pairs of a layer's "style" element; children without their
// required attributes add nothing.
MapConfigStylePairs ReadStylePairs(const XMLElement* element) {
  MapConfigStylePairs pairs;
  for (const XMLElement* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    if (NameIs(child, "light")) {
      const char* env = Attr(child, "env");
      const char* ids = Attr(child, "id");
      // Checked before anything is added, so that the two pairs of an element appear together or
      // not at all; "shadow", "reflection" and "material" keep the same rule.
      if (env == nullptr || ids == nullptr) continue;
      pairs.emplace_back("environment", env);
      pairs.emplace_back("lightIds", ids);
    } else if (NameIs(child, "shadow")) {
      const char* produce = Attr(child, "produce");
      const char* receive = Attr(child, "receive");
      if (produce == nullptr || receive == nullptr) continue;
      pairs.emplace_back(kStyleShadowProduce, produce);
      pairs.emplace_back(kStyleShadowReceive, receive);
    } else if (NameIs(child, "reflection")) {
      const char* produce = Attr(child, "produce");
      const char* receive = Attr(child, "receive");
      if (produce == nullptr || receive == nullptr) continue;
      const char* intensity = Attr(child, "intensity");
      pairs.emplace_back("reflectionProduce", produce);
      pairs.emplace_back("reflectionRecive", receive);
      // Intensity is optional, and "0" stands in for it, so a complete "reflection" adds three
      // pairs in every case.
      pairs.emplace_back("reflectionIntensity", intensity != nullptr ? intensity : "0");
    } else if (NameIs(child, "material")) {
      const char* metallic = Attr(child, "metallic");
      const char* roughness = Attr(child, "roughness");
      if (metallic == nullptr || roughness == nullptr) continue;
      pairs.emplace_back("metallic", metallic);
      pairs.emplace_back("roughness", roughness);
    } else if (NameIs(child, "refprobes")) {
      // Children count as probes whatever their element name. Each one with an "id" adds its own
      // "refprobe" pair, so the key can occur several times and the pairs must stay a list.
      for (const XMLElement* probe = child->FirstChildElement(); probe != nullptr;
           probe = probe->NextSiblingElement()) {
        const char* id = Attr(probe, "id");
        if (id == nullptr) continue;
        const char* produce = Attr(probe, "produce");
        const char* receive = Attr(probe, "receive");
        // Builds "id,produce,receive". Both commas are written even when a part is missing, so the
        // positions hold: id "3" with produce "1" and no receive gives "3,1,".
        std::string value = id;
        value += ',';
        if (produce != nullptr) value += produce;
        value += ',';
        if (receive != nullptr) value += receive;
        pairs.emplace_back("refprobe", value);
      }
    }
  }
  return pairs;
}

class MapConfigStyleHandler : public MapConfigElementHandler {
 public:
  void Parse(MapConfigParseContext* context, const XMLElement* element, const MapConfigParent& parent) override {
    // A style belongs to a layer; one anywhere else is skipped.
    if (parent.kind != MapConfigParent::Kind::kLayer || parent.layer == nullptr) return;
    MapConfigBuilder* builder = context->builder;
    if (!builder->GetLightConfig()) return;
    // Called even when no child gave a pair, so the builder must accept an empty list.
    builder->ApplyLayerStyle(ReadStylePairs(element), parent.layer);
  }
};

}  // namespace

// Lists the elements the dispatcher knows. "layout", "loader", "attrib" and "ref" are not among
// them, because the handlers of their parent elements read them directly. "source" and "style"
// have to be here for the layer handler too, which looks them up in this table.
void MapConfigParser::FillHandlerTable(MapConfigHandlerTable* table) {
  if (table == nullptr) return;
  table->Add("mapconfig", std::make_unique<MapConfigRootHandler>());
  table->Add("view", std::make_unique<MapConfigViewHandler>());
  table->Add("scene", std::make_unique<MapConfigSceneHandler>());
  table->Add("source", std::make_unique<MapConfigSourceHandler>());
  table->Add("filter", std::make_unique<MapConfigGlobalFilterHandler>());
  table->Add("layer", std::make_unique<MapConfigLayerHandler>());
  table->Add("layoutTree", std::make_unique<MapConfigLayoutTreeHandler>());
  table->Add("node", std::make_unique<MapConfigLayoutNodeHandler>());
  table->Add("com", std::make_unique<MapConfigComponentHandler>());
  table->Add("environment", std::make_unique<MapConfigEnvironmentHandler>());
  table->Add("effect", std::make_unique<MapConfigEffectHandler>());
  table->Add("fog", std::make_unique<MapConfigFogHandler>());
  table->Add("light", std::make_unique<MapConfigLightHandler>());
  table->Add("style", std::make_unique<MapConfigStyleHandler>());
}

void MapConfigParser::Dispatch(MapConfigParseContext* context, const XMLElement* element,
                               const MapConfigParent& parent) {
  // An element at the depth limit is skipped with its subtree, while its siblings higher up are
  // still read. This bounds the call stack for deeply nested input such as "node" inside "node".
  if (context == nullptr || element == nullptr || context->depth >= kMapConfigMaxDepth) return;
  MapConfigHandlerTable* table = context->Top();
  MapConfigElementHandler* handler = table != nullptr ? table->Find(element->Name()) : nullptr;
  if (handler == nullptr) return;
  // Raised and lowered around the handler so that depth counts nesting, not elements; without the
  // decrement, a long run of siblings would use up the limit.
  ++context->depth;
  handler->Parse(context, element, parent);
  --context->depth;
}

void MapConfigParser::Parse(MapConfigBuilder* builder, const char* text, size_t length) {
  if (builder == nullptr || text == nullptr || length == 0) return;
  tinyxml2::XMLDocument document;
  // The whole text is parsed before any handler runs, so malformed input leaves the builder
  // untouched. The caller gets no error, because the method returns nothing.
  if (document.Parse(text, length) != tinyxml2::XML_SUCCESS) return;
  const XMLElement* root = document.RootElement();
  if (root == nullptr) return;
  MapConfigHandlerTable table;
  FillHandlerTable(&table);
  MapConfigParseContext context;
  // The context holds a plain pointer to the local table, which must therefore outlive the
  // dispatch below.
  context.tables.push_back(&table);
  context.document = &document;
  context.builder = builder;
  // The root goes through the same lookup as other elements: it need not be "mapconfig", and a
  // document whose root has an unknown name builds nothing.
  Dispatch(&context, root, MapConfigParent::None());
  context.tables.pop_back();
}

void MapConfigParser::Parse(MapConfigBuilder* builder, const std::string& text) {
  Parse(builder, text.data(), text.size());
}

}  // namespace maco
