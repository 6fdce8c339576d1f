// What a map card keeps for its views (float properties, external
// parameters, the view list, the click event text, the image slots with
// their textures), and the card event bus of a view: the events and
// queries that reach a card's views.
//
// A view event (view id, value) gives the view with that id its value: the
// event "click" plays the view's click animations, any other value becomes
// its content (a label's or rich text's text, an image's or vector image's
// source, a progress value, an external view's content). A card event
// (name) plays the click animations named by it on every view that
// declares them. A query answers the content a view shows. An event no
// view takes answers false, and so does a query for an id no view of the
// card shown has; both log the size of the id, never the id.
//
// Threads: CardViews and the delivery of events belong to the card's
// logic thread. The bus is one per view (a service of the view's
// framework) and goes through the view's message queue: sent on the view's
// logic thread (or on a bus no view is bound to) an event is delivered at
// once; sent from another thread it is posted to the view's logic thread,
// where it is delivered and its answer handed to the sender's callback.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/system/texture.h"

namespace veld {

class CMapCardComponent;

class CardViews {
 public:
  void setFloatProperty(const std::string& name, float value) { floatProperties_[name] = value; }
  // False when the property was never set.
  bool floatProperty(const std::string& name, float& out) const;
  void updateExternalParam(const std::string& key, const std::string& value) { externalParams_[key] = value; }
  const std::unordered_map<std::string, std::string>& externalParams() const { return externalParams_; }
  void copyViewList(std::vector<std::string>& out) const { out = viewList_; }
  void setViewList(const std::vector<std::string>& list) { viewList_ = list; }
  void setClickEventText(const std::string& text) { clickEventText_ = text; }
  const std::string& clickEventText() const { return clickEventText_; }

  // The texture of image slot `slot` (its size and kind are not kept).
  void setImageTexture(int32_t slot, vitrel::SmartPtr<vitrel::Texture> texture, int32_t width, int32_t height,
                       int32_t kind);
  void dropImageTexture(int32_t slot) { slotTextures_.erase(slot); }
  void setImageSlots(const std::vector<int32_t>& slots) { imageSlots_ = slots; }
  const std::vector<int32_t>& imageSlots() const { return imageSlots_; }
  const std::map<int32_t, vitrel::SmartPtr<vitrel::Texture>>& slotTextures() const { return slotTextures_; }
  bool hasImageTexture(int32_t slot) const {
    auto found = slotTextures_.find(slot);
    return found != slotTextures_.end() && found->second;
  }

 private:
  std::unordered_map<std::string, float> floatProperties_;
  std::unordered_map<std::string, std::string> externalParams_;
  std::vector<std::string> viewList_;
  std::string clickEventText_;
  std::vector<int32_t> imageSlots_;
  std::map<int32_t, vitrel::SmartPtr<vitrel::Texture>> slotTextures_;
};

// The view event that plays a view's click animations.
inline constexpr char kCardViewEventClick[] = "click";

// What reaches a card's views.
enum class CardEventKind : int32_t {
  kViewEvent = 0,  // `view` takes `value`
  kCardEvent = 1,  // the views play the animations named `value`
  kQuery = 2,      // the content `view` shows
};

struct CardEvent {
  CardEventKind kind = CardEventKind::kViewEvent;
  std::string view;
  std::string value;
  // A forced content event rebuilds the card even when the view had that
  // content already.
  bool forced = false;
};

// Delivers `event` to the views of `card` (its logic thread): true when a
// view took it; a query's answer goes to `answer` (may be null).
bool DeliverCardEvent(CMapCardComponent& card, const CardEvent& event, std::string* answer);
// The content the view `id` of the card shown shows (DeliverCardEvent
// with a query).
bool CardQueryView(const CMapCardComponent& card, const std::string& id, std::string& out);

class CardEventBus;
inline constexpr vitrel::ServiceKey<CardEventBus> kCardEventBusService{vitrel::ServiceSlot::kCardEventBus};

// What the bus asks of its view: whether the caller is on the view's
// logic thread, and posting work to the view's message queue (false when
// the queue takes nothing).
struct CardEventBusHost {
  std::function<bool()> isLogicThread;
  std::function<bool(std::function<void()>)> postToLogicThread;
};

class CardEventBus : public vitrel::RegistryObject {
 public:
  using Answer = std::function<void(bool handled, const std::string& answer)>;

  // The bus of the view of `framework`, made on first use; null without a
  // framework or once its registry closed.
  static vitrel::SmartPtr<CardEventBus> Of(vitrel::Framework* framework);

  CardEventBus() = default;
  ~CardEventBus() override;

  // The view's thread and queue (the view binds them when it starts).
  void bindView(CardEventBusHost host);
  // Sends `event` to `card`. On the view's logic thread (or without a
  // bound view) it is delivered at once and its answer returned (a
  // query's text in `answer`); `done` hears it too. From any other thread
  // it is posted to the view's logic thread (the card held until it is
  // delivered) and the call answers false: `done` hears the answer there.
  // An event the view's queue refuses is dropped with a log line.
  bool send(const vitrel::SmartPtr<CMapCardComponent>& card, const CardEvent& event, std::string* answer,
            Answer done = nullptr);
  // Events posted and not delivered yet.
  size_t inFlight() const { return inFlight_.load(std::memory_order_acquire); }

 private:
  CardEventBusHost host() const;

  mutable std::mutex lock_;
  CardEventBusHost host_;
  std::atomic<size_t> inFlight_{0};
};

}  // namespace veld
