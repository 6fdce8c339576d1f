// What the standard plugin makes through the libraries above it: the load
// task of its tiles, the tile parser of the full standard expansion and the
// layout nodes "polygon", "otherline" and "otherline_boundary". The library that builds them
// installs its factories once at start-up; until then the source makes no load task
// (its tiles are never read), falls back to the polygon-only parser and the
// plugin makes no layout node.
#pragma once

#include <stdint.h>

#include <functional>

#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"

namespace vitrel {
class Framework;
class LayoutNode;
}  // namespace vitrel

namespace zrc {
class AsyncTask;
}

class StandardGridResource;

namespace maco {

class MapCoreLayerBase;
struct MapStyleParameter;

// A new parser of standard tiles, or null.
using StandardParserFactory = std::function<vitrel::SmartPtr<vitrel::Parser>()>;
// A new load task of standard tiles of `data_type` with the source's task
// type (the creation reference for the caller), or null.
using StandardLoadTaskFactory =
    std::function<zrc::AsyncTask*(vitrel::Framework* framework, int32_t data_type, int32_t task_type)>;
// A new layout node for a type name of the standard layers (one reference
// for the caller), or null.
using StandardLayoutNodeFactory =
    std::function<vitrel::LayoutNode*(const char* type, const char* id, MapCoreLayerBase* layer)>;

// The style update of a standard grid's resource: every sub-resource's
// layout rule takes the style of the parameter's level.
using StandardStyleApplier = void (*)(StandardGridResource* resource, MapStyleParameter& style);

// Installs (or, with an empty function, removes) the factories. Any thread.
void SetStandardParserFactory(StandardParserFactory factory);
void SetStandardLayoutNodeFactory(StandardLayoutNodeFactory factory);
void SetStandardStyleApplier(StandardStyleApplier applier);
void SetStandardLoadTaskFactory(StandardLoadTaskFactory factory);

// The installed parser's new instance; without a factory none (the first
// such call logs one line).
vitrel::SmartPtr<vitrel::Parser> MakeStandardParser();
// The installed factory's task (the creation reference for the caller), or
// null without one.
zrc::AsyncTask* MakeStandardLoadTask(vitrel::Framework* framework, int32_t data_type, int32_t task_type);
// The installed applier over `resource`; nothing without one.
void ApplyStandardStyleHook(StandardGridResource* resource, MapStyleParameter& style);
// The installed factory's node, or null without one.
vitrel::LayoutNode* MakeStandardLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer);

}  // namespace maco
