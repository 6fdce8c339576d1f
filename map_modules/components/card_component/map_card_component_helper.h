// What every owner of map cards does before it lays them out: the frame's
// view states, camera values and engine parameters copied into the card's
// render context, and the services a card cannot reach itself (projection,
// the view's objects by id, the state setter, the perspective scale by
// screen height, the players of label card transitions, the frame's update
// list). Also the reading of an icon URI ("...?iconName=poi&v=1&scale=2",
// or "&x=&y=&w=&h=" for a region of the icon's texture) into the icon cell
// the card draws, and the view's card services (its event bus and frame
// update list), which the view attaches when it starts.
//
// Logic thread only (the owner's); the update list publishes at the
// frame's commit, on the same thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/components/card_views.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class MapCardParamBuffers;
struct MapMarkerRenderCtx;

// Float engine parameter of the alpha of highlighted cards.
inline constexpr int32_t kCardHighlightAlphaParameter = 47;
// The view states the helper copies by number whose meaning belongs to
// their owners (the others have names in render/base/state_ids.h): boolean
// 133, boolean 334 (which the card pass sets), float parameters 101 and
// 102; boolean 314 is copied only above this integer zoom level.
inline constexpr int32_t kCardBoolState133 = 133;
inline constexpr int32_t kCardBoolState334 = 334;
inline constexpr int32_t kCardFloatParameter101 = 101;
inline constexpr int32_t kCardFloatParameter102 = 102;
inline constexpr int32_t kCardState314MinZoom = 15;
// Texture kinds of icons: by name from the style's icon atlases, and by
// numeric id from the 200-pixel icon set (names holding kCardLargeIconSet).
inline constexpr int32_t kCardIconTextureKindAtlas = 19;
inline constexpr int32_t kCardIconTextureKindLarge = 70;
inline constexpr char kCardLargeIconSet[] = "icons_200_25";
// The suffix the icon name takes for its texture.
inline constexpr char kCardIconNameSuffix[] = "_25";
// Texture resources of this state or lower are not loaded yet.
inline constexpr int32_t kCardIconTextureLoading = 8;

class CMapCardComponentHelper {
 public:
  // Fills the frame's part of `ctx` that does not depend on the owner: the
  // states 55, 315, 133, 258 and 314 (only while the integer zoom is above
  // kCardState314MinZoom), the camera's elevation, rotation and pitch, the
  // float parameters 10, 101 and 102, the highlight alpha (1 when the
  // engine gives none), the map's animation flag (kCardMapFlagAnimated
  // when the view keeps none), the perspective scale (over the owner's
  // scale record in `ctx.perspectiveScaleArg`, a fresh one each call
  // without it), the camera's world length of a screen pixel
  // (`ctx.cameraScale`), the far depth of its viewport
  // (`ctx.mapScaleFactor`), the projection of world-anchored cards onto the
  // view's camera (LabelScreenProjector; none without a camera), the
  // view's object resolver, the setter of state 334, the maker of label
  // card transition players and the view's frame update list (none until
  // the view attached it: the cards publish their own parameters then).
  static void build(vitrel::Framework* framework, MapMarkerRenderCtx& ctx);
};

// The parameter buffers a view's cards write in one frame, published at
// the frame's commit: one list per view, in the view's service table.
class CardFrameUpdates;
inline constexpr vitrel::ServiceKey<CardFrameUpdates> kCardFrameUpdatesService{vitrel::ServiceSlot::kCardFrameUpdates};

class CardFrameUpdates : public vitrel::RegistryObject {
 public:
  // The list of `framework`'s view, made (and listening to the frame's
  // commit) on first use; null without a framework.
  static vitrel::SmartPtr<CardFrameUpdates> Attach(vitrel::Framework* framework);
  // The list once attached, else null.
  static vitrel::SmartPtr<CardFrameUpdates> Of(vitrel::Framework* framework);

  explicit CardFrameUpdates(vitrel::Framework* framework);
  ~CardFrameUpdates() override;
  CardFrameUpdates(const CardFrameUpdates&) = delete;
  CardFrameUpdates& operator=(const CardFrameUpdates&) = delete;

  std::vector<vitrel::SmartPtr<MapCardParamBuffers>>* list() { return &buffers_; }
  // Publishes every buffer of the frame and empties the list.
  void publish();

 private:
  static void OnCommit(void* target, void* argument);

  vitrel::Framework* framework_;
  bool listening_ = false;
  std::vector<vitrel::SmartPtr<MapCardParamBuffers>> buffers_;
};

// What a view does for its cards when it starts: its card event bus goes
// through the view's thread and queue (`host`), and its frame update list
// is made. False without a framework.
bool AttachCardViewServices(vitrel::Framework* framework, CardEventBusHost host);

// The view's object of `id` in the object registry `arg`
// (MapMarkerRenderCtx::resolveObject); null without the registry or the
// object.
vitrel::RegistryObject* ResolveCardObject(void* arg, int32_t id);

// An icon URI's query: the icon name, the version v (1 without one: the
// icon's own cell), the scale (0 without one), the region x, y, w, h (v
// other than 1) and the URI's last path segment (the cell or icon number).
struct CardIconQuery {
  std::string iconName;
  int32_t version = 1;
  int32_t scale = 0;
  int32_t region[4] = {0, 0, 0, 0};
  std::string fileName;
};

// False for a URI without "iconName".
bool ParseCardIconUri(const std::string& uri, CardIconQuery& out);

// The texture name of an icon (its name and kCardIconNameSuffix) and the
// kind its texture is requested by.
std::string CardIconTextureName(const std::string& iconName);
int32_t CardIconTextureKind(const std::string& textureName);

// The uv rectangle (uMin, uMax, vMin, vMax) and size of the icon in its
// atlas of width × height: its cell (cellWidth × cellHeight; on a grid the
// cell numbered by the file name from 1, row by row) for version 1, else
// the query's region. False for an empty atlas.
bool CardIconCell(const CardIconQuery& query, int32_t atlasWidth, int32_t atlasHeight, int32_t cellWidth,
                  int32_t cellHeight, bool grid, float uv[4], int32_t size[2]);

// Whether an icon's texture can be drawn: it has its image and its
// resource is past loading.
bool CardIconTextureReady(bool hasImage, int32_t resourceState);

}  // namespace veld
