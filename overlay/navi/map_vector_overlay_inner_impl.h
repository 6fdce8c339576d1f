// The companion object of the vector junction-view overlay: the package,
// the scene record and view configuration, the guide-line mesh, the
// display mode, the offscreen targets and the capture texture, and the
// per-frame drawing of the junction view.
//
// Locking: operations marked "locked" take the overlay's lock when the
// overlay was made with locking. Layout takes none (the overlay scene calls
// it with the lock held). The display mode is atomic; Layout reads it once
// per frame, so a frame is drawn in one mode whatever another thread sets
// meanwhile.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "junction/vector_cross_operator.h"
#include "map_base/core/node/render_commands.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/navi/vector_screenshot.h"

namespace vitrel {
class LayoutParameter;
class Texture;
}  // namespace vitrel
namespace maco {
class CaptureTarget;
class FboTarget;
}  // namespace maco

namespace veld {

class CMapCardComponent;
class IMapView;
class VectorOverlayOwner;
class QuadMeshBuilder;

// The label scale kept for a raw one: clamped to [0.001, 2.0], NaN 0.001.
float ClampVectorLabelScale(float scale);
// The render-resolution scale of a view in mode 0: the scale of the view's
// back buffer to its view units, as the view's camera keeps it (the scale
// the frame's viewports are drawn with); 1 for a view without one.
float VectorViewRenderScale(IMapView* view);
// Whether the attribute viewport lies on a screen of (width, height):
// 0 <= minX < maxX <= (int)width and 0 <= minY < maxY <= (int)height.
bool VectorViewportFits(const VectorCrossAttr& attr, float width, float height);
// The car quad's size for a texture of (textureW, textureH): the width is
// the guide-line width x 4.4, the height follows the texture and is held
// between 19.36 % and 24.38 % of the area height times max(pixelRatio, 1);
// the width then follows the height. False for an empty texture.
bool VectorCarSize(float guideLineWidth, int32_t textureW, int32_t textureH, float pixelRatio, int32_t areaHeight,
                   float& width, float& height);

// What one frame queued, for the tests and the benchmark.
struct VectorFrameCounts {
  int32_t sceneDraws = 0;
  int32_t backgroundDraws = 0;
  int32_t captureCopies = 0;
  int32_t captureBlits = 0;
  int32_t carDraws = 0;
  int32_t guideLineDraws = 0;
  int32_t exitLabelDraws = 0;
  int32_t sceneryDraws = 0;    // grass and sky quads
  int32_t exitBoardDraws = 0;  // exit label boards
  int32_t commands = 0;        // clear, viewport, target and read nodes
};

class MapVectorOverLayInnerImpl {
 public:
  MapVectorOverLayInnerImpl(VectorOverlayOwner* owner, bool lockEnabled);
  ~MapVectorOverLayInnerImpl();
  MapVectorOverLayInnerImpl(const MapVectorOverLayInnerImpl&) = delete;
  MapVectorOverLayInnerImpl& operator=(const MapVectorOverLayInnerImpl&) = delete;

  int32_t setVectorData(const VectorCrossAttr& attr, const uint8_t* data, int32_t length,
                        VectorCrossModelInfo* out);                   // locked
  void setVectorCar(const Coord3D<double>& position, int32_t angle);  // locked
  void setArrowResId(bool flag, int32_t id);                          // locked
  void setAlternativeArrowResId(int32_t id);                          // locked
  void setCarResId(int32_t id);                                       // locked
  void setBackgroundResId(int32_t id);                                // locked
  // Any thread; no lock.
  void setDisplayMode(int32_t mode) { m_displayMode.store(mode); }
  int32_t getDisplayMode() const { return m_displayMode.load(); }
  int32_t captureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, VectorScreenshotListener listener,
                            void* context);  // locked
  void posEvent(int32_t value);
  void setViewRect(const VectorCrossAreaRect& rect);  // locked
  void notifyDrawFinish();                            // locked
  // The part of the shown junction view the screen rectangle (left, top,
  // right, bottom) hits: 0 nothing (hidden, no data, or no scene), else
  // the scene's part. In mode 0 the rectangle is in screen pixels, in the
  // offscreen modes in pixels of the image read back.
  int32_t hitTest(const uint32_t rect[4]);  // locked
  void clearAll();                          // locked
  void detach();                            // locked

  void Layout(vitrel::LayoutParameter* layout);

  // The creation flag of the overlay: whether the operations above lock.
  bool lockEnabled() const { return m_lockEnabled; }

  // --- state, for the tests (locked)
  bool hasData() const;
  bool isCaptured() const;
  uint32_t getId() const;
  VectorCrossOverlayData getSceneData() const;
  CrossViewParams getViewParams() const;
  int32_t getGuideVertexCount() const;
  int32_t getGuideIndexCount() const;
  bool drawnLastFrame() const;
  VectorFrameCounts lastFrameCounts() const;
  int32_t getExitCardCount() const;
  // The width and height of the offscreen area of the current package (0
  // without one).
  void getAreaSize(int32_t& width, int32_t& height) const;

 private:
  IMapView* view() const;
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> service() const;
  void clearInner();
  void setViewState(bool shown);
  bool engineBool(int32_t id) const;
  float engineFloat(int32_t id, float fallback) const;
  void track(const char* key, const char* text, int64_t value, bool withText) const;
  void buildGuideMesh();
  void applyPendingRect();
  bool calViewport(int32_t mode, maco::ViewportRect& viewport);
  maco::RenderTargetBase* bindFBO(vitrel::LayoutParameter* layout, int32_t mode);
  void drawNormalOverlay(vitrel::LayoutParameter* layout, const maco::ViewportRect& viewport, float scale);
  void drawCapturedOverlay(vitrel::LayoutParameter* layout, const maco::ViewportRect& viewport, float scale);
  bool drawBackground(vitrel::LayoutParameter* layout, const maco::ViewportRect& viewport);
  bool drawScenery(vitrel::LayoutParameter* layout, bool grass);
  bool drawGuideLine(vitrel::LayoutParameter* layout);
  void drawExitLabels(vitrel::LayoutParameter* layout);
  // The finished texture of an exit's card at the exit; false while it has
  // none.
  bool drawExitLabel(vitrel::LayoutParameter* layout, CMapCardComponent& card, const VectorCrossPoint& exit, bool last);
  // The named image of the junction resources, or null (logged once per
  // name).
  vitrel::SmartPtr<vitrel::Texture> resourceTexture(const std::string& name);
  bool drawCar(vitrel::LayoutParameter* layout);
  vitrel::SmartPtr<vitrel::Texture> businessTexture(int32_t id, int32_t* width, int32_t* height,
                                                    bool* premultiplied) const;
  void pushClear(vitrel::LayoutParameter* layout, int32_t mask);
  void commitPendingReads(vitrel::LayoutParameter* layout, maco::RenderTargetBase* target);
  void failPendingReads();

  VectorOverlayOwner* m_owner;
  bool m_lockEnabled;
  bool m_hasData = false;
  // Guide-line mesh: x, y, z, w, u, v per vertex.
  int32_t m_guideVertexCount = 0;
  int32_t m_guideIndexCount = -1;
  std::vector<float> m_guideVertices;
  std::vector<uint16_t> m_guideIndexes;
  std::unique_ptr<VectorCrossOverlayData> m_scene;
  std::unique_ptr<CrossViewParams> m_params;
  bool m_captured = false;
  std::atomic<int32_t> m_displayMode{0};
  vitrel::SmartPtr<maco::FboTarget> m_targets[2];
  vitrel::SmartPtr<maco::CaptureTarget> m_capture;
  std::map<int32_t, vitrel::SmartPtr<CMapCardComponent>> m_exitCards;
  bool m_drawStartReported = false;
  bool m_rectDirty = false;
  VectorCrossAreaRect m_rect;
  uint32_t m_id = 0;
  bool m_drawnThisFrame = false;
  bool m_drawnLastFrame = false;
  bool m_finishPending = false;
  bool m_viewportChanged = false;
  // Screenshot requests waiting for the next frame's read-back.
  struct PendingRead {
    int32_t mode = 0;
    int32_t x = 0;
    int32_t y = 0;
    std::unique_ptr<VectorCaptureRecord> record;
  };
  std::vector<PendingRead> m_pendingReads;
  // Screen quads of the background and the car, and the guide line's.
  std::unique_ptr<QuadMeshBuilder> m_backgroundQuads;
  std::unique_ptr<QuadMeshBuilder> m_carQuads;
  std::unique_ptr<QuadMeshBuilder> m_guideQuads;
  // The grass and sky quads, and the exit label boards.
  std::unique_ptr<QuadMeshBuilder> m_sceneryQuads;
  std::unique_ptr<QuadMeshBuilder> m_boardQuads;
  // Names of junction images the view does not hold (logged once).
  std::set<std::string> m_missingImages;
  // The textures the quads of this frame draw.
  vitrel::SmartPtr<vitrel::Texture> m_frameBackground;
  vitrel::SmartPtr<vitrel::Texture> m_frameCar;
  vitrel::SmartPtr<vitrel::Texture> m_frameGuide;
  vitrel::SmartPtr<vitrel::Texture> m_frameScenery;
  vitrel::SmartPtr<vitrel::Texture> m_frameBoard;
  VectorFrameCounts m_counts;
  VectorFrameCounts m_lastCounts;
};

}  // namespace veld
