// The map configuration parser: reads the view's map configuration document
// (XML) and walks it element by element, depth first in document order,
// handing each element to the handler registered for its name. The handlers
// call the configuration builder, which makes the objects.
#pragma once

#include <stddef.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace vitrel {
class LayoutNode;
}

namespace maco {

class MapConfigBuilder;
class MapCoreLayerBase;
class MapCoreScene;
class TileSource;

// The scene being built and its current source; the source handler writes
// each new source into it, so later layers of the scene take it.
struct MapConfigScenePair {
  MapCoreScene* scene = nullptr;
  TileSource* source = nullptr;
};

// What an element is attached to. Elements are dispatched by name wherever
// they stand, so a handler checks that its parent is of the kind it needs
// and skips the element otherwise.
struct MapConfigParent {
  enum class Kind { kNone, kScene, kLayer, kLayoutNode };
  Kind kind = Kind::kNone;
  MapConfigScenePair* pair = nullptr;  // kScene
  MapCoreLayerBase* layer = nullptr;   // kLayer
  vitrel::LayoutNode* node = nullptr;  // kLayoutNode (null: the tree's root)

  static MapConfigParent None() { return MapConfigParent(); }
  static MapConfigParent Scene(MapConfigScenePair* scenePair);
  static MapConfigParent Layer(MapCoreLayerBase* layerOf);
  static MapConfigParent Node(vitrel::LayoutNode* parentNode);
};

struct MapConfigParseContext;

class MapConfigElementHandler {
 public:
  MapConfigElementHandler() = default;
  virtual ~MapConfigElementHandler() = default;
  MapConfigElementHandler(const MapConfigElementHandler&) = delete;
  MapConfigElementHandler& operator=(const MapConfigElementHandler&) = delete;

  virtual void Parse(MapConfigParseContext* context, const tinyxml2::XMLElement* element,
                     const MapConfigParent& parent) = 0;
};

// Element name -> handler; owns its handlers.
class MapConfigHandlerTable {
 public:
  MapConfigHandlerTable() = default;
  MapConfigHandlerTable(const MapConfigHandlerTable&) = delete;
  MapConfigHandlerTable& operator=(const MapConfigHandlerTable&) = delete;

  // Keeps the first handler of a name.
  void Add(const char* name, std::unique_ptr<MapConfigElementHandler> handler);
  // The handler of `name`, or null.
  MapConfigElementHandler* Find(const char* name) const;
  size_t Count() const { return handlers_.size(); }

 private:
  std::map<std::string, std::unique_ptr<MapConfigElementHandler>> handlers_;
};

struct MapConfigParseContext {
  // Handlers always use the top table.
  std::vector<MapConfigHandlerTable*> tables;
  tinyxml2::XMLDocument* document = nullptr;
  MapConfigBuilder* builder = nullptr;
  // Elements nested deeper than the walk follows are skipped with their
  // subtree, so a hostile document cannot exhaust the stack.
  int depth = 0;

  MapConfigHandlerTable* Top() const { return tables.empty() ? nullptr : tables.back(); }
};

// How deep the walk follows nested elements (the default document nests
// five levels).
inline constexpr int kMapConfigMaxDepth = 64;

class MapConfigParser {
 public:
  // Parses the text and builds everything through the builder. Text that
  // does not parse, or has no root element, builds nothing.
  static void Parse(MapConfigBuilder* builder, const char* text, size_t length);
  static void Parse(MapConfigBuilder* builder, const std::string& text);

  // The fourteen handlers by element name.
  static void FillHandlerTable(MapConfigHandlerTable* table);
  // Hands `element` to the handler of its name in the context's top table
  // (nothing when there is none or the walk is too deep).
  static void Dispatch(MapConfigParseContext* context, const tinyxml2::XMLElement* element,
                       const MapConfigParent& parent);
};

}  // namespace maco
