// The overlay facade of a map view: creates the navigation overlays of the
// view's overlays facet (polylines, turn arrows, routes and the vector
// junction view), adds, removes, clears and re-sorts them, and hands out
// typed wrappers. A wrapper shares one OverlayHandle (a counted reference to
// the engine overlay) with its copies and forwards its calls to it; the host
// bridge keeps wrappers as the native peers of its overlay objects.
//
// The engine object calls the facade and the wrappers on its logic thread,
// the host bridge on the host's threads. A call that changes an overlay of
// a view or its items (add, remove, clear, sort, show, order, levels, the
// polyline and arrow options, the route's adds and values, the junction
// view's settings, the host's item adds, changes and removals) is a
// command of the view's overlays facet, applied by the view's logic thread
// at the start of its next logic frame in arrival order
// (overlay/core/base_overlay/overlay_command_queue.h); a change of an overlay in
// no view applies at once. The getters answer what the last applied
// commands published (the overlays' and items' single values and item
// counts are atomics, read without a lock): a host thread sees its own
// change after the next frame. The junction view's data add and hit test
// answer the overlay's result: they are queries (AskOverlay) whose caller
// waits for the frame that runs them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/gl_route_records.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/line/line_host_values.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/route/map_route_overlay_data.h"
#include "overlay/route/overlay/map_route_overlay.h"
#include "render/base/ref_counted.h"

struct VectorCrossAttr;

namespace veld {
class CMapView;
class MapNaviOverlay;
class MapVectorOverLay;
using MapVectorOverlay = MapVectorOverLay;
}  // namespace veld

namespace orvo_app {

// Overlay kinds, by the facet's overlay type numbers.
enum OverlayKind : int32_t {
  kOverlayKindPolyline = 1,
  kOverlayKindTurnArrow = 4,
  kOverlayKindVectorJunction = 5,
  kOverlayKindRoute = 16,
};

// Rows of the priority level table.
inline constexpr int32_t kOverlayPriorityLevelCount = 22;
// The row setOverlayOnTop uses.
inline constexpr int32_t kOverlayOnTopLevel = 17;

// The (layer priority, sub-priority) pair of row `index`; false (outputs
// untouched) for an index outside 0..21.
bool GetOverlayPriorityLevel(int32_t index, int32_t* layer, int32_t* subPriority);
// The default priority row of an overlay kind; the turn arrow's depends on
// the view's map mode. -1 for an unknown kind.
int32_t DefaultOverlayPriorityIndex(int32_t kind, int32_t mapMode);

// Level-20 world units to degrees; each coordinate is first wrapped into
// [0, 2^28).
void WrappedPixel20ToLonLat(double x, double y, double* latitude, double* longitude);

// A counted holder of one engine overlay (a handle to its proxy).
class OverlayHandle {
 public:
  // Keeps `overlay` (may be empty).
  explicit OverlayHandle(veld::MapOverlayWrap overlay);
  virtual ~OverlayHandle();
  OverlayHandle(const OverlayHandle&) = delete;
  OverlayHandle& operator=(const OverlayHandle&) = delete;

  // Fallbacks without an overlay: type 19, sub-type -1, count -1, priority
  // -1, flags false; setters do nothing.
  virtual int32_t getType() const;
  virtual int32_t getSubType() const;
  virtual void removeItem(int32_t index);
  virtual void removeAll();
  virtual int32_t getCount() const;
  virtual void setVisible(bool visible);
  virtual bool isVisible() const;
  virtual void setClickable(bool clickable);
  virtual bool isClickable() const;
  // With the flag set: the priority pair of row 17, then a re-sort of the
  // overlays of the overlay's view. With the flag clear nothing.
  virtual void setOverlayOnTop(bool onTop);
  // Each keeps the other bound of the overlay's display levels, as one
  // change of the pair (a bound past the other moves it along).
  virtual void setMinDisplayLevel(double level);
  virtual void setMaxDisplayLevel(double level);
  // Keeps the layer priority and sets the sub-priority to `value` (plus 20
  // for overlays of type 0); then a re-sort request.
  virtual void setOverlayPriority(int32_t value);
  // The pair of row `index` of the priority level table, without a re-sort;
  // nothing for an index outside the table.
  virtual void setOverlayPriorityOnly(int32_t index);
  // The sub-priority (less 20 for overlays of type 0).
  virtual int32_t getOverlayPriority() const;
  // Hands a 64-bit value to the overlay.
  virtual void setUserValue(uint64_t value);
  virtual OverlayHandle* self() { return this; }

  // The overlay's implementation (null without an overlay) and its handle.
  veld::MapBaseOverlay* overlay() const { return veld::OverlayImpl(m_overlay); }
  const veld::MapOverlayWrap& wrap() const { return m_overlay; }

 private:
  // The navigation kinds' part of the overlay (null for other kinds).
  veld::MapNaviOverlay* navi() const;

  veld::MapOverlayWrap m_overlay;
};

// What every wrapper forwards to its handle (same fallbacks without one).
class OverlayWrapper {
 public:
  explicit OverlayWrapper(std::shared_ptr<OverlayHandle> handle) : m_handle(std::move(handle)) {}
  virtual ~OverlayWrapper() {}

  int32_t getType() const;
  int32_t getSubType() const;
  void removeItem(int32_t index);
  void removeAll();
  int32_t getCount() const;
  void setVisible(bool visible);
  bool isVisible() const;
  void setClickable(bool clickable);
  bool isClickable() const;
  void setOverlayOnTop(bool onTop);
  void setMinDisplayLevel(double level);
  void setMaxDisplayLevel(double level);
  void setOverlayPriority(int32_t value);
  void setOverlayPriorityOnly(int32_t index);
  // The handle's answer (-1 without a handle).
  int32_t getOverlayPriority() const;
  void setUserValue(uint64_t value);
  // The host's 64-bit code of the overlay, kept as the overlay's user value.
  void setCode(int64_t code) { setUserValue(static_cast<uint64_t>(code)); }
  OverlayHandle* handle() const { return m_handle.get(); }
  const std::shared_ptr<OverlayHandle>& sharedHandle() const { return m_handle; }

 protected:
  // The held overlay when it is of `type`, else null.
  veld::MapBaseOverlay* overlayOfType(int32_t type) const;

 private:
  std::shared_ptr<OverlayHandle> m_handle;
};

// Polyline options as the overlay engine fills them.
struct PolylineOptions {
  float firstWidth = 0.0f;
  float secondWidth = 0.0f;
  int32_t firstColor = 0;
  int32_t secondColor = 0;
  // x, y pairs in level-20 world units.
  std::vector<veld::Coord3D<double>> points;
  std::vector<int32_t> colors;
  // At least as many values as `colors`.
  std::vector<int32_t> sideColors;
  int32_t styleValues[2] = {0, 0};
  uint8_t itemFlag1 = 0;
  uint8_t visible = 1;
  uint8_t itemFlags[4] = {0, 0, 0, 0};  // item flags 2 to 5
  uint8_t colorFlag = 0;
  veld::OverlayRegion lineRegion;
  float lineValue = 0.0f;
  veld::OverlayRegion secondRegion;
};

class PolylineOverlayWrapper : public OverlayWrapper {
 public:
  using OverlayWrapper::OverlayWrapper;
  // False without a polyline overlay with items, or for options whose side
  // colours are fewer than the colours; else the options go to the first
  // item (as a command while the overlay is in a view).
  bool setPolyline(const PolylineOptions& options);
};

// Arrow options as the host bridge fills them.
struct ArrowOptions {
  float width = 0.0f;
  int32_t firstColor = 0;
  int32_t secondColor = 0;
  int32_t thirdArrowValue = 0;
  int32_t styleValues[2] = {0, 0};
  int32_t arrowValue = 0;
  // x and y of each point in turn, level-20 world units (an even count).
  std::vector<int32_t> points;
  uint8_t visible = 1;
};

class ArrowOverlayWrapper : public OverlayWrapper {
 public:
  using OverlayWrapper::OverlayWrapper;
  // False (nothing changed) without an arrow overlay with items or for an
  // odd number of point values; else the options go to the first item (as
  // a command while the overlay is in a view).
  bool setArrow(const ArrowOptions& options);
};

// Finds the map view of an engine's view entry (null when the engine has no
// entry or view). The engine application installs the process-wide one.
using EngineViewResolver = veld::CMapView* (*)(int32_t engineId);
void SetEngineViewResolver(EngineViewResolver resolver);

// Applies `change` to `overlay`: as a command of the overlays facet of the
// overlay's view while the overlay is in the view (a no-op if it has left
// the view by the time it runs), else at once; at once too for a caller
// holding the overlays mutex while no other thread drives the frames. True
// when it was queued for the next logic frame; false when it applied (or
// there was no overlay).
bool PostOverlayChange(const veld::MapOverlayWrap& overlay, std::function<void(veld::MapBaseOverlay*)> change);

// Runs `query` on `overlay` where the view's logic thread is its one
// writer, and returns once it ran: as a query of the overlays facet of the
// overlay's view while the overlay is in the view (at once on the logic
// thread itself; else the next logic frame, or the view's stop, runs it),
// outside a view at once, and at once for a caller holding the overlays
// mutex (the frames take it). False when it did not run: no overlay, or the
// overlay left the view before the query's turn. The caller holds no other
// lock that the view's frames take.
bool AskOverlay(const veld::MapOverlayWrap& overlay, const std::function<void(veld::MapBaseOverlay*)>& query);

// The host's item calls on an overlay, on the same path (PostOverlayChange:
// a command while the overlay is in a view, at once otherwise); each true
// when queued. Adds the items (null ones skipped, one refresh for all).
bool PostItemsAdd(const veld::MapOverlayWrap& overlay, std::vector<veld::MapOverlayItemWrap> items);
// Removes the item at `index` as the list stands when the command runs.
bool PostItemRemoveAt(const veld::MapOverlayWrap& overlay, int32_t index);
// Removes the item; nothing when it no longer belongs to the overlay.
bool PostItemRemove(const veld::MapOverlayWrap& overlay, const veld::MapOverlayItemWrap& item);
// Changes one item of the overlay; nothing when the item has left the
// overlay by the time the command runs (the command holds the item by its
// counted reference, so it is never freed under it).
bool PostItemChange(const veld::MapOverlayWrap& overlay, const veld::MapOverlayItemWrap& item,
                    std::function<void(veld::MapBaseOverlayItem*)> change);

// The passed colours a route add takes (the first ints of the host's
// buffer).
inline constexpr int32_t kRoutePassedColorCount = 3;

class RouteOverlayWrapper : public OverlayWrapper {
 public:
  using OverlayWrapper::OverlayWrapper;
  // The route overlay's add: a binary (type 0) or JSON (type 1) buffer of
  // `size` bytes with `paramNum` looks (at most 40) and the three passed
  // colours (may be null). True when the route was taken (checked on the
  // caller's thread, then built on the view's logic thread); false, with
  // the reason logged ("route refused: ..."), for no looks, too many, or a
  // buffer the route's parser refuses. False without a route overlay.
  bool addRouteItem(veld::MapRouteScene scene, const veld::RouteOverlayParam* params, int32_t paramNum, int32_t select,
                    const uint8_t* data, uint32_t size, const uint32_t* passedColors, uint8_t bufType);
  void setCar2DPosition(int32_t index, float value);
  void setCar3DPosition(int32_t index, float value);
  void addRouteName();
  void removeRouteName(int32_t engineId);
  void setLineWidthScale(float scale);
  void setLine2DWidth(int32_t first, int32_t second);
  void setShowArrow(bool show);
  void setArrow3DTexture(int32_t texture);
  void setRouteItemParam(const veld::RouteOverlayParam& param);
  void setHighlightType(int32_t type);
  void setSelectStatus(bool selected);
  void setArrowFlow(bool flow);

  // The host bridge's route calls. Nothing without a route overlay.

  // Keeps copies of the data record, the `bufferLength` ints of `buffer`
  // (the passed colours, the first three) and the property records; the
  // looks of the properties and the route record built from the data
  // record go to the route overlay's structured-record entry (`dataKind`
  // 2; a record never passes as bytes). Afterwards every line or arrow item
  // that may be ranged gets the display levels 3 to 20, up to the first
  // that refuses. Nothing for a negative count, or a null array with a
  // count above 0. True when the route was taken; false, with the reason
  // logged, for no property records or a record the route's parser
  // refuses (checked on the caller's thread; the copies are kept all the
  // same).
  bool addRouteItem(int32_t sceneIndex, const GLRoutePropertyRecord* properties, int32_t count, int32_t value,
                    const GLRouteOverlayDataRecord& data, const int32_t* buffer, int32_t bufferLength, uint8_t dataKind,
                    uint8_t flag);
  // One property record as a look.
  void setRouteItemParam(const GLRoutePropertyRecord& property);
  // The five highlight colours.
  void setHighlightParam(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
  // Route-name show counts by the host's integer keys.
  void setShowNaviRouteNameCountMap(const std::unordered_map<int32_t, int32_t>& counts);

  // What the last host addRouteItem kept (empty before one).
  struct KeptRoute {
    GLRouteOverlayDataRecord data;
    std::vector<GLRoutePropertyRecord> properties;
    std::vector<int32_t> buffer;
  };
  std::shared_ptr<const KeptRoute> keptRoute() const;

  // The look of a property record.
  static veld::RouteOverlayParam RouteOverlayParamOf(const GLRoutePropertyRecord& property);
  // The route record of a host data record (update type 0, no 3D ranges).
  static veld::MapRouteOverlayData RouteDataOf(const GLRouteOverlayDataRecord& data);

  veld::MapRouteOverlay* route() const;

 private:
  std::mutex m_addMutex;  // one host addRouteItem at a time
  mutable std::mutex m_keptMutex;
  std::shared_ptr<const KeptRoute> m_kept;
};

// Receives the data of each hit of a junction-view hit test (made by the
// host bridge).
class OverlayTextureCallback : public vitrel::RefCounted {
 public:
  virtual void onTexture(const void* data, int32_t first, int32_t second) = 0;
  // A rendered junction image of width x height 32-bit pixels, allocated
  // with malloc; the callback owns it and frees it. This one only frees it.
  virtual void onImage(uint32_t* pixels, int32_t width, int32_t height);
};

// The junction view's drawing configuration as the host bridge fills it.
struct VectorConfigRecord {
  uint8_t enabled = 1;
  float firstSize = 20.0f;
  float secondSize = 16.0f;
  uint8_t firstColor[4] = {0, 0, 0, 0};  // R, G, B, A
  uint8_t secondColor[4] = {0, 0, 0, 0};
  uint8_t thirdColor[4] = {0, 0, 0, 0};
  float firstFloatColor[4] = {0.23f, 0.77f, 0.77f, 1.0f};
  float secondFloatColor[4] = {0.23f, 0.75f, 0.77f, 0.0f};
  float thirdFloatColor[4] = {0.23f, 0.77f, 0.77f, 0.77f};
  float threshold = 0.001f;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 400;
  int32_t height = 400;
};

// One block of junction-view data as the host hands it.
struct VectorDataRecord {
  uint8_t type = 0;
  int32_t values[2] = {0, 0};
  int32_t params[3] = {0, 0, 0};
  uint32_t firstColor = 0;  // ARGB
  uint32_t secondColor = 0;
  uint8_t block[21] = {};
  int32_t rect[4] = {0, 0, 0, 0};  // left, top, width, height
};

// A rectangle of four 64-bit floats (left, top, right, bottom).
struct VectorViewRect {
  double values[4] = {0, 0, 0, 0};
};

// The largest side of a junction image the relay takes.
inline constexpr int32_t kJunctionImageMaxSide = 8192;

class VectorOverlayWrapper : public OverlayWrapper {
 public:
  explicit VectorOverlayWrapper(std::shared_ptr<OverlayHandle> handle);
  // Removes its listener from the overlay.
  ~VectorOverlayWrapper() override;
  VectorOverlayWrapper(const VectorOverlayWrapper&) = delete;
  VectorOverlayWrapper& operator=(const VectorOverlayWrapper&) = delete;

  // Creates the junction-view listener and registers it with the overlay.
  void installListener();
  // Mode 0 to 3, kept and passed on.
  void setDisplayMode(int32_t mode);
  int32_t getDisplayMode() const { return m_displayMode.load(); }
  void setBackgroundResId(int32_t id);
  void setCarResId(int32_t id);
  void setArrowResId(bool flag, int32_t id);
  // The car position is (x = b, y = a, z = c).
  void addVectorCar(int32_t value, double a, double b, double c);
  void setViewRect(const VectorViewRect& rect);
  VectorViewRect getViewRect() const;
  void setTextureCallback(OverlayTextureCallback* callback);
  // A new reference to the kept callback, or null.
  vitrel::SmartPtr<OverlayTextureCallback> getTextureCallback() const;
  // -1 without a vector overlay (or for one that left its view before the
  // query's turn), else the overlay's answer (AskOverlay: the caller waits
  // for the view's next logic frame; `data` is read before the call
  // returns).
  int32_t addVectorData(const VectorDataRecord& record, const uint8_t* data, int32_t length);
  // The host bridge's form: the configuration becomes the overlay's data
  // block (scale 1.0, right = left + width, bottom = top + height). As the
  // other form.
  int32_t addVectorData(const VectorConfigRecord& config, const uint8_t* data, int32_t length);
  // Routes rendered junction images to the kept texture callback from now
  // on (deliverJunctionImage). Nothing without a vector overlay.
  void bindTextureRelay();
  bool textureRelayBound() const { return m_relayBound.load(); }
  // Takes a rendered junction image (malloc'd, width x height 32-bit
  // 0xAARRGGBB pixels, top row first): the kept callback's onImage gets it
  // (0) when the relay is bound and a callback is kept. Refused and freed
  // here (-1): null pixels, a negative size or one past
  // kJunctionImageMaxSide, a size other than the junction area's (once the
  // relay has read the area), no relay or no callback. While the relay is
  // bound and the overlay draws in mode 1, every drawn frame's area is read
  // back and handed here.
  int32_t deliverJunctionImage(uint32_t* pixels, int32_t width, int32_t height);
  // The overlay's answer (0 to 3) for the kept rectangle, asked as
  // addVectorData asks; 2 without a vector overlay (or for one that left
  // its view before the query's turn).
  int32_t hitTest();

 private:
  class JunctionListener;
  veld::MapVectorOverlay* vector() const;
  // A host change of the junction view, as every overlay change
  // (PostOverlayChange); nothing without a vector overlay.
  void postVectorChange(std::function<void(veld::MapVectorOverlay*)> change);
  // The mode kept and set on `overlay` at once (the junction listener, on
  // the logic thread).
  void setDisplayModeOf(veld::MapVectorOverlay* overlay, int32_t mode);
  // The hit test on `overlay`, on the thread that writes it (the query's
  // body, and the junction listener's own test on the logic thread).
  int32_t hitTestOf(veld::MapVectorOverlay* overlay);
  // The data add as a query (AskOverlay); -1 when it did not run.
  int32_t askVectorData(const VectorCrossAttr& attr, const uint8_t* data, int32_t length);

  // Asks `overlay` (drawing in mode 1 with the relay bound) for a read-back
  // of its whole area; the pixels reach deliverJunctionImage from the
  // render thread (logic thread, from the junction listener).
  void requestRelayImage(veld::MapVectorOverlay* overlay);

  std::atomic<int32_t> m_displayMode{0};
  std::atomic<bool> m_relayBound{false};
  // The relay's registration (its read-backs find the wrapper by it) and
  // the junction area it read last (0: none yet).
  uint32_t m_relayId = 0;
  std::atomic<int32_t> m_areaWidth{0};
  std::atomic<int32_t> m_areaHeight{0};
  mutable std::mutex m_mutex;
  VectorViewRect m_rect;
  vitrel::SmartPtr<OverlayTextureCallback> m_textureCallback;
  std::unique_ptr<JunctionListener> m_listener;
};

class OverlayFacade {
 public:
  // Holds its own reference to `facet` (may be null).
  explicit OverlayFacade(veld::CMapOverlaysOperatorImpl* facet);
  // The facade of `view`'s overlays facet (empty without a view).
  static std::unique_ptr<OverlayFacade> ForView(veld::CMapView* view);
  virtual ~OverlayFacade();
  OverlayFacade(const OverlayFacade&) = delete;
  OverlayFacade& operator=(const OverlayFacade&) = delete;

  // Each creates an overlay of its kind through the facet; null without a
  // facet.
  virtual std::unique_ptr<VectorOverlayWrapper> createVectorOverlay(bool flag);
  virtual std::unique_ptr<ArrowOverlayWrapper> createArrowOverlay(bool flag);
  virtual std::unique_ptr<PolylineOverlayWrapper> createPolylineOverlay(bool flag);
  virtual std::unique_ptr<RouteOverlayWrapper> createRouteOverlay(bool flag);
  // Nothing for a null wrapper or one without an overlay.
  virtual void addGLOverlay(OverlayWrapper* wrapper);
  virtual void removeGLOverlay(OverlayWrapper* wrapper);
  // Removes every overlay of the view; 1 also removes their items.
  virtual void clearAllGLOverlay(int32_t flag);
  virtual void sortAllGLOverlay();

  // Creates an overlay of `kind` (OverlayKind) and gives it the kind's
  // default priority row for `mapMode`; null for an unknown kind. `lock`
  // is the overlay's lock flag: the host drives these overlays from its own
  // threads while the view lays them out, so they lock unless asked not to.
  std::unique_ptr<OverlayWrapper> createOverlay(int32_t kind, int32_t mapMode, bool lock = true);

  veld::CMapOverlaysOperatorImpl* facet() const { return m_facet.Get(); }

 private:
  veld::MapOverlayWrap newOverlay(int32_t type, bool flag);

  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> m_facet;
};

}  // namespace orvo_app
