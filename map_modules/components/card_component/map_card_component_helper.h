// What every owner of map cards does before it lays them out: the frame's
// view states and engine parameters copied into the card's render context
// and the services a card cannot reach itself (the perspective scale by
// screen height). Also the reading of an icon URI ("...?iconName=poi&v=1&
// scale=2", or "&x=&y=&w=&h=" for a region of the icon's texture) into the
// icon cell the card draws.
//
// Logic thread only (the owner's).
#pragma once

#include <stdint.h>

#include <string>

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

struct MapMarkerRenderCtx;

// Float engine parameter of the alpha of highlighted cards.
inline constexpr int32_t kCardHighlightAlphaParameter = 47;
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
  // globe state, the highlight alpha (1 when the engine gives none) and the
  // perspective scale (over the owner's scale record in
  // `ctx.perspectiveScaleArg`, a fresh one each call without it), the
  // camera's world length of a screen pixel (`ctx.cameraScale`) and the
  // projection of world-anchored cards onto the view's camera
  // (LabelScreenProjector; none without a camera).
  static void build(vitrel::Framework* framework, MapMarkerRenderCtx& ctx);
};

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
