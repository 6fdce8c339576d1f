/*
 * Parses a map configuration document with tinyxml2, records what it asks for in a
 * MapConfigSummary and prints that summary as indented text, making no map objects. DumpMapConfig
 * parses, a Walker goes through the elements once in document order and fills the summary, and a
 * Writer then only reads the finished summary. Because of the single pass, a reference by id
 * resolves only to something defined earlier in the document. The summary's entries point at each
 * other by vector index, since the vectors keep growing during the walk. What is refused or not
 * read lands in the summary's skipped list with its line number, and the walk goes on.
 */
#include "map_base/core/config/map_config_dump.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <tinyxml2.h>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace maco {

// The helpers live in a namespace of their own: a unity build compiles this
// file together with the other sources of the library.
namespace config_dump {
namespace {

// Nesting deeper than this is left out (the XML reader stops well before).
constexpr int kMaxWalkDepth = 256;
// The light types that add a light.
constexpr const char* kLightTypes[] = {"dir", "point", "spot"};
// Style "reflection" intensity when absent.
constexpr const char kDefaultReflectionIntensity[] = "0";

// What an element may carry: the attributes it reads (blank-separated) and,
// of those, the ones it cannot do without. Keys are the element name, or
// "<parent>/<name>" for elements that their parent reads itself.
struct ElementRule {
  // Slash keys let one element name have several rules: "filter" needs type and id, while
  // "source/filter" needs only id because it may just name a recorded filter.
  const char* key;
  const char* known;
  // Has to repeat every name in `required`; a name given only there would be demanded and also
  // reported as not read.
  const char* required;
};

// The table also decides which children Style and SettingGroup accept: they refuse a child whose
// "<parent>/<name>" key has no row. A new "environment/..." or "fog/..." row is enough to get that
// child recorded, but a new "style/..." row also needs a branch in Style, or the child passes and
// leaves no pair.
constexpr ElementRule kElementRules[] = {
    {"mapconfig", "enable_light_config", ""},
    {"view", "enable_light_config", ""},
    {"layoutTree", "enable_light_config", ""},
    {"node", "id type order dispatch excute_group sort_type thread desc enable_light_config", "id"},
    {"filter", "type id ref", "type id"},
    {"scene", "type id thread", "type"},
    {"scene/ref", "id", "id"},
    {"source", "type levels indexInfo", "type"},
    {"source/filter", "type id ref", "id"},
    {"source/loader", "type id", "id"},
    {"source/attrib", "type", "type"},
    {"attrib/url", "host param", ""},
    {"attrib/req", "batch groupId businessId", ""},
    {"layer", "type id layerInfo prez depth", "type id"},
    {"layer/layout", "type id", "id"},
    {"layer/ref", "id", "id"},
    {"layer/filter", "type id ref", "id"},
    {"style", "", ""},
    {"style/light", "env id", "env id"},
    {"style/shadow", "produce receive", "produce receive"},
    {"style/reflection", "produce receive intensity", "produce receive"},
    {"style/material", "metallic roughness", "metallic roughness"},
    {"style/refprobes", "", ""},
    {"refprobes/probe", "id produce receive", "id"},
    {"com", "type", "type"},
    {"effect", "enable type prez bloom", ""},
    {"environment", "", ""},
    {"environment/ambient", "color energy", ""},
    {"environment/bg", "color energy", ""},
    {"environment/reflection", "multiplier distance min_percent height", ""},
    {"environment/shadow", "mapsize depthbias normalbias distance", "mapsize depthbias normalbias"},
    {"environment/ibl", "enable ambient_contrib", ""},
    {"environment/sky", "enable sky_type", "enable sky_type"},
    {"environment/light", "fragment_light_distance", ""},
    {"fog", "", ""},
    {"fog/color", "fog sun", ""},
    {"fog/depth", "enable begin end density curve", "enable begin end density curve"},
    {"fog/transmit", "enable curve", "enable curve"},
    {"fog/height", "enable min max curve", "enable min max curve"},
    {"light",
     "type id dir pos color energy radius att specular light_layer_mask main shadow_color shadow_type angle angle_att",
     ""},
};

const ElementRule* FindRule(const std::string& key) {
  for (const ElementRule& rule : kElementRules) {
    if (key == rule.key) return &rule;
  }
  // Null is an answer that callers use: Check takes it as nothing to verify, while Style and
  // SettingGroup take it as an element they do not read.
  return nullptr;
}

// Whether `word` is one of the blank-separated words of `list`.
bool ListHas(const char* list, const char* word) {
  const size_t length = strlen(word);
  const char* p = list;
  while (*p != '\0') {
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end != '\0' && *end != ' ') ++end;
    // Comparing the length first makes this a whole-word match, so "id" is not found in a list
    // that holds only "groupId".
    if (static_cast<size_t>(end - p) == length && strncmp(p, word, length) == 0) return true;
    p = end;
  }
  return false;
}

// Folds an absent attribute into an empty string, so the summary does not tell absent from empty.
// Where the difference matters, as with a filter's or loader's "type", the callers test the
// attribute pointer itself.
std::string Text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

// A decimal integer as the C library reads it (leading blanks, sign, digits
// up to the first other character; no digits read as 0), held to 32 bits.
int32_t ReadInt(const std::string& text) {
  // Examples: "12abc" gives 12, "abc" and the empty text give 0, and "3000000000" is held to
  // 2147483647. Input beyond 64 bits is already held to the long long range by strtoll, so the two
  // comparisons cover it as well.
  errno = 0;
  const long long value = strtoll(text.c_str(), nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Splits an id list at commas; a trailing empty piece is dropped.
std::vector<std::string> SplitIds(const std::string& text) {
  // "3,5," gives "3" and "5", and an empty text gives no pieces. An empty piece in the middle
  // stays: "3,,5" gives "3", "" and "5". Blanks around an id are kept too, so " 5" does not match
  // a filter recorded as "5".
  std::vector<std::string> pieces;
  size_t start = 0;
  // `<=` lets a comma at the very end still produce its empty last piece, which is then removed
  // below; substr at the position equal to the size is allowed and gives an empty string.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    pieces.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

// Where an element stands: what the builder would hand its handler.
struct Context {
  // `scene` is an index into this view's scenes, so the two are only meaningful together. Scene
  // sets both at once, and SceneAt must not be called while `scene` is -1.
  int view = -1;   // index into views; -1: outside any view
  int scene = -1;  // index into the view's scenes; -1: not inside a scene
  int layer = -1;  // index into the scene's layers; -1: not inside a layer
  int node = -1;   // index of the parent layout node; -1: the root
  // Counts element levels from the document root; Dispatch compares it with kMaxWalkDepth to bound
  // the recursion.
  int depth = 0;
};

// Holds the state of one pass over one document. The id tables fill up as elements are met, so a
// second document needs a new Walker. Contexts are passed by const reference and copied before a
// change, which lets an element alter the surroundings of its children without touching its
// siblings.
class Walker {
 public:
  explicit Walker(MapConfigSummary* summary) : summary_(summary) {}

  void Dispatch(const tinyxml2::XMLElement* element, const Context& context);

 private:
  // Records the unread attributes of `element` and answers whether it has
  // every attribute it needs; a missing one is recorded as the reason the
  // element is skipped.
  bool Check(const tinyxml2::XMLElement* element, const std::string& key);
  // Used for whole elements that are left out and also for single unread attributes or bad
  // references, so an entry in the list does not prove that its element is missing from the
  // summary.
  void Skip(const tinyxml2::XMLElement* element, std::string reason);

  void DispatchChildren(const tinyxml2::XMLElement* element, const Context& context);
  void ReadLightConfig(const tinyxml2::XMLElement* element);
  void Scene(const tinyxml2::XMLElement* element, const Context& context);
  void Source(const tinyxml2::XMLElement* element, const Context& context);
  void Attrib(const tinyxml2::XMLElement* element, MapConfigSourceSummary* source);
  void Layer(const tinyxml2::XMLElement* element, const Context& context);
  void Style(const tinyxml2::XMLElement* element, const Context& context);
  void SharedFilter(const tinyxml2::XMLElement* element);
  MapConfigFilterUse FilterUse(const tinyxml2::XMLElement* element);
  int DefineFilter(const tinyxml2::XMLElement* element, bool shared);
  void Node(const tinyxml2::XMLElement* element, const Context& context);
  void Component(const tinyxml2::XMLElement* element, const Context& context);
  void Setting(const tinyxml2::XMLElement* element, const std::string& key);
  void SettingGroup(const tinyxml2::XMLElement* element, const char* group);
  void Light(const tinyxml2::XMLElement* element);

  // The reference holds only until a view or scene is added, because either vector may then move
  // its elements. Handlers therefore keep the context and call this again after they have
  // dispatched children.
  MapConfigSceneSummary& SceneAt(const Context& context) { return summary_->views[context.view].scenes[context.scene]; }
  int CurrentView();

  // Not owned; it must outlive the walker.
  MapConfigSummary* summary_;
  // Index of the "view" element being walked, -1 between views; Dispatch restores the earlier
  // value when a view ends.
  int current_view_ = -1;
  // Index of the single undeclared view that collects all scenes found outside "view" elements;
  // CurrentView makes it on first need.
  int outside_view_ = -1;
  // Id tables, first definition wins: filters, loaders and layer layouts
  // span the document; layers are looked up in the current scene only.
  std::map<std::string, int> filters_;
  // Only the presence of a key counts; the stored value is never looked at.
  std::map<std::string, bool> loaders_;
  // Maps a layout id to a text such as "sceneType/layerType layerId", which Node copies into a
  // node that has no type of its own.
  std::map<std::string, std::string> layouts_;
  std::map<std::string, int> layers_;
  // Keyed by the number, not the text, so ids "7" and "07" mean the same node.
  std::map<int32_t, int> nodes_;
};

void Walker::Skip(const tinyxml2::XMLElement* element, std::string reason) {
  MapConfigSkip skip;
  skip.line = element->GetLineNum();
  skip.reason = std::move(reason);
  summary_->skipped.push_back(std::move(skip));
}

bool Walker::Check(const tinyxml2::XMLElement* element, const std::string& key) {
  const ElementRule* rule = FindRule(key);
  if (rule == nullptr) return true;
  // Unread attributes are reported but do not change the result; only a missing required one does.
  // An element can thus be recorded in the summary and still have entries in the skipped list.
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
    if (!ListHas(rule->known, a->Name())) {
      Skip(element, "attribute \"" + std::string(a->Name()) + "\" of " + key + " is not read");
    }
  }
  bool complete = true;
  const char* p = rule->required;
  while (*p != '\0') {
    while (*p == ' ') ++p;
    // Walks `required` word by word in the way ListHas does. An empty list leaves the loop at once
    // and the element counts as complete.
    const char* end = p;
    while (*end != '\0' && *end != ' ') ++end;
    if (end != p) {
      const std::string name(p, end);
      // Only presence is tested, so an attribute with an empty value passes. After a true result
      // the callers may assign the required attributes to strings without a null test.
      if (element->Attribute(name.c_str()) == nullptr) {
        Skip(element, key + " without \"" + name + "\"");
        // No early return, so an element that lacks two attributes gets an entry for each.
        complete = false;
      }
    }
    p = end;
  }
  return complete;
}

int Walker::CurrentView() {
  if (current_view_ >= 0) return current_view_;
  // Made at most once per document, when a scene turns up outside any view. It takes the next
  // place in the views vector, so documents without such scenes do not get an empty view in the
  // text.
  if (outside_view_ < 0) {
    MapConfigViewSummary view;
    view.declared = false;
    summary_->views.push_back(std::move(view));
    outside_view_ = static_cast<int>(summary_->views.size()) - 1;
  }
  return outside_view_;
}

void Walker::ReadLightConfig(const tinyxml2::XMLElement* element) {
  const char* value = element->Attribute("enable_light_config");
  // Each later element that carries the attribute replaces the value, so the summary ends up with
  // the last one in document order. An empty value replaces as well.
  if (value != nullptr) summary_->light_config = value;
}

void Walker::DispatchChildren(const tinyxml2::XMLElement* element, const Context& context) {
  Context inner = context;
  inner.depth = context.depth + 1;
  for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    Dispatch(child, inner);
  }
}

// Routes an element that stands on its own by its name. Elements that only make sense inside a
// certain parent, such as "loader", "ref" or "layout", have no branch here: the parent's handler
// reads them directly, and anywhere else they end in the final branch.
void Walker::Dispatch(const tinyxml2::XMLElement* element, const Context& context) {
  if (context.depth > kMaxWalkDepth) {
    Skip(element, "nested too deep");
    return;
  }
  const std::string name = element->Name();
  if (name == "mapconfig") {
    // Its children keep the parent the root element itself got.
    Check(element, name);
    ReadLightConfig(element);
    DispatchChildren(element, context);
  } else if (name == "layoutTree") {
    Check(element, name);
    ReadLightConfig(element);
    Context inner = context;
    // A layout tree does not belong to the scene or layer around it, and its top nodes hang under
    // the root, so these positions are cleared for its children. The view is left as it is.
    inner.scene = inner.layer = inner.node = -1;
    DispatchChildren(element, inner);
  } else if (name == "view") {
    Check(element, name);
    ReadLightConfig(element);
    MapConfigViewSummary view;
    view.line = element->GetLineNum();
    summary_->views.push_back(std::move(view));
    // Keeping the previous value makes scenes after a nested view count for the outer view again,
    // and scenes after an outermost view count as outside.
    const int previous = current_view_;
    // Taken after the push, so it is the index of the view just added. It is an index because a
    // nested view may grow the vector.
    current_view_ = static_cast<int>(summary_->views.size()) - 1;
    DispatchChildren(element, context);
    current_view_ = previous;
  } else if (name == "node") {
    Node(element, context);
  } else if (name == "scene") {
    Scene(element, context);
  } else if (name == "filter") {
    SharedFilter(element);
  } else if (name == "source") {
    Source(element, context);
  } else if (name == "layer") {
    Layer(element, context);
  } else if (name == "com") {
    Component(element, context);
  } else if (name == "style") {
    Style(element, context);
  } else if (name == "effect") {
    Setting(element, name);
  } else if (name == "environment" || name == "fog") {
    SettingGroup(element, name.c_str());
  } else if (name == "light") {
    // Only a "light" reached from here adds a light; the ones inside "style" and "environment" are
    // read by their parents under other rules.
    Light(element);
  } else {
    Skip(element, "no handler for \"" + name + "\"");
  }
}

void Walker::Scene(const tinyxml2::XMLElement* element, const Context& context) {
  if (!Check(element, "scene")) return;
  MapConfigSceneSummary scene;
  scene.type = element->Attribute("type");
  scene.id = Text(element->Attribute("id"));
  scene.line = element->GetLineNum();
  // Comes from the walker's state and not from the context, since a "view" element changes
  // current_view_ and passes its context on unchanged.
  const int view = CurrentView();
  std::vector<MapConfigSceneSummary>& scenes = summary_->views[view].scenes;
  scenes.push_back(std::move(scene));
  // The table holds indexes into one scene's layers. Entries left from the scene before would let
  // a "ref" resolve to a layer that is not in this scene.
  layers_.clear();

  Context inner = context;
  inner.view = view;
  inner.scene = static_cast<int>(scenes.size()) - 1;
  inner.layer = inner.node = -1;
  inner.depth = context.depth + 1;
  for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    // "ref" is taken out here because Dispatch has no branch for it; every other child goes
    // through the general routing with this scene as its surroundings.
    if (strcmp(child->Name(), "ref") == 0) {
      if (!Check(child, "scene/ref")) continue;
      for (const std::string& id : SplitIds(child->Attribute("id"))) {
        // Fetched anew for each id, as a child dispatched earlier may have added scenes or views
        // and moved the vectors.
        SceneAt(inner).referenced_scenes.push_back(ReadInt(id));
      }
    } else {
      Dispatch(child, inner);
    }
  }
}

void Walker::Source(const tinyxml2::XMLElement* element, const Context& context) {
  if (context.scene < 0) {
    Skip(element, "source outside a scene");
    return;
  }
  // A source without type is left out together with its children, so filters and loaders defined
  // inside it are not recorded either and later references to them stay unresolved.
  if (!Check(element, "source")) return;
  MapConfigSourceSummary source;
  source.type = element->Attribute("type");
  source.levels = Text(element->Attribute("levels"));
  source.index_info = Text(element->Attribute("indexInfo"));
  source.line = element->GetLineNum();
  for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const char* name = child->Name();
    if (strcmp(name, "filter") == 0) {
      if (!Check(child, "source/filter")) continue;
      source.filters.push_back(FilterUse(child));
    } else if (strcmp(name, "loader") == 0) {
      if (!Check(child, "source/loader")) continue;
      MapConfigLoaderUse loader;
      loader.id = child->Attribute("id");
      loader.type = Text(child->Attribute("type"));
      loader.line = child->GetLineNum();
      // With a type the element defines a loader and is resolved by itself; emplace keeps the
      // first definition of an id. Without one it only names a loader, which must have been
      // defined earlier anywhere in the document, in another scene too.
      if (child->Attribute("type") != nullptr) {
        loader.resolved = true;
        loaders_.emplace(loader.id, true);
      } else {
        loader.resolved = loaders_.count(loader.id) != 0;
      }
      source.loaders.push_back(std::move(loader));
    } else if (strcmp(name, "attrib") == 0) {
      if (!Check(child, "source/attrib")) continue;
      Attrib(child, &source);
    } else {
      Skip(child, "\"" + std::string(name) + "\" is not read in a source");
    }
  }
  // Added only after its children were read, so a source takes its number in the scene when it is
  // complete. The local object also stays valid whatever the child handlers add to the summary.
  SceneAt(context).sources.push_back(std::move(source));
}

void Walker::Attrib(const tinyxml2::XMLElement* element, MapConfigSourceSummary* source) {
  MapConfigSourceAttrib attrib;
  attrib.type = element->Attribute("type");
  attrib.line = element->GetLineNum();
  for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const char* name = child->Name();
    const char* const* keys = nullptr;
    static constexpr const char* kUrlKeys[] = {"host", "param", nullptr};
    static constexpr const char* kReqKeys[] = {"batch", "groupId", "businessId", nullptr};
    if (strcmp(name, "url") == 0) {
      Check(child, "attrib/url");
      keys = kUrlKeys;
    } else if (strcmp(name, "req") == 0) {
      Check(child, "attrib/req");
      keys = kReqKeys;
    } else {
      Skip(child, "\"" + std::string(name) + "\" is not read in an attrib");
      continue;
    }
    // Goes through the fixed key list up to its null end, so the values come out in that order
    // whatever the order in the document. Absent attributes are passed over, and a second "url" or
    // "req" adds its values behind the first.
    for (; *keys != nullptr; ++keys) {
      const char* value = child->Attribute(*keys);
      if (value != nullptr) attrib.values.push_back({*keys, value});
    }
  }
  source->attribs.push_back(std::move(attrib));
}

// Returns the index of the new definition. Both callers have made sure that "id" is present. A
// definition is added even when the id is taken, but the table keeps pointing at the first one, so
// later references by id go there.
int Walker::DefineFilter(const tinyxml2::XMLElement* element, bool shared) {
  MapConfigFilterDef def;
  def.id = element->Attribute("id");
  def.type = Text(element->Attribute("type"));
  def.shared = shared;
  def.line = element->GetLineNum();
  // Stored and entered in the table before "ref" is read; this is what lets the loop below
  // recognize a filter that names itself.
  summary_->filters.push_back(std::move(def));
  const int index = static_cast<int>(summary_->filters.size()) - 1;
  filters_.emplace(summary_->filters[index].id, index);
  const char* ref = element->Attribute("ref");
  if (ref == nullptr) return index;
  for (const std::string& id : SplitIds(ref)) {
    auto it = filters_.find(id);
    if (it == filters_.end()) {
      summary_->filters[index].unresolved_refs.push_back(id);
    } else if (it->second == index) {
      // A filter cannot be its own child: culling through it would never end.
      Skip(element, "filter " + id + " names itself in \"ref\"");
    } else {
      // The child always has a smaller index than its parent. This ordering keeps the filter graph
      // free of cycles, and Writer::Filter follows children relying on it.
      summary_->filters[index].children.push_back(it->second);
    }
  }
  return index;
}

void Walker::SharedFilter(const tinyxml2::XMLElement* element) {
  if (!Check(element, "filter")) return;
  DefineFilter(element, true);
}

// Handles a filter below a source or layer. With a type it defines a new, unshared filter; without
// one it looks the id up and leaves -1 when nothing earlier has it, which the text then reports.
MapConfigFilterUse Walker::FilterUse(const tinyxml2::XMLElement* element) {
  MapConfigFilterUse use;
  use.id = element->Attribute("id");
  use.line = element->GetLineNum();
  if (element->Attribute("type") != nullptr) {
    use.type = element->Attribute("type");
    use.filter = DefineFilter(element, false);
  } else {
    auto it = filters_.find(use.id);
    use.filter = it == filters_.end() ? -1 : it->second;
    if (element->Attribute("ref") != nullptr && use.filter >= 0) {
      // "ref" adds children to the filter it names.
      MapConfigFilterDef& def = summary_->filters[use.filter];
      for (const std::string& id : SplitIds(element->Attribute("ref"))) {
        auto child = filters_.find(id);
        if (child == filters_.end()) {
          // The note goes on the named definition, not on this use, so the text shows it, like the
          // added children, wherever that filter is printed.
          def.unresolved_refs.push_back(id);
        } else if (child->second >= use.filter) {
          // Only filters made before the one named can be its children: a
          // later one may already hold it, and the two would cull each other.
          Skip(element, "filter " + id + " in \"ref\" is not older than filter " + use.id);
        } else {
          def.children.push_back(child->second);
        }
      }
    }
  }
  return use;
}

void Walker::Layer(const tinyxml2::XMLElement* element, const Context& context) {
  if (context.scene < 0) {
    Skip(element, "layer outside a scene");
    return;
  }
  if (!Check(element, "layer")) return;
  MapConfigSceneSummary& scene = SceneAt(context);
  MapConfigLayerSummary layer;
  layer.type = element->Attribute("type");
  layer.id = element->Attribute("id");
  layer.layer_info = Text(element->Attribute("layerInfo"));
  // Only the exact text "1" switches the flag on; "true" or " 1" leaves it off.
  layer.prez = Text(element->Attribute("prez")) == "1";
  layer.depth = Text(element->Attribute("depth")) == "1";
  // A layer reads from the latest source completed before it in the scene: after two sources this
  // is 1, printed as "source 2", and with none it is -1. A source among the layer's own children
  // replaces the value below.
  layer.source = static_cast<int>(scene.sources.size()) - 1;
  layer.line = element->GetLineNum();
  scene.layers.push_back(std::move(layer));
  const int index = static_cast<int>(scene.layers.size()) - 1;
  // Entered before the children are read, so that a "ref" to the layer's own id is found and can
  // be told from an unknown id. A repeated id keeps pointing at the scene's earlier layer.
  layers_.emplace(scene.layers[index].id, index);

  Context inner = context;
  inner.layer = index;
  inner.depth = context.depth + 1;
  for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const char* name = child->Name();
    // Re-fetched each time: a nested source may grow the scene's vectors.
    MapConfigLayerSummary* current = &SceneAt(inner).layers[index];
    if (strcmp(name, "layout") == 0) {
      if (!Check(child, "layer/layout")) continue;
      current->layout_type = Text(child->Attribute("type"));
      current->layout_id = child->Attribute("id");
      const MapConfigSceneSummary& owner = SceneAt(inner);
      // The layout type may be absent; the entry is made all the same. If a layer has several
      // "layout" children, the layer keeps the last one, while the table gets each id that was not
      // there yet.
      layouts_.emplace(current->layout_id, owner.type + "/" + current->type + " " + current->id);
    } else if (strcmp(name, "ref") == 0) {
      if (!Check(child, "layer/ref")) continue;
      current->ref_id = child->Attribute("id");
      auto it = layers_.find(current->ref_id);
      if (it != layers_.end() && it->second == index) {
        // A layer that reads its own culled keys would wait on itself.
        Skip(child, "layer " + current->ref_id + " names itself as its reference");
      }
      // An id that belongs to no earlier layer of the scene, or to this layer itself, counts as
      // unresolved.
      current->ref_resolved = it != layers_.end() && it->second != index;
    } else if (strcmp(name, "filter") == 0) {
      if (!Check(child, "layer/filter")) continue;
      MapConfigFilterUse use = FilterUse(child);
      SceneAt(inner).layers[index].filters.push_back(std::move(use));
    } else if (strcmp(name, "style") == 0) {
      Style(child, inner);
    } else if (strcmp(name, "source") == 0) {
      Source(child, inner);
      MapConfigSceneSummary& owner = SceneAt(inner);
      // Takes the last source of the scene whether or not the nested one was accepted. If it was
      // refused, the index is that of the latest earlier source, or -1 without any.
      owner.layers[index].source = static_cast<int>(owner.sources.size()) - 1;
    } else {
      Skip(child, "\"" + std::string(name) + "\" is not read in a layer");
    }
  }
}

void Walker::Style(const tinyxml2::XMLElement* element, const Context& context) {
  // Only Layer passes a context with a layer, so a "style" that arrives through Dispatch ends
  // here.
  if (context.layer < 0) {
    Skip(element, "style outside a layer");
    return;
  }
  Check(element, "style");
  std::vector<MapConfigAttribute> pairs;
  for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const std::string name = child->Name();
    const std::string key = "style/" + name;
    if (FindRule(key) == nullptr) {
      Skip(child, "\"" + name + "\" is not read in a style");
      continue;
    }
    // A child that lacks a required attribute gives no pair at all, so "shadow" with only
    // "produce" does not leave half a setting behind.
    if (!Check(child, key)) continue;
    if (name == "light") {
      pairs.push_back({"environment", child->Attribute("env")});
      pairs.push_back({"lightIds", child->Attribute("id")});
    } else if (name == "shadow") {
      pairs.push_back({"shadowProduce", child->Attribute("produce")});
      pairs.push_back({"shadowRecive", child->Attribute("receive")});
    } else if (name == "reflection") {
      const char* intensity = child->Attribute("intensity");
      pairs.push_back({"reflectionProduce", child->Attribute("produce")});
      pairs.push_back({"reflectionRecive", child->Attribute("receive")});
      pairs.push_back({"reflectionIntensity", intensity != nullptr ? intensity : kDefaultReflectionIntensity});
    } else if (name == "material") {
      pairs.push_back({"metallic", child->Attribute("metallic")});
      pairs.push_back({"roughness", child->Attribute("roughness")});
    } else if (name == "refprobes") {
      // One pair per probe, all under the same name, so their number and order survive. Absent
      // parts stay empty between the commas: id 3 with produce 1 and no receive gives "3,1,".
      for (const tinyxml2::XMLElement* probe = child->FirstChildElement(); probe != nullptr;
           probe = probe->NextSiblingElement()) {
        if (!Check(probe, "refprobes/probe")) continue;
        pairs.push_back({"refprobe", Text(probe->Attribute("id")) + "," + Text(probe->Attribute("produce")) + "," +
                                         Text(probe->Attribute("receive"))});
      }
    }
  }
  MapConfigLayerSummary& layer = SceneAt(context).layers[context.layer];
  // Appended, so several "style" elements in one layer add up in document order and a repeated
  // name appears twice.
  layer.style.insert(layer.style.end(), pairs.begin(), pairs.end());
}

void Walker::Component(const tinyxml2::XMLElement* element, const Context& context) {
  if (context.scene < 0) {
    Skip(element, "com outside a scene");
    return;
  }
  if (!Check(element, "com")) return;
  SceneAt(context).components.push_back(element->Attribute("type"));
}

void Walker::Node(const tinyxml2::XMLElement* element, const Context& context) {
  Context inner = context;
  inner.scene = inner.layer = -1;
  inner.node = -1;  // children of a node that is not made hang under the root
  inner.depth = context.depth + 1;
  // Without an id there is nothing to record, but the children are still walked and end up under
  // the root.
  if (!Check(element, "node")) {
    DispatchChildren(element, inner);
    return;
  }
  ReadLightConfig(element);
  MapConfigNodeSummary node;
  // Since the number decides, two ids beyond the 32-bit range on the same side become the same
  // node, as do two texts without digits, which both read as 0.
  node.id = ReadInt(element->Attribute("id"));
  node.line = element->GetLineNum();
  auto existing = nodes_.find(node.id);
  if (existing != nodes_.end()) {
    // The tree holds one node per id: the element's children hang under the
    // earlier node, whose settings stay as they were.
    node.duplicate_of = existing->second;
  }
  node.type = Text(element->Attribute("type"));
  node.order = Text(element->Attribute("order"));
  node.dispatch = Text(element->Attribute("dispatch"));
  node.execute_group = Text(element->Attribute("excute_group"));
  node.sort_type = Text(element->Attribute("sort_type"));
  node.desc = Text(element->Attribute("desc"));
  node.parent = context.node;
  if (element->Attribute("type") == nullptr) {
    // Looked up by the text of the id and not by its number, so "07" does not find a layout
    // recorded as "7". The layer that owns the layout has to come earlier in the document.
    auto layout = layouts_.find(element->Attribute("id"));
    if (layout != layouts_.end()) node.layout_of = layout->second;
  }
  summary_->nodes.push_back(std::move(node));
  const int index = static_cast<int>(summary_->nodes.size()) - 1;
  // Only the first node with an id enters the table. `existing` stays usable afterwards, because
  // inserting into a std::map leaves its iterators, the end iterator included, valid.
  if (existing == nodes_.end()) nodes_.emplace(summary_->nodes[index].id, index);
  // Children of a repeated node get the earlier node as parent. A parent's index is therefore
  // always smaller than the child's, so the printed tree cannot loop.
  inner.node = existing != nodes_.end() ? existing->second : index;
  DispatchChildren(element, inner);
}

void Walker::Setting(const tinyxml2::XMLElement* element, const std::string& key) {
  if (!Check(element, key)) return;
  MapConfigSetting setting;
  setting.element = key;
  setting.line = element->GetLineNum();
  // Copies every attribute in document order, including those that Check has just reported as not
  // read.
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
    setting.attributes.push_back({a->Name(), a->Value()});
  }
  summary_->settings.push_back(std::move(setting));
}

void Walker::SettingGroup(const tinyxml2::XMLElement* element, const char* group) {
  Check(element, group);
  for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const std::string key = std::string(group) + "/" + child->Name();
    // Tested before Setting is called, because Check would accept a key without a rule and the
    // unknown child would be recorded as a setting.
    if (FindRule(key) == nullptr) {
      Skip(child, "\"" + std::string(child->Name()) + "\" is not read in " + group);
      continue;
    }
    Setting(child, key);
  }
}

void Walker::Light(const tinyxml2::XMLElement* element) {
  const std::string type = Text(element->Attribute("type"));
  const bool known =
      std::any_of(std::begin(kLightTypes), std::end(kLightTypes), [&type](const char* t) { return type == t; });
  if (!known) {
    // Called only to report unread attributes, as the element is left out in any case. An absent
    // type arrives here as an empty text.
    Check(element, "light");
    Skip(element, "light of type \"" + type + "\" adds no light");
    return;
  }
  Setting(element, "light");
}

// ---------------------------------------------------------------------------
// The readable form.

class Writer {
 public:
  explicit Writer(const MapConfigSummary& summary) : summary_(summary) {}

  std::string Write(bool* truncated);

 private:
  bool Full() const { return full_; }
  void Line(int indent, const std::string& text);
  void Filter(int indent, int index, int nesting);
  void FilterUse(int indent, const MapConfigFilterUse& use);
  void Scene(const MapConfigSceneSummary& scene);
  void Nodes(int parent, int indent);

  // A reference, so the summary must outlive the writer.
  const MapConfigSummary& summary_;
  std::string out_;
  bool full_ = false;
  // Filled by Write just before the tree is printed: one list of child indexes per node, plus a
  // last one for the root.
  std::vector<std::vector<int>> node_children_;
};

// Reserved at the end for the line that says the text was cut.
constexpr size_t kTruncationNoteBytes = 64;

void Writer::Line(int indent, const std::string& text) {
  if (full_) return;
  // Two blanks per indent level, the text and the line end: a 10 character text at indent 2 needs
  // 4 + 10 + 1 = 15 bytes. Lines are kept whole; the first one that does not fit is replaced by
  // the note.
  const size_t need = static_cast<size_t>(indent) * 2 + text.size() + 1;
  if (out_.size() + need > kMapConfigDumpMaxTextBytes - kTruncationNoteBytes) {
    full_ = true;
    out_ += "... (cut at the size limit)\n";
    return;
  }
  out_.append(static_cast<size_t>(indent) * 2, ' ');
  out_ += text;
  out_ += '\n';
}

std::string Join(const std::vector<MapConfigAttribute>& attributes) {
  // Values are written as they are, without quotes, so a value with blanks cannot be split back;
  // the text is meant for reading.
  std::string text;
  for (const MapConfigAttribute& a : attributes) {
    if (!text.empty()) text += ' ';
    text += a.name + "=" + a.value;
  }
  return text;
}

// Prints a filter and everything below it. A filter used by several parents is printed under each
// of them, so the output can grow much faster than the number of filters: if each one names the
// one before it twice, the lines double per level. The nesting limit and the size limit both bound
// this.
void Writer::Filter(int indent, int index, int nesting) {
  if (Full()) return;
  const MapConfigFilterDef& def = summary_.filters[index];
  std::string text = "filter " + def.id + " " + def.type;
  if (!def.unresolved_refs.empty()) {
    text += " (ref names no earlier filter:";
    for (const std::string& id : def.unresolved_refs) text += " " + id;
    text += ")";
  }
  Line(indent, text);
  // At the limit the filter itself is still printed, and one "..." line stands for all its
  // children.
  if (nesting >= kMapConfigDumpMaxFilterNesting) {
    if (!def.children.empty()) Line(indent + 1, "...");
    return;
  }
  for (int child : def.children) Filter(indent + 1, child, nesting + 1);
}

void Writer::FilterUse(int indent, const MapConfigFilterUse& use) {
  if (use.filter < 0) {
    Line(indent, "filter " + use.id + " (names no earlier filter)");
  } else {
    Filter(indent, use.filter, 0);
  }
}

void Writer::Scene(const MapConfigSceneSummary& scene) {
  Line(1, "scene " + scene.type + (scene.id.empty() ? std::string(" (no id)") : " id " + scene.id));
  if (!scene.referenced_scenes.empty()) {
    std::string refs;
    for (int32_t id : scene.referenced_scenes) refs += (refs.empty() ? "" : ",") + std::to_string(id);
    Line(2, "reads scenes " + refs);
  }
  for (size_t s = 0; s < scene.sources.size(); ++s) {
    const MapConfigSourceSummary& source = scene.sources[s];
    std::string text = "source " + std::to_string(s + 1) + ": " + source.type;
    if (!source.levels.empty()) text += " levels " + source.levels;
    if (!source.index_info.empty()) text += " indexInfo " + source.index_info;
    Line(2, text);
    for (const MapConfigFilterUse& use : source.filters) FilterUse(3, use);
    for (const MapConfigLoaderUse& loader : source.loaders) {
      Line(3, "loader " + loader.id + (loader.type.empty() ? std::string() : " " + loader.type) +
                  (loader.resolved ? "" : " (names no earlier loader)"));
    }
    for (const MapConfigSourceAttrib& attrib : source.attribs) {
      Line(3, "attrib " + attrib.type + (attrib.values.empty() ? "" : " " + Join(attrib.values)));
    }
  }
  for (const MapConfigLayerSummary& layer : scene.layers) {
    std::string text = "layer " + layer.id + " " + layer.type;
    if (!layer.layout_id.empty()) {
      text += " -> layout " + layer.layout_id + (layer.layout_type.empty() ? "" : " " + layer.layout_type);
    }
    if (!layer.layer_info.empty()) text += " layerInfo " + layer.layer_info;
    if (layer.prez) text += " prez";
    if (layer.depth) text += " depth";
    if (!layer.ref_id.empty()) {
      text += " ref " + layer.ref_id + (layer.ref_resolved ? "" : " (names no earlier layer)");
    }
    // One is added to match the numbers given to the source lines above.
    text += layer.source >= 0 ? " source " + std::to_string(layer.source + 1) : std::string(" no source");
    Line(2, text);
    for (const MapConfigFilterUse& use : layer.filters) FilterUse(3, use);
    if (!layer.style.empty()) Line(3, "style " + Join(layer.style));
  }
  for (const std::string& component : scene.components) Line(2, "com " + component);
}

void Writer::Nodes(int parent, int indent) {
  // Any negative parent stands for the root, whose list is the last one; no node owns that slot.
  const std::vector<int>& children = parent < 0 ? node_children_.back() : node_children_[parent];
  for (int index : children) {
    if (Full()) return;
    const MapConfigNodeSummary& node = summary_.nodes[index];
    std::string text = std::to_string(node.id);
    if (node.duplicate_of >= 0) {
      text += " (repeats an earlier node; its settings are not applied)";
    } else {
      text += node.type.empty() ? (node.layout_of.empty() ? " (no layer layout)" : " layout of " + node.layout_of)
                                : " " + node.type;
      if (!node.order.empty()) text += " order " + node.order;
      if (!node.dispatch.empty()) text += " dispatch " + node.dispatch;
      if (!node.execute_group.empty()) text += " excute_group " + node.execute_group;
      if (!node.sort_type.empty()) text += " sort_type " + node.sort_type;
      if (!node.desc.empty()) text += " (" + node.desc + ")";
    }
    Line(indent, text);
    // A repeated node has no children of its own, since Node put them under the earlier one, and
    // they are printed there.
    if (node.duplicate_of < 0) Nodes(index, indent + 1);
  }
}

std::string Writer::Write(bool* truncated) {
  Line(0, "map configuration, root \"" + summary_.root + "\"");
  Line(0, "enable_light_config: " + (summary_.light_config.empty() ? std::string("(absent)") : summary_.light_config));
  if (!summary_.settings.empty()) {
    Line(0, "settings:");
    for (const MapConfigSetting& setting : summary_.settings) {
      Line(1, setting.element + ": " + Join(setting.attributes));
    }
  }
  size_t shared = 0;
  // Only filters defined outside sources and layers are counted and listed here; the others appear
  // below the source or layer that uses them.
  for (const MapConfigFilterDef& def : summary_.filters) shared += def.shared ? 1 : 0;
  Line(0, "shared filters: " + std::to_string(shared));
  for (size_t i = 0; i < summary_.filters.size(); ++i) {
    if (summary_.filters[i].shared) Filter(1, static_cast<int>(i), 0);
  }
  for (size_t v = 0; v < summary_.views.size(); ++v) {
    const MapConfigViewSummary& view = summary_.views[v];
    // Numbered by position in the vector, so an undeclared view also takes up a number: with one
    // ahead of the first declared view, that one prints as "view 2".
    Line(0, (view.declared ? "view " + std::to_string(v + 1) : std::string("outside any view")) + ": " +
                std::to_string(view.scenes.size()) + " scenes");
    for (const MapConfigSceneSummary& scene : view.scenes) Scene(scene);
  }
  // Children lists per node; the last list holds the root's children.
  node_children_.assign(summary_.nodes.size() + 1, {});
  for (size_t i = 0; i < summary_.nodes.size(); ++i) {
    const MapConfigNodeSummary& node = summary_.nodes[i];
    const int parent = node.parent;
    (parent < 0 ? node_children_.back() : node_children_[parent]).push_back(static_cast<int>(i));
  }
  Line(0, "layout tree: " + std::to_string(summary_.nodes.size()) + " nodes");
  Nodes(-1, 1);
  if (!summary_.skipped.empty()) {
    Line(0, "skipped: " + std::to_string(summary_.skipped.size()));
    for (const MapConfigSkip& skip : summary_.skipped)
      Line(1, "line " + std::to_string(skip.line) + ": " + skip.reason);
  }
  // Known only after the last line was tried. The caller may pass null when it does not care.
  if (truncated != nullptr) *truncated = full_;
  return std::move(out_);
}

}  // namespace
}  // namespace config_dump

// Works on any summary whose indexes are consistent, as the walker leaves them; they are used
// without a range check.
std::string FormatMapConfigSummary(const MapConfigSummary& summary, bool* truncated) {
  config_dump::Writer writer(summary);
  return writer.Write(truncated);
}

// A failure before the walk leaves `ok` untouched and gives the reason in `error`. The text needs
// no terminating null, as the length is passed on to the XML reader.
MapConfigDump DumpMapConfig(const char* text, size_t length) {
  MapConfigDump dump;
  if (text == nullptr || length == 0) {
    dump.error = "empty document";
    return dump;
  }
  tinyxml2::XMLDocument document;
  if (document.Parse(text, length) != tinyxml2::XML_SUCCESS) {
    const char* reason = document.ErrorStr();
    dump.error = reason != nullptr ? reason : "the XML reader failed";
    return dump;
  }
  const tinyxml2::XMLElement* root = document.RootElement();
  // Text that parses can still have no element, for example when it holds only a comment.
  if (root == nullptr) {
    dump.error = "no root element";
    return dump;
  }
  dump.summary.root = root->Name();
  config_dump::Walker walker(&dump.summary);
  walker.Dispatch(root, config_dump::Context());
  // Says that the document was parsed and walked, not that all of it was understood: even a root
  // without handler gets here, with an entry in the skipped list.
  dump.ok = true;
  dump.text = FormatMapConfigSummary(dump.summary, &dump.truncated);
  return dump;
}

MapConfigDump DumpMapConfig(const std::string& text) { return DumpMapConfig(text.data(), text.size()); }

}  // namespace maco
