// Icon quads: an overlay icon drawn as one textured quad of four vertices.
// The caller fills an IconDrawParam (position, anchor, size, texture,
// colour, flags, order key); the quad's corners are placed by the anchor
// table, turned by the billboard type and queued as one textured-quad
// renderer into the layout pass. The same corner computation gives the
// icon's corners for hit tests.
#pragma once

#include <stdint.h>

#include "map_modules/business/overlay_texture_types.h"
#include "render/base/ref_counted.h"
#include "render/handoff/command_system.h"

namespace vitrel {
class LayoutParameter;
class Texture;
}  // namespace vitrel

namespace veld {

class IMapView;
class IMapPosture;
class IconQuadCache;
class IconQuadRenderer;
class IconQuadRendererPool;

// What icon drawing needs of the camera. Angles in degrees; the
// view-projection matrix (column-major) maps positions relative to the
// camera position.
class IIconPosture {
 public:
  virtual ~IIconPosture() {}
  virtual float getMapAngle() const = 0;
  virtual float getCameraPitch() const = 0;
  virtual void getCameraPosition(double& x, double& y, double& z) const = 0;
  // Screen pixels (y down) of a world point; false when it cannot be
  // projected.
  virtual bool worldToScreen(double x, double y, double z, float& sx, float& sy) const = 0;
  // World units of `pixels` at the current zoom, and at the depth of the
  // screen row `screenY`.
  virtual float pixelsToWorld(float pixels) const = 0;
  virtual float pixelsToWorldAt(float pixels, float screenY) const = 0;
  virtual void getViewProjectionMatrix(float out[16]) const = 0;
  virtual void getScreenSize(float& width, float& height) const = 0;

  // The globe camera, for icons placed on the globe: its eye point in
  // earth-centred metres, the view-projection (column-major) of points
  // taken relative to the eye point, and the size factor of world-placed
  // globe icons (what pixelsToWorldAt is multiplied by to give metres on
  // the globe; 0 where it is not known: world-placed globe icons are not
  // drawn); metresPerPixel is the ground size of a pixel at the camera's
  // target (0 where not known). False without a globe camera: globe icons
  // are not drawn.
  struct GlobeCamera {
    double eye[3] = {0.0, 0.0, 0.0};
    float viewProjection[16] = {};
    float sizeFactor = 1.0f;
    double metresPerPixel = 0.0;
  };
  virtual bool getGlobeCamera(GlobeCamera& out) const {
    (void)out;
    return false;
  }
};

// The posture of a map view as icon drawing sees it.
class MapViewIconPosture : public IIconPosture {
 public:
  explicit MapViewIconPosture(IMapPosture* posture) : m_posture(posture) {}
  float getMapAngle() const override;
  float getCameraPitch() const override;
  void getCameraPosition(double& x, double& y, double& z) const override;
  bool worldToScreen(double x, double y, double z, float& sx, float& sy) const override;
  float pixelsToWorld(float pixels) const override;
  float pixelsToWorldAt(float pixels, float screenY) const override;
  void getViewProjectionMatrix(float out[16]) const override;
  void getScreenSize(float& width, float& height) const override;
  // The posture's camera as the globe camera: its eye point, the
  // view-projection of eye-relative points and the size factor that makes
  // the posture's world units of a pixel the ground metres of a pixel at
  // the camera's target (with those metres; both 0 when the posture gives
  // no usable size of a pixel). Meaningful while the posture runs its
  // globe camera (the view's globe state); false without a camera.
  bool getGlobeCamera(GlobeCamera& out) const override;

 private:
  IMapPosture* m_posture;
};

// Flags of IconDrawParam.
inline constexpr int32_t kIconFlagSizeAtZoom = 1 << 0;
inline constexpr int32_t kIconFlagDepthWrite = 1 << 1;
inline constexpr int32_t kIconFlagStencilMark = 1 << 2;

// Billboard types.
enum IconBillboardType : int32_t {
  kIconBillboardFacing = 0,
  kIconBillboardFlat = 1,
  kIconBillboardTilted = 2,
  kIconBillboardFlatTurned = 3,
  kIconBillboardTurnedTilted = 4,
  kIconBillboardSwung = 5,
};

struct IconDrawParam {
  int32_t kind = 1;  // non-zero: positions relative to the camera
  double position[3] = {0, 0, 0};
  double origin[3] = {0, 0, 0};
  double extent[2] = {0, 0};
  float rotateAngle = 0.0f;
  float rotateAngle2 = 0.0f;
  float tiltAngle = 0.0f;
  float tiltAngle2 = 0.0f;
  int32_t billboardType = kIconBillboardFacing;
  int32_t anchorType = kMapOverlayIconAnchorCenter;
  float anchorRatio[2] = {0.0f, 0.0f};
  IOverlayTexture* texture = nullptr;  // borrowed
  float size[2] = {0.0f, 0.0f};        // pixels
  int32_t color = -1;                  // ARGB; -1 white
  float alpha = 1.0f;
  float renderScale = 1.0f;
  int32_t flags = kIconFlagSizeAtZoom;
  float uvRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // left u, top v, right u, bottom v
  float uvScale = 1.0f;
  float explicitSize[2] = {0.0f, 0.0f};
  bool preMulAlpha = true;
  vitrel::Texture* altTexture = nullptr;  // used without `texture`
  vitrel::CommandToken renderKey;
  bool onGlobe = false;
  // Where the caller keeps this icon's quad between frames (borrowed; null:
  // built every time). Only DrawIcon of a world position reads it.
  IconQuadCache* cache = nullptr;
};

void InitIconDrawParam(IconDrawParam* param);
// The texture an icon draws with, and its anchor type and ratio.
void SetIconTexture(IconDrawParam* param, IOverlayTexture* texture);

// The quad an icon was last drawn as, kept by whoever draws the same icon
// frame after frame (a point item's layer): DrawIcon queues the renderer of
// the last draw again when the icon, its texture and the camera are what
// they were, and builds the quad only when one of them changed. A cached
// renderer is never written while it stays unchanged (the render side may
// be drawing it); a changed icon takes its renderer back from the pool when
// nobody else holds it, else another one. Only renderers of the layout's
// renderer pool are kept. Logic thread only, like the layout.
class IconQuadCache {
 public:
  IconQuadCache();
  ~IconQuadCache();
  IconQuadCache(const IconQuadCache&) = delete;
  IconQuadCache& operator=(const IconQuadCache&) = delete;

  // What a quad is built from: the param with its sizes in world units,
  // the render texture and the camera.
  struct Inputs {
    // The pool's camera serial of the camera values below (0: none).
    uint64_t cameraSerial = 0;
    vitrel::Texture* texture = nullptr;
    IconDrawParam param;
    double camera[3] = {0.0, 0.0, 0.0};
    float mapAngle = 0.0f;
    float pitch = 0.0f;
    float viewProjection[16] = {};
  };

  // The renderer cached for `inputs` in `pool`, or null (nothing cached,
  // another pool, or the inputs changed).
  IconQuadRenderer* find(const IconQuadRendererPool* pool, const Inputs& inputs) const;
  // Lets go of the cached renderer; the pool's renderer to ask for again
  // (null when there was none of `pool`).
  IconQuadRenderer* release(const IconQuadRendererPool* pool);
  // Keeps `renderer`, built from `inputs`, with the anchor ratios the build
  // settled on; a renderer of no pool is not kept.
  void store(IconQuadRenderer* renderer, const Inputs& inputs, const float anchorRatio[2]);
  void clear();
  bool empty() const { return !m_renderer; }
  const float* anchorRatio() const { return m_anchorRatio; }

 private:
  vitrel::SmartPtr<IconQuadRenderer> m_renderer;
  // The serial of the renderer's pool (the renderer itself is not read to
  // find it: a frame of unchanged icons touches only what it queues).
  uint64_t m_poolSerial = 0;
  Inputs m_inputs;
  float m_anchorRatio[2] = {0.0f, 0.0f};
};

// The four corners (x, y, z each, world units relative to the camera when
// `kind` is set) in the order top-left, top-right, bottom-right,
// bottom-left, and their texture coordinates (u, v each; filled from
// `uvRect` first). Sizes and extents are taken in world units as they are.
// Anchor 9 clamps the ratios and stores them back. False for a globe
// position (placed by DrawIcon's globe branch) or a missing posture.
bool CalcIconCorners(const IIconPosture* posture, IconDrawParam* param, double corners[12], float uv[8]);

// The four screen corners (x, y each, pixels, y down; top-left, top-right,
// bottom-right, bottom-left) of a globe icon (`onGlobe` set) where DrawIcon
// places it, for taps on a globe view. Anchor 9 stores its clamped ratios
// back. False where DrawIcon would draw nothing of the icon (no globe
// camera, the far side of the globe, a corner that does not project).
bool CalcGlobeIconScreenCorners(const IIconPosture* posture, IconDrawParam* param, double corners[8]);

// The billboard matrix (column-major 4x4, doubles) of a param whose
// positions are already taken relative as the corners are: p' = M p for a
// corner point p.
void CalcBillboardMatrix(const IconDrawParam& param, float mapAngle, float pitch, const double relPosition[3],
                         const double relOrigin[3], double m[16]);

// Draws one icon: converts its sizes to world units, builds the quad and
// queues a textured-quad renderer into `layout`. A globe position
// (longitude, latitude in degrees and height in metres) is placed on the
// earth sphere of the posture's globe camera: billboard type 0 as a screen
// quad of its pixel size around the projected point, the other types in
// the local surface frame of the point, sized at its depth. False when
// nothing was queued (no posture, layout, render system or render texture,
// a position that does not project or lies on the far side of the globe,
// no globe camera for a globe position, or a canvas: see
// DrawIconOnCanvas).
bool DrawIcon(const IIconPosture* posture, vitrel::LayoutParameter* layout, IconDrawParam* param,
              void* canvas = nullptr);
// DrawIcon with the posture of `view`.
bool DrawIcon(IMapView* view, vitrel::LayoutParameter* layout, IconDrawParam* param, void* canvas = nullptr);

// The icon as commands of a 2D canvas (`canvas` is a
// canvas_2d::ICanvasContext): sized as DrawIcon sizes it (a pixel's world
// units taken at the icon's height above the camera, or at the map plane
// for 3D points, times `scale`), its corners projected to canvas pixels and
// drawn as one textured quad in the icon's colour. False when nothing was
// recorded: a globe icon, no texture, a corner behind the camera, or a
// canvas that cannot draw engine textures.
bool DrawIconOnCanvas(const IIconPosture* posture, IconDrawParam* param, bool fromIcon3D, void* canvas, float scale);

// The icon of 3D points: always placed in the world, sizes and extents
// scaled by the world units a pixel at the icon's depth times `scale`;
// positions and texture coordinates in two streams; white (or `alpha` in
// every channel for premultiplied textures), `color` ignored. With a
// canvas it hands over to DrawIconOnCanvas.
bool DrawIcon3D(const IIconPosture* posture, vitrel::LayoutParameter* layout, IconDrawParam* param, void* canvas,
                float scale);

// A caller-built mesh of `quads` quads (two triangles each) with the
// param's texture and states and the colour of DrawIcon3D: positions
// (three floats a vertex, relative to the origin point), texture
// coordinates (two floats a vertex) and 6 x `quads` 16-bit indexes. False
// for an index beyond the vertices that both arrays hold.
bool DrawTexturedMesh(const IIconPosture* posture, vitrel::LayoutParameter* layout, IconDrawParam* param, int32_t quads,
                      const float* positions, uint32_t positionBytes, const float* texcoords, uint32_t texcoordBytes,
                      const uint16_t* indexes, double originX, double originY);

// A background image stretched over a box of boxWidth x boxHeight pixels
// that fills the render target: when the box is at least the image's size
// (imageWidth x imageHeight times `scale`) both ways, the image's four
// quadrants keep their size at the box corners and its centre lines
// stretch (nine quads); otherwise the whole image stretches over the box.
// White; premultiplied blending when `preMulAlpha` is set.
bool DrawStretchedImage(vitrel::LayoutParameter* layout, const vitrel::CommandToken& renderKey, float boxWidth,
                        float boxHeight, float imageWidth, float imageHeight, float scale, vitrel::Texture* texture,
                        bool preMulAlpha);

// The plane overlay's quad of a background and a foreground texture over
// the whole viewport: the foreground over the background by the
// foreground's alpha, opaque (the two-texture technique), identity
// matrices. False without both textures or a render system.
bool DrawPlaneImage(vitrel::LayoutParameter* layout, const vitrel::CommandToken& renderKey, vitrel::Texture* background,
                    vitrel::Texture* foreground);

// The radar-wave item's icon: an icon followed by a second texture and
// eight shader values: the 2 x 2 map of the second texture's coordinate
// (row-major) and the sector (heading, opening and soft edge in degrees,
// one unused value).
struct DualTextureIconParam {
  IconDrawParam icon;
  vitrel::Texture* secondTexture = nullptr;  // borrowed
  float shaderValues[8] = {1, 0, 0, 1, 0, 360, 0, 0};
};
// The icon quad of DrawIcon with the sector-mask technique: the icon's
// texture inside the sector, the second texture as its highlight; colour
// and alpha as DrawIcon's, the posture's view-projection. False without
// both textures, for a globe position or a position that does not project.
bool DrawDualTextureIcon(const IIconPosture* posture, vitrel::LayoutParameter* layout, DualTextureIconParam* param);

}  // namespace veld
