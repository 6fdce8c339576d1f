// The map-state object of a map view: the camera questions and conversions
// the per-map engine object and the map-state natives ask about one view,
// answered through the view's posture (the posture facet, or any posture
// interface such as a detached copy of it).
//
// Without a posture every operation answers its default and changes
// nothing. Runs on the caller's thread; the posture does its own locking.
#pragma once

#include <stdint.h>

#include <memory>

struct OrvoQuad2D;

namespace veld {
class IMapPosture;
class CMapPostureOperator;
}  // namespace veld

namespace orvo_app {

// A point of two doubles: world (level-20) or screen coordinates.
struct MapStatePoint {
  double x = 0.0;
  double y = 0.0;
};

// Longitude and latitude in degrees.
struct MapStateLonLat {
  double longitude = 0.0;
  double latitude = 0.0;
};

// Field of view (radians) answered without a posture: 60 degrees.
inline constexpr float kMapStateDefaultFieldOfView = 1.047198f;
// Zoom answered by calculateMapZoomer without a posture.
inline constexpr float kMapStateDefaultZoomer = 3.0f;

class MapStateAccessor {
 public:
  // Over the view's posture facet (not owned).
  explicit MapStateAccessor(veld::CMapPostureOperator* facet);
  // Over a posture interface (not owned).
  explicit MapStateAccessor(veld::IMapPosture* posture);
  // Over a posture whose reference the caller hands over; the accessor
  // drops it in releasePosture or its destructor.
  static std::unique_ptr<MapStateAccessor> AdoptPosture(veld::IMapPosture* posture);
  // Forgets the posture (drops an adopted reference).
  virtual ~MapStateAccessor();
  // Forgets the posture now (drops an adopted reference); every operation
  // answers its default afterwards. For the posture's owner when the view
  // goes away or a detached state is given back.
  void releasePosture();
  MapStateAccessor(const MapStateAccessor&) = delete;
  MapStateAccessor& operator=(const MapStateAccessor&) = delete;

  virtual veld::IMapPosture* posture() const { return m_posture; }
  // Made by AdoptPosture (a detached camera the holder of the accessor
  // owns), as opposed to an accessor over a view's own posture.
  bool ownsPosture() const { return m_ownsPosture; }
  // Screen point to world; the input pair without a posture.
  virtual MapStatePoint screenToWorld(float x, float y) const;
  virtual void setMapCenter(double x, double y);
  // False without a posture.
  virtual bool setMapCenterByLonLat(const MapStateLonLat& position);
  // The visible world rectangle below the sky: smallest x and y, width and
  // height. Nothing written without a posture.
  virtual void visibleBounds(double& x, double& y, double& width, double& height) const;
  // The sky height in pixels; 0 for a negative value or without a posture.
  virtual float getSkyHeight() const;
  // The zoom at which world point (c, d) shows at the top of the screen
  // while the map is centred on world point (a, b).
  virtual float calculateMapZoomer(int32_t a, int32_t b, int32_t c, int32_t d);
  virtual MapStatePoint getMapCenter() const;
  // World point to screen; (0, 0) without a posture.
  virtual MapStatePoint p20ToScreenPoint(double x, double y, double z) const;
  virtual float getMapZoomer() const;
  virtual void setMapZoomer(float zoom);
  virtual float getMaxZoomer() const;
  virtual float getMinZoomer() const;
  virtual void setMapAngle(float angle);
  virtual float getCameraDegree() const;
  virtual float getMapAngle() const;
  virtual void setCameraDegree(float degree);
  virtual void recalculate();
  // World units covered by `pixels` screen pixels.
  virtual float getGLUnitWithWin(int32_t pixels) const;
  // The screen size of the posture in pixels.
  virtual void getScreenSize(float& width, float& height) const;
  // The projection centre in pixels.
  virtual void getProjectionCenter(float& x, float& y) const;
  virtual void setProjectionCenter(float x, float y);
  // The view matrix / the projection matrix (16 floats, column-major),
  // copied into this accessor's own cache; the cache is returned. Without a
  // posture the cache keeps what it held (identity at first).
  virtual const float* cacheMatrixA();
  virtual const float* cacheMatrixB();
  // The zoom at which the world rectangle {left, top, right, bottom} fills a
  // view of width x height pixels; 0 without a posture.
  virtual float fitZoom(int32_t width, int32_t height, const double rect[4]);
  // Zoom and centre that fit the world rectangle {left, top, right,
  // bottom} into the view minus its paddings; false when the view size is
  // not positive or there is no posture.
  virtual bool fitBounds(int32_t width, int32_t height, int32_t left, int32_t right, int32_t top, int32_t bottom,
                         const double rect[4], float* zoom, double* centerX, double* centerY);
  // The vertical field of view in radians, from the projection matrix.
  virtual float fieldOfView();
  // Operations of the host's map-state natives.
  // visibleBounds over a screen of screenWidth x screenHeight pixels (the
  // posture's own screen size when either is not positive).
  virtual void getPixel20Bound(double& x, double& y, double& width, double& height, double screenWidth,
                               double screenHeight) const;
  // calculateMapZoomer with the point shown on screen row `screenY`.
  virtual float calculateMapZoomerAtRow(int32_t a, int32_t b, int32_t c, int32_t d, int32_t screenY);
  // The zoom at which the visible world rectangle fills a view of width x
  // height pixels; 0 without a posture or for a size that is not positive.
  virtual float getZoomInRect(int32_t width, int32_t height);

  // The scale factor of a view of width x height pixels at zoom `level`
  // relative to the current zoom (base scale 1.0); 1.0 without a posture.
  float calMapZoomScalefactor(int32_t width, int32_t height, float level) const;
  // The world points (screenToWorld) of the corners (0, sky), (w, sky),
  // (w, h) and (0, h) of a w x h view whose rows above `sky` show sky.
  OrvoQuad2D quadBelowSky(float sky, float w, float h) const;

 private:
  void boundsOver(float screenWidth, float screenHeight, double& x, double& y, double& width, double& height) const;

  veld::IMapPosture* m_posture;
  float m_matrixA[16];
  float m_matrixB[16];
  bool m_ownsPosture = false;
};

}  // namespace orvo_app
