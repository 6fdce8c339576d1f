// Map messages: commands for one map view, applied in the view's logic frame.
// A message carries a copy of its payload record, a type that decides its
// queue in the view's message manager, a subtype, its creation time and a
// functor that applies the payload. The message classes (map_message_factory.h)
// differ in how they find the functor's context.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

namespace veld {

class IMapView;
class IMapViewPosture;
class IRenderOperator;
struct MapScreenAdapter;

// The queue a message goes to. Messages carry 0 to 4; 5 and 6 are queue types
// of the message manager.
enum MapMessageType : int32_t {
  MapMessageTypeGesture = 0,
  MapMessageTypeGestureData = 1,
  MapMessageTypeNavi = 2,
  MapMessageTypeState = 3,
  MapMessageTypePosture = 4,
  MapMessageTypeClick = 5,
  MapMessageTypeLongPress = 6,
};

// Sub-categories of state messages (type 3); -1 for every other message.
enum MapMessageSubCategory : int32_t {
  kMapMessageSubCategoryNone = -1,
  kMapMessageSubCategoryController = 0,
  kMapMessageSubCategoryControllerBusinessData = 1,
  kMapMessageSubCategoryBusinessData = 3,
};

// A message that no later message of its queue replaces.
inline constexpr int32_t kMapMessageNoReplaceKind = -1;

// Applies a payload (`data`) in a context; true when the view changed.
typedef bool (*MsgFunctor)(void* data, void* context);

class IMapMessage;

// An object attached to a message and owned by it: a gesture message tracker
// for gesture and gesture data messages, an observer for navigation
// messages. before() runs first (false vetoes the message), after() last.
class IMapMessageListener {
 public:
  virtual bool before(IMapMessage* message) = 0;
  virtual void after(IMapMessage* message) = 0;
  // The message is done with the listener.
  virtual void release() = 0;

 protected:
  virtual ~IMapMessageListener() {}
};

// What the controller's messages need of the map controller: the map view of
// an engine id, its render operator and its notifier.
class IMapMessageController {
 public:
  virtual ~IMapMessageController() {}
  // The map view of the engine id, or null.
  virtual IMapView* getMapView(int32_t engineId) = 0;
  virtual IRenderOperator* getRenderOperator() = 0;
  // Tells the host about a change of a view (kind 1 traffic highlight,
  // 2 colour-blind traffic) with a one-word record.
  virtual void notify(int32_t engineId, int32_t kind, const int32_t* record) = 0;
};

// Observer of controller business-data messages, told after a successful
// run (operation 2: code, 0, 0).
class IMapBusinessDataObserver {
 public:
  virtual ~IMapBusinessDataObserver() {}
  virtual void onBusinessData(int32_t code, int32_t arg1, int32_t arg2) = 0;
  // The result of a view's business-data message: its type, the second
  // output (auxOut) and the output (valueOut) of the record.
  virtual void onBusinessDataResult(int32_t /*type*/, void* /*auxOut*/, void* /*valueOut*/) {}
};

// A gesture handed to the view's immersive interface.
struct MapImmersiveGesture {
  int32_t type = 0;
  float value1 = 0.0f;
  float value2 = 0.0f;
  float value3 = 0.0f;
  float value4 = 0.0f;
  int32_t extra = 0;
};

// The immersive interface a view's map environment may hold (not owned by
// the environment; released through release()).
struct MsgDataImmersiveStyle;
struct MsgDataImmersiveCommand;
struct MapPoi;

class IMapImmersive {
 public:
  virtual void setImmersiveGesture(const MapImmersiveGesture& gesture) = 0;
  // The business data of the immersive mode (an implementation without
  // styles or commands ignores them).
  virtual void setImmersiveStyle(const MsgDataImmersiveStyle& style) { (void)style; }
  virtual void setImmersiveCommand(const MsgDataImmersiveCommand& command) { (void)command; }
  // The view's immersion switch (its type and value); false when the
  // implementation has no such switch (the view then keeps it unset).
  virtual bool setImmersiveSwitch(int32_t type, int32_t value) {
    (void)type;
    (void)value;
    return false;
  }
  // Whether the immersive mode is active.
  virtual bool query() = 0;
  virtual void release() = 0;
  // The app came to the foreground or went to the background (an
  // implementation without activity handling ignores both).
  virtual void didBecomeActive() {}
  virtual void didBecomeInactive() {}
  // A smart-map tap asked for the immersive card of `poiId`; true when the
  // interface took it (an implementation without immersive cards answers
  // false).
  virtual bool clickPoi(const std::string& poiId) {
    (void)poiId;
    return false;
  }
  // The immersive object at the window point (x, y) within `radius`
  // pixels, filled into `poi`: true when one was hit (an implementation
  // without objects answers false and leaves `poi` alone).
  virtual bool selectPoi(float x, float y, int32_t radius, MapPoi* poi) {
    (void)x;
    (void)y;
    (void)radius;
    (void)poi;
    return false;
  }

 protected:
  virtual ~IMapImmersive() {}
};

// The object of a screen adapter posture message (setter 12; not owned).
class IMapScreenAdapterSource {
 public:
  virtual ~IMapScreenAdapterSource() {}
  virtual void getScreenAdapter(MapScreenAdapter* out) = 0;
};

// ---------------------------------------------------------------------------
// Payload records.

struct MapGesturePayload {
  int32_t type = 0;  // gesture type
  float value1 = 0.0f;
  float value2 = 0.0f;
  float value3 = 0.0f;
  float value4 = 0.0f;
  int32_t userData = 0;
};

// A raw touch event, handed on whole to the camera's touch handling.
struct MapGestureDataPayload {
  int32_t id = 0;
  int32_t action = 0;  // also the message's subtype
  int32_t pointerCount = 0;
  float x = 0.0f;
  float y = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
  int64_t timeMillis = 0;
};

struct MapPosturePayload {
  int32_t setter = 0;
  double values[4] = {0.0, 0.0, 0.0, 0.0};
  // Setter 7: a IMapViewPosture snapshot owned by the message; setter 12: an
  // IMapScreenAdapterSource (not owned).
  void* object = nullptr;
};

struct MapNaviPayload {
  double longitude = 0.0;
  double latitude = 0.0;
  double height = 0.0;
  double carX = 0.0;
  double carY = 0.0;
  double carZ = 0.0;
  double car3DX = 0.0;
  double car3DY = 0.0;
  double car3DZ = 0.0;
  float projectionCenterX = 0.0f;
  float projectionCenterY = 0.0f;
  float carAngle = 0.0f;
  float car3DAngle = 0.0f;
  float carPitch = 0.0f;
  float fMapAngle = 0.0f;     // -9999 keeps the map angle
  float fCameraPitch = 0.0f;  // negative keeps the pitch
  float fMapZoomer = 0.0f;
  uint8_t isMessageEffectiveForMap = 0;
};

struct MapControllerPayload {
  int32_t code = 0;
  int32_t engineId = 0;
  int32_t value = 0;
  IMapMessageController* controller = nullptr;
};

// Code 4: `data` is a heap float (the cache count factor) that the functor
// frees. Code 8: `data` is a MapCloudResourceRecord (not owned).
struct MapControllerBusinessDataPayload {
  int32_t code = 0;
  int32_t engineId = 0;
  void* data = nullptr;
  int32_t value1 = 0;
  int32_t value2 = 0;
  IMapMessageController* controller = nullptr;
  std::string text;
};

// The host's cloud-resource message: the request id, the host's flag and
// the message text.
struct MapCloudResourceRecord {
  int32_t value1 = 0;  // request id
  int32_t value2 = 0;  // host flag
  std::string text;
};

// Releases the input value of a business-data message; called with the
// address of the payload's input value pointer.
typedef void (*MapBusinessValueRelease)(void** valueIn);

struct MapBusinessDataPayload {
  int32_t type = 0;  // business type
  void* valueIn = nullptr;
  IMapView* view = nullptr;
  MapBusinessValueRelease releaseValueIn = nullptr;
  std::string typeName;
  // The caller's output, and a second output handed to the observer.
  void* valueOut = nullptr;
  void* auxOut = nullptr;
  int32_t auxValue = 0;
  float scale = 1.0f;
  // valueIn holds the caller's 32-bit input word itself (0 included), not
  // a pointer.
  bool valueInWord = false;
  // valueIn is the default payload, a MapParameter copy.
  bool valueInParameter = false;
};

// ---------------------------------------------------------------------------
// Functor contexts (the second functor argument), by message class.

struct MapGestureContext {
  IMapView* view = nullptr;
  IMapViewPosture* posture = nullptr;
};

struct MapPostureContext {
  IMapViewPosture* posture = nullptr;
  bool skip = false;
};

struct MapNaviContext {
  IMapViewPosture* posture = nullptr;
  IMapMessageListener* observer = nullptr;
  IMapMessage* message = nullptr;
};

// ---------------------------------------------------------------------------

class IMapMessage {
 public:
  // Releases the listener.
  virtual ~IMapMessage();
  IMapMessage(const IMapMessage&) = delete;
  IMapMessage& operator=(const IMapMessage&) = delete;

  virtual MapMessageType getType() const = 0;
  virtual int32_t getSubCategory() const = 0;
  virtual int32_t getSubType() const = 0;
  // Runs the functor with the payload and the class's context; false when no
  // functor is set.
  virtual bool process(IMapViewPosture* posture) = 0;
  // The kind of write this message makes, for a full typed queue: two
  // messages of one queue with the same kind (0 or more) set the same
  // things, so the later one, run after the earlier one in the same pass,
  // leaves nothing of the earlier one and a full queue may drop the earlier
  // one first (see MapTypedMessageQueue). kMapMessageNoReplaceKind (the
  // default): nothing replaces this message. Asked once per add.
  virtual int32_t replaceKind() const { return kMapMessageNoReplaceKind; }

  // The message owns its listener; a new one releases the old one.
  virtual void setListener(IMapMessageListener* listener);
  virtual IMapMessageListener* getListener() const { return m_listener; }
  // An extra pointer kept for the sender; never read by the message machinery.
  virtual void setSenderData(void* data) { m_senderData = data; }
  virtual void* getSenderData() const { return m_senderData; }
  virtual void* getData() const { return m_data; }

  // Monotonic microseconds, stamped at construction.
  int64_t getCreateTime() const { return createTime; }
  void setCreateTime(int64_t time) { createTime = time; }

 protected:
  IMapMessage();

  IMapMessageListener* m_listener = nullptr;
  void* m_data = nullptr;  // points at the class's payload copy
  void* m_senderData = nullptr;
  int64_t createTime;
};

// A message of a class that holds a functor.
class IMapFunctorMessage : public IMapMessage {
 public:
  ~IMapFunctorMessage() override { m_functor = nullptr; }

  void setFunctor(MsgFunctor functor) { m_functor = functor; }
  MsgFunctor getFunctor() const { return m_functor; }

 protected:
  IMapFunctorMessage() = default;

  MsgFunctor m_functor = nullptr;
};

// A state message that runs a callable (the synchronous calls of the map
// module); process runs it when set and answers true.
class MapTaskMessage : public IMapMessage {
 public:
  explicit MapTaskMessage(std::function<void()> task);
  ~MapTaskMessage() override;

  MapMessageType getType() const override { return MapMessageTypeState; }
  int32_t getSubCategory() const override { return kMapMessageSubCategoryNone; }
  int32_t getSubType() const override { return 0; }
  bool process(IMapViewPosture* posture) override;

 private:
  std::function<void()> m_task;
};

}  // namespace veld
