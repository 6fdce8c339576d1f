// A readable summary of a map configuration document (orvo_config.xml): the
// views with their scenes, sources, filters, loaders and layers, the layout
// tree, the shared filters and the top-level settings. It reads the document
// the way the configuration builder walks it (elements chosen by name, ids
// found only among what came before), without making any object, so that a
// document can be reviewed before a view is built from it.
//
// Outside text is not trusted: an element that lacks an attribute it needs,
// or that stands where it cannot take effect, is left out of the summary and
// listed under "skipped" with its line; text that does not parse gives an
// error result.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace maco {

// An attribute as written.
struct MapConfigAttribute {
  std::string name;
  std::string value;
};

// A filter that the document makes: a shared "filter", or a "filter" with
// "type" in a source or layer.
struct MapConfigFilterDef {
  std::string id;
  std::string type;
  bool shared = false;
  // Earlier filters that "ref" names, in its order (indices into
  // MapConfigSummary::filters, always smaller than this filter's own).
  std::vector<int> children;
  // "ref" ids that name no earlier filter.
  std::vector<std::string> unresolved_refs;
  int line = 0;
};

// A "filter" element of a source or layer.
struct MapConfigFilterUse {
  std::string id;
  std::string type;  // empty: refers to an earlier filter by id
  int filter = -1;   // the definition it makes or names; -1: none
  int line = 0;
};

// A "loader" element of a source.
struct MapConfigLoaderUse {
  std::string id;
  std::string type;       // empty: refers to an earlier loader by id
  bool resolved = false;  // with a type, or naming an earlier loader
  int line = 0;
};

// An "attrib" element of a source with what its "url" and "req" set.
struct MapConfigSourceAttrib {
  std::string type;
  std::vector<MapConfigAttribute> values;  // host, param, batch, groupId, businessId
  int line = 0;
};

struct MapConfigSourceSummary {
  std::string type;
  std::string levels;
  std::string index_info;
  std::vector<MapConfigFilterUse> filters;  // the last one is the source's filter
  std::vector<MapConfigLoaderUse> loaders;  // the last resolved one is the source's loader
  std::vector<MapConfigSourceAttrib> attribs;
  int line = 0;
};

struct MapConfigLayerSummary {
  std::string type;
  std::string id;
  std::string layer_info;
  bool prez = false;
  bool depth = false;
  std::string layout_type;
  std::string layout_id;  // empty: no layout
  std::string ref_id;     // empty: no reference layer
  bool ref_resolved = false;
  std::vector<MapConfigFilterUse> filters;
  std::vector<MapConfigAttribute> style;  // the name/value pairs the style produces
  int source = -1;                        // index into the scene's sources of the layer's source; -1: none
  int line = 0;
};

struct MapConfigSceneSummary {
  std::string type;
  std::string id;  // as written; empty when absent
  std::vector<int32_t> referenced_scenes;
  std::vector<MapConfigSourceSummary> sources;
  std::vector<MapConfigLayerSummary> layers;
  std::vector<std::string> components;
  int line = 0;
};

struct MapConfigViewSummary {
  bool declared = true;  // false: scenes that stand outside any "view"
  std::vector<MapConfigSceneSummary> scenes;
  int line = 0;
};

// A layout-tree "node".
struct MapConfigNodeSummary {
  int32_t id = 0;
  std::string type;  // empty: the layout a layer declared under the same id
  std::string order;
  std::string dispatch;
  std::string execute_group;
  std::string sort_type;
  std::string desc;
  int parent = -1;        // index into MapConfigSummary::nodes; -1: the root
  int duplicate_of = -1;  // a node with this id came before: its index
  std::string layout_of;  // without type: "<scene type>/<layer type> <layer id>", empty if none
  int line = 0;
};

// A top-level setting: "effect", a child of "environment" or "fog"
// ("environment/ambient", "fog/depth"), or a "light".
struct MapConfigSetting {
  std::string element;
  std::vector<MapConfigAttribute> attributes;
  int line = 0;
};

// An element or attribute left out, and why.
struct MapConfigSkip {
  int line = 0;
  std::string reason;
};

struct MapConfigSummary {
  std::string root;
  std::string light_config;  // "enable_light_config" of the last element that carries it
  std::vector<MapConfigSetting> settings;
  std::vector<MapConfigFilterDef> filters;
  std::vector<MapConfigViewSummary> views;
  std::vector<MapConfigNodeSummary> nodes;
  std::vector<MapConfigSkip> skipped;
};

struct MapConfigDump {
  bool ok = false;
  std::string error;  // why the text could not be read (ok false)
  MapConfigSummary summary;
  std::string text;        // the readable form
  bool truncated = false;  // the readable form reached its size cap
};

// Reads `length` bytes of `text` (need not be NUL-terminated; null with
// length 0 is an empty text).
MapConfigDump DumpMapConfig(const char* text, size_t length);
MapConfigDump DumpMapConfig(const std::string& text);

// The readable form of a summary, at most kMapConfigDumpMaxTextBytes long
// (then `truncated` is set and the text ends with a line saying so).
std::string FormatMapConfigSummary(const MapConfigSummary& summary, bool* truncated);

// Size cap of the readable form: nested filter children can repeat a lot.
inline constexpr size_t kMapConfigDumpMaxTextBytes = size_t{4} << 20;
// Levels of nested filter children shown under a filter.
inline constexpr int kMapConfigDumpMaxFilterNesting = 8;

}  // namespace maco
