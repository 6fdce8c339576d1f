// The line styles of the map style a view shows: a style line's 64-bit
// key names a style file record of the current style (its style id in the
// high half, its sub-id in the low half); the record's item for a level
// gives the line's width and fill colour, and its stroke a border (fill
// width plus the stroke on both sides, in the stroke colour). Widths are
// screen pixels. Logic thread only (the current style is read as the
// view's other layout-pass readers read it).
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/components/map_data_items.h"
#include "render/base/ref_counted.h"
#include "scene/line_component/line_style_mapping.h"

namespace maco {
class StyleItem;
class StyleManager;
}  // namespace maco

namespace vitrel {
class Framework;
class TextureResource;
}  // namespace vitrel

namespace veld {

// The style file kind of line records.
inline constexpr int32_t kLineStyleFileKind = 1;
// The geometry kind a line of the map style is drawn as (a plain line; a
// stroke adds its border pass).
inline constexpr int32_t kLineViewStyleGeometryKind = 2;
// A border is the stroke width wide on both sides of the fill.
inline constexpr float kLineViewStyleStrokeSides = 2.0f;

// The line style a level item of a line record gives; false for null or
// an item that is not a level item with a width.
bool LineStyleOfLevelItem(const maco::StyleItem* item, LineStyle* out);
// The line style of `key` at `level` in `style`; false when the style has
// no line record for the key or the record no item for the level.
bool LineStyleOfMapStyle(maco::StyleManager* style, uint64_t key, int32_t level, LineStyle* out);
// The same in the style the framework's view shows; false without one.
bool FindViewLineStyle(const vitrel::Framework* framework, uint64_t key, int32_t level, LineStyle* out);

// The line records of the component style source the framework keeps
// under `sourceKey` as a line style source: a key's loaded line record,
// its item for the level in the mode of the state. Nothing is found while
// the record is not loaded.
LineStyleSource ComponentLineStyles(vitrel::Framework* framework, uint64_t sourceKey);
// The first look of a line whose data names a style source: the last item
// listed for the data's style state in its loaded line record; false
// without framework, data, source, loaded record, items, or when the last
// item is not a line record.
bool InitialComponentLineStyle(vitrel::Framework* framework, const LineData* data, LineStyle* out);

// The name a line texture id is asked for at the view's resource service
// (the id in decimal; the style texture of that name).
std::string LineTextureName(int32_t texture_id);
// The texture resource of a line style's texture id from the framework's
// resource service (the view's texture binder); null for an id below 1,
// without framework or service, or when the service has no such texture.
// The resource may not hold its GPU texture yet (it is decoded and created
// later): its owner asks again once it does.
vitrel::SmartPtr<vitrel::TextureResource> FindLineTexture(vitrel::Framework* framework, int32_t texture_id);
// Fills `style`'s texture from `resource` when the style names a texture
// and the resource is loaded or created (its state, read before its
// texture) with a texture; answers whether the style still waits for its
// texture (a texture id without such a resource).
bool TakeLineTexture(const vitrel::SmartPtr<vitrel::TextureResource>& resource, LineStyle* style);
// Both for a style a source gave: when it names a texture it does not hold,
// fills it from the framework's resource service once that is created;
// answers the resource the style still waits for (null when it waits for
// none: no texture named, the texture given, or no such resource).
vitrel::SmartPtr<vitrel::TextureResource> ResolveLineTexture(vitrel::Framework* framework, LineStyle* style);

}  // namespace veld
