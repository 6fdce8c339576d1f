// What a map card is linked to: the creation flags and extensions it was
// made with, its owner (asked for the card's fades), the render context and
// hook of the view that draws it, the token handler, the event listener,
// the context option and source, and the card's flag and kind.
//
// Threads: the logic thread (as the card).
#pragma once

#include <stdint.h>

#include <utility>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace veld {

class CMapCardComponentToken;
class CMapCardOwner;
class ICardEventListener;
class IMapCardPlaceFactory;

class CardLinks {
 public:
  CardLinks(uint32_t creationFlags, vitrel::SmartPtr<vitrel::RefCounted> extension)
      : creationFlags_(creationFlags), extension_(std::move(extension)) {}

  uint32_t creationFlags() const { return creationFlags_; }
  void installSecondExtension(vitrel::SmartPtr<vitrel::RefCounted> extension) { secondExtension_ = extension; }
  void setOwner(CMapCardOwner* owner) { owner_ = owner; }
  CMapCardOwner* owner() const { return owner_; }
  void setRenderContextRef(vitrel::RefCounted* object) { renderContextRef_ = object; }
  void setRenderContextObject(void* object) { renderContextObject_ = object; }
  void setRenderHook(void* hook) { renderHook_ = hook; }
  void setCardFlag(uint8_t flag) { cardFlag_ = flag; }
  void setContextOption(uint8_t option) { contextOption_ = option; }
  void setContextSource(void* source) { contextSource_ = source; }
  void setTokenHandler(CMapCardComponentToken* handler) {
    if (handler != tokenHandler_) tokenHandler_ = handler;
  }
  CMapCardComponentToken* tokenHandler() const { return tokenHandler_; }
  void setCardKind(int32_t kind) { cardKind_ = kind; }
  int32_t cardKind() const { return cardKind_; }
  void setEventListener(ICardEventListener* listener) { eventListener_ = listener; }
  ICardEventListener* eventListener() const { return eventListener_; }
  // Builds the places of the card's external views (not owned; it must
  // outlive the card's nodes). Without one those views hold no place.
  void setPlaceFactory(IMapCardPlaceFactory* factory) { placeFactory_ = factory; }
  IMapCardPlaceFactory* placeFactory() const { return placeFactory_; }
  // The view's object for the card's key, resolved once by the layout pass
  // (MapMarkerRenderCtx::resolveObject); null until then or without one.
  void setResolvedObject(vitrel::RegistryObject* object) {
    resolvedObject_ = object;
    resolved_ = true;
  }
  vitrel::RegistryObject* resolvedObject() const { return resolvedObject_.Get(); }
  bool objectResolved() const { return resolved_; }

 private:
  uint32_t creationFlags_;
  vitrel::SmartPtr<vitrel::RefCounted> extension_;
  vitrel::SmartPtr<vitrel::RefCounted> secondExtension_;
  vitrel::SmartPtr<vitrel::RefCounted> renderContextRef_;
  void* renderContextObject_ = nullptr;
  void* renderHook_ = nullptr;
  CMapCardOwner* owner_ = nullptr;
  uint8_t cardFlag_ = 1;
  uint8_t contextOption_ = 0;
  void* contextSource_ = nullptr;
  CMapCardComponentToken* tokenHandler_ = nullptr;
  int32_t cardKind_ = 0;
  ICardEventListener* eventListener_ = nullptr;
  IMapCardPlaceFactory* placeFactory_ = nullptr;
  vitrel::SmartPtr<vitrel::RegistryObject> resolvedObject_;
  bool resolved_ = false;
};

}  // namespace veld
