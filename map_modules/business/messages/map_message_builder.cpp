/*
 * Turns payload records into messages that are ready to run. A build call picks a functor from the
 * category's table by the payload's key, has the factory copy the record into a message, and
 * stores the functor into it last. The lookup comes before the creation, so a missing functor
 * yields null without any message having existed, and whatever the payload points to is still the
 * caller's. The tables carry no lock: registration and writes through getTable must be over before
 * the first build call.
 */
#include "map_modules/business/messages/map_message_builder.h"

#include "map_modules/base_api/i_map_view.h"

namespace veld {

MapMessageBuilder::MapMessageBuilder(IMapView* view) : m_view(view) {}

MapMessageBuilder::~MapMessageBuilder() {
  for (MapFunctorTable& table : m_tables) table.clear();
  m_factory.reset();
}

void MapMessageBuilder::registerFunctors(MapMessageFunctorRegistrar* registrar) {
  // The registrar works on the live tables, not on copies, so a key it assigns replaces the
  // earlier functor at once. The pointer is not kept after the call.
  if (registrar == nullptr) return;
  registrar->registerControllerFunctors(m_view, &m_tables[kMapCategoryController]);
  registrar->registerControllerBusinessFunctors(m_view, &m_tables[kMapCategoryControllerBusinessData]);
  registrar->registerGestureFunctors(m_view, &m_tables[kMapCategoryGesture]);
  registrar->registerGestureDataFunctors(m_view, &m_tables[kMapCategoryGestureData]);
  registrar->registerBusinessDataFunctors(m_view, &m_tables[kMapCategoryBusinessData]);
  registrar->registerPostureFunctors(m_view, &m_tables[kMapCategoryPosture]);
  registrar->registerNaviFunctors(m_view, &m_tables[kMapCategoryNavi]);
}

MapFunctorTable* MapMessageBuilder::getTable(int32_t category) {
  // The category is signed, so both ends are checked: -1 and 7 give null, 0 to 6 give a table.
  if (category < 0 || category >= kMapMessageCategoryCount) return nullptr;
  // The pointer leads into the builder itself and is valid only as long as the builder lives.
  return &m_tables[category];
}

MsgFunctor MapMessageBuilder::findFunctor(int32_t category, int32_t key) const {
  if (category < 0 || category >= kMapMessageCategoryCount) return nullptr;
  const MapFunctorTable& table = m_tables[category];
  // find, unlike operator[], inserts nothing for a missing key, which keeps concurrent lookups
  // read-only. An entry holding a null functor looks the same to the caller as no entry.
  auto it = table.find(key);
  return it == table.end() ? nullptr : it->second;
}

std::unique_ptr<CMapControllerMessage> MapMessageBuilder::buildControllerMessage(const MapControllerPayload* payload) {
  if (payload == nullptr || m_factory == nullptr) return nullptr;
  MsgFunctor functor = findFunctor(kMapCategoryController, payload->code);
  if (functor == nullptr) return nullptr;
  std::unique_ptr<CMapControllerMessage> message = m_factory->createControllerMessage(*payload);
  // The create methods are virtual, so a derived factory may return null; that null is passed on.
  if (message != nullptr) message->setFunctor(functor);
  return message;
}

std::unique_ptr<CMapControllerBusinessDataMessage> MapMessageBuilder::buildControllerBusinessDataMessage(
    const MapControllerBusinessDataPayload* payload) {
  if (payload == nullptr || m_factory == nullptr) return nullptr;
  MsgFunctor functor = findFunctor(kMapCategoryControllerBusinessData, payload->code);
  if (functor == nullptr) return nullptr;
  std::unique_ptr<CMapControllerBusinessDataMessage> message = m_factory->createControllerBusinessDataMessage(*payload);
  if (message != nullptr) message->setFunctor(functor);
  return message;
}

std::unique_ptr<CMapGestureMessage> MapMessageBuilder::buildGestureMessage(const MapGesturePayload* payload) {
  // The view is required here because the message stores it as its context; controller messages
  // find theirs by engine id when they run.
  if (payload == nullptr || m_factory == nullptr || m_view == nullptr) return nullptr;
  MsgFunctor functor = findFunctor(kMapCategoryGesture, payload->type);
  if (functor == nullptr) return nullptr;
  std::unique_ptr<CMapGestureMessage> message = m_factory->createGestureMessage(*payload, m_view);
  if (message != nullptr) message->setFunctor(functor);
  return message;
}

std::unique_ptr<CMapGestureDataMessage> MapMessageBuilder::buildGestureDataMessage(
    const MapGestureDataPayload* payload) {
  if (payload == nullptr || m_factory == nullptr || m_view == nullptr) return nullptr;
  // One functor serves every touch event: the key is fixed, and the payload's action plays no part
  // in the lookup.
  MsgFunctor functor = findFunctor(kMapCategoryGestureData, kMapGestureDataFunctorKey);
  if (functor == nullptr) return nullptr;
  std::unique_ptr<CMapGestureDataMessage> message = m_factory->createGestureDataMessage(*payload, m_view);
  if (message != nullptr) message->setFunctor(functor);
  return message;
}

std::unique_ptr<CMapBusinessDataMessage> MapMessageBuilder::buildBusinessDataMessage(
    const MapBusinessDataPayload* payload) {
  if (payload == nullptr || m_factory == nullptr) return nullptr;
  const MapFunctorTable& table = m_tables[kMapCategoryBusinessData];
  auto it = table.find(payload->type);
  // With entries for 3 and -1, type 3 gets its own functor and type 42 the one under -1. A type
  // whose entry is null does not fall back: it is found here and refused by the next check.
  if (it == table.end()) it = table.find(kMapBusinessDataDefaultKey);
  if (it == table.end() || it->second == nullptr) return nullptr;
  // From here the message's copy carries the input value and its release function, and destroying
  // the message releases the value. The null returns above leave it unreleased.
  std::unique_ptr<CMapBusinessDataMessage> message = m_factory->createBusinessDataMessage(*payload);
  if (message != nullptr) message->setFunctor(it->second);
  return message;
}

std::unique_ptr<CMapPostureFuncMessage> MapMessageBuilder::buildPostureFuncMessage(const MapPosturePayload* payload) {
  if (payload == nullptr || m_factory == nullptr) return nullptr;
  MsgFunctor functor = findFunctor(kMapCategoryPosture, payload->setter);
  if (functor == nullptr) return nullptr;
  std::unique_ptr<CMapPostureFuncMessage> message = m_factory->createPostureFuncMessage(*payload);
  if (message != nullptr) message->setFunctor(functor);
  return message;
}

std::unique_ptr<CMapNaviMessage> MapMessageBuilder::buildNaviMessage(const MapNaviPayload* payload) {
  if (payload == nullptr || m_factory == nullptr) return nullptr;
  MsgFunctor functor = findFunctor(kMapCategoryNavi, kMapNaviFunctorKey);
  if (functor == nullptr) return nullptr;
  std::unique_ptr<CMapNaviMessage> message = m_factory->createNaviMessage(*payload);
  if (message != nullptr) message->setFunctor(functor);
  return message;
}

}  // namespace veld
