// The message builder of a map view: seven tables from an integer key to a
// functor, one per message category, and the view's message factory. A build
// call asks the factory for a message of the category's class and stores the
// functor found for the payload's key into it.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>

#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "render/base/ref_counted.h"

namespace veld {

// Message categories: the index of a functor table.
enum MapMessageCategory : int32_t {
  kMapCategoryController = 0,
  kMapCategoryControllerBusinessData = 1,
  kMapCategoryGesture = 2,
  kMapCategoryGestureData = 3,
  kMapCategoryBusinessData = 4,
  kMapCategoryPosture = 5,
  kMapCategoryNavi = 6,
};
inline constexpr int32_t kMapMessageCategoryCount = 7;

// Keys of the categories whose table has a single fixed key, and the key of
// the business-data fallback.
inline constexpr int32_t kMapGestureDataFunctorKey = 1;
inline constexpr int32_t kMapNaviFunctorKey = 2;
inline constexpr int32_t kMapBusinessDataDefaultKey = -1;

using MapFunctorTable = std::unordered_map<int32_t, MsgFunctor>;

// Adds or replaces functors of the seven tables. Released by the view after
// registerFunctors.
class MapMessageFunctorRegistrar : public vitrel::RefCounted {
 public:
  MapMessageFunctorRegistrar() {}
  ~MapMessageFunctorRegistrar() override {}

  virtual void registerControllerFunctors(IMapView* view, MapFunctorTable* table) = 0;
  virtual void registerControllerBusinessFunctors(IMapView* view, MapFunctorTable* table) = 0;
  virtual void registerGestureFunctors(IMapView* view, MapFunctorTable* table) = 0;
  virtual void registerGestureDataFunctors(IMapView* view, MapFunctorTable* table) = 0;
  virtual void registerBusinessDataFunctors(IMapView* view, MapFunctorTable* table) = 0;
  virtual void registerPostureFunctors(IMapView* view, MapFunctorTable* table) = 0;
  virtual void registerNaviFunctors(IMapView* view, MapFunctorTable* table) = 0;
};

// The tables are filled on the view's construction path, before any message
// is built, and read without locks afterwards from any thread.
class MapMessageBuilder : public vitrel::RefCounted {
 public:
  explicit MapMessageBuilder(IMapView* view);
  // Clears the tables and deletes the factory.
  ~MapMessageBuilder() override;
  MapMessageBuilder(const MapMessageBuilder&) = delete;
  MapMessageBuilder& operator=(const MapMessageBuilder&) = delete;

  // Takes ownership of `factory` (a previous one is deleted) and registers
  // the built-in functors of all seven categories (defined beside them, in
  // map_message_functors.cpp). True.
  bool setFactory(MapMessageFactory* factory);
  // Lets a registrar add or replace entries (nothing for null).
  void registerFunctors(MapMessageFunctorRegistrar* registrar);

  // Each returns a new message owned by the caller; null without a payload
  // or factory (gesture builders also without a view) or when the key has
  // no functor.
  std::unique_ptr<CMapControllerMessage> buildControllerMessage(const MapControllerPayload* payload);
  std::unique_ptr<CMapControllerBusinessDataMessage> buildControllerBusinessDataMessage(
      const MapControllerBusinessDataPayload* payload);
  std::unique_ptr<CMapGestureMessage> buildGestureMessage(const MapGesturePayload* payload);
  std::unique_ptr<CMapGestureDataMessage> buildGestureDataMessage(const MapGestureDataPayload* payload);
  // Falls back to the key -1 entry for a business type without one.
  std::unique_ptr<CMapBusinessDataMessage> buildBusinessDataMessage(const MapBusinessDataPayload* payload);
  std::unique_ptr<CMapPostureFuncMessage> buildPostureFuncMessage(const MapPosturePayload* payload);
  std::unique_ptr<CMapNaviMessage> buildNaviMessage(const MapNaviPayload* payload);

  IMapView* getView() const { return m_view; }
  MapMessageFactory* getFactory() const { return m_factory.get(); }
  // The table of a category (null outside 0-6).
  MapFunctorTable* getTable(int32_t category);
  // The functor of a key (null when absent or outside 0-6).
  MsgFunctor findFunctor(int32_t category, int32_t key) const;

 private:
  IMapView* m_view;
  std::unique_ptr<MapMessageFactory> m_factory;
  MapFunctorTable m_tables[kMapMessageCategoryCount];
};

}  // namespace veld
