// The function map messages and the message factory of a map view. Each
// message kind keeps a copy of its payload record, the functor its creator
// stores into it (null after construction) and, where it has one, a context;
// process() finds the functor's target and calls it.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/business/messages/map_message.h"

namespace veld {

class MapBusinessObject;

// State message of the controller (type 3, sub-category 0); runs on the view
// of the payload's engine id.
class CMapControllerMessage : public IMapFunctorMessage {
 public:
  explicit CMapControllerMessage(const MapControllerPayload& payload);
  ~CMapControllerMessage() override;

  MapMessageType getType() const override { return MapMessageTypeState; }
  int32_t getSubCategory() const override { return kMapMessageSubCategoryController; }
  int32_t getSubType() const override { return m_payload.code; }
  bool process(IMapViewPosture* posture) override;

 private:
  MapControllerPayload m_payload;
};

// Business-data command of the controller (type 3, sub-category 1); after a
// true run its observer is told.
class CMapControllerBusinessDataMessage : public IMapFunctorMessage {
 public:
  explicit CMapControllerBusinessDataMessage(const MapControllerBusinessDataPayload& payload);
  ~CMapControllerBusinessDataMessage() override;

  MapMessageType getType() const override { return MapMessageTypeState; }
  int32_t getSubCategory() const override { return kMapMessageSubCategoryControllerBusinessData; }
  int32_t getSubType() const override { return m_payload.code; }
  bool process(IMapViewPosture* posture) override;

  void setObserver(IMapBusinessDataObserver* observer) { m_observer = observer; }
  IMapBusinessDataObserver* getObserver() const { return m_observer; }

 private:
  MapControllerBusinessDataPayload m_payload;
  IMapBusinessDataObserver* m_observer = nullptr;
};

// A finger gesture (type 0); its context is the view.
class CMapGestureMessage : public IMapFunctorMessage {
 public:
  CMapGestureMessage(const MapGesturePayload& payload, IMapView* context);
  ~CMapGestureMessage() override;

  MapMessageType getType() const override { return MapMessageTypeGesture; }
  int32_t getSubCategory() const override { return kMapMessageSubCategoryNone; }
  int32_t getSubType() const override { return m_payload.type; }
  bool process(IMapViewPosture* posture) override;

  IMapView* getContext() const { return m_context; }

 private:
  MapGesturePayload m_payload;
  IMapView* m_context;
};

// A raw touch event (type 1); its context is the view.
class CMapGestureDataMessage : public IMapFunctorMessage {
 public:
  CMapGestureDataMessage(const MapGestureDataPayload& payload, IMapView* context);
  ~CMapGestureDataMessage() override;

  MapMessageType getType() const override { return MapMessageTypeGestureData; }
  int32_t getSubCategory() const override { return kMapMessageSubCategoryNone; }
  int32_t getSubType() const override { return m_payload.action; }
  bool process(IMapViewPosture* posture) override;

  IMapView* getContext() const { return m_context; }

 private:
  MapGestureDataPayload m_payload;
  IMapView* m_context;
};

// A business-data command (type 3, sub-category 3). The functor receives the
// address of the message's user value. Destroying the message releases the
// input value through the payload's release function when both are set.
class CMapBusinessDataMessage : public IMapFunctorMessage {
 public:
  explicit CMapBusinessDataMessage(const MapBusinessDataPayload& payload);
  ~CMapBusinessDataMessage() override;

  MapMessageType getType() const override { return MapMessageTypeState; }
  int32_t getSubCategory() const override { return kMapMessageSubCategoryBusinessData; }
  int32_t getSubType() const override { return m_payload.type; }
  bool process(IMapViewPosture* posture) override;

  void setUserValue(void* value) { m_userValue = value; }
  void* getUserValue() const { return m_userValue; }
  // The observer told of the result: the user value slot.
  void setObserver(IMapBusinessDataObserver* observer) { m_userValue = observer; }
  const MapBusinessDataPayload& getPayload() const { return m_payload; }

 private:
  MapBusinessDataPayload m_payload;
  void* m_userValue = nullptr;
};

// A posture setter (type 4), applied to the posture handed to process().
class CMapPostureFuncMessage : public IMapFunctorMessage {
 public:
  explicit CMapPostureFuncMessage(const MapPosturePayload& payload);
  ~CMapPostureFuncMessage() override;

  MapMessageType getType() const override { return MapMessageTypePosture; }
  int32_t getSubCategory() const override { return kMapMessageSubCategoryNone; }
  int32_t getSubType() const override { return m_payload.setter; }
  bool process(IMapViewPosture* posture) override;
  // The setter, for the plain value setters (centre, zoom, angles,
  // projection centre, movable area, zoom limits, sky height, naked-eye
  // centre, anchor and camera switches, zoom scale): a later value of the
  // same setter replaces the earlier one. Snapshots (7), screen adapters
  // (12) and scene changes (18) are never replaced.
  int32_t replaceKind() const override;

  // The skip flag of a posture: its state is 1 or 4 and it has no framework
  // or the framework's kBoolStatePostureApplyWhileBusy is off.
  static bool computeSkipFlag(const IMapViewPosture* posture);

 private:
  MapPosturePayload m_payload;
};

// The camera state route guidance sends (type 2).
class CMapNaviMessage : public IMapFunctorMessage {
 public:
  explicit CMapNaviMessage(const MapNaviPayload& payload);
  ~CMapNaviMessage() override;

  MapMessageType getType() const override { return MapMessageTypeNavi; }
  int32_t getSubCategory() const override { return kMapMessageSubCategoryNone; }
  int32_t getSubType() const override { return 0; }
  bool process(IMapViewPosture* posture) override;

  // The message manager runs each navigation message with this flag set to
  // whether no gesture is active.
  void setEffectiveForMap(bool effective) { m_payload.isMessageEffectiveForMap = effective ? 1 : 0; }
  const MapNaviPayload& getPayload() const { return m_payload; }

 private:
  MapNaviPayload m_payload;
};

// Builds the message kinds above and the view's business objects. Stateless.
class MapMessageFactory {
 public:
  MapMessageFactory() {}
  virtual ~MapMessageFactory() {}
  MapMessageFactory(const MapMessageFactory&) = delete;
  MapMessageFactory& operator=(const MapMessageFactory&) = delete;

  // Each makes a new message, owned by the caller; it copies the record
  // (strings by value) and leaves the functor null.
  virtual std::unique_ptr<CMapControllerMessage> createControllerMessage(const MapControllerPayload& payload);
  virtual std::unique_ptr<CMapControllerBusinessDataMessage> createControllerBusinessDataMessage(
      const MapControllerBusinessDataPayload& payload);
  virtual std::unique_ptr<CMapGestureMessage> createGestureMessage(const MapGesturePayload& payload, IMapView* context);
  virtual std::unique_ptr<CMapGestureDataMessage> createGestureDataMessage(const MapGestureDataPayload& payload,
                                                                           IMapView* context);
  virtual std::unique_ptr<CMapBusinessDataMessage> createBusinessDataMessage(const MapBusinessDataPayload& payload);
  virtual std::unique_ptr<CMapPostureFuncMessage> createPostureFuncMessage(const MapPosturePayload& payload);
  virtual std::unique_ptr<CMapNaviMessage> createNaviMessage(const MapNaviPayload& payload);
  // The persistent business message of a type: 0 refresh request, 1 dynamic
  // sky, 2 custom path, 3 map mode state, 4 3D filter, 5 language, 7 internal
  // texture; null for 6 and any other type.
  virtual std::unique_ptr<MapBusinessObject> createBusinessMessage(int32_t type);
};

}  // namespace veld
