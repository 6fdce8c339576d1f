// What the host sets on the card a point label shows. The tilt, rotation,
// angle, external parameters and view list go to the shown card at once
// (nothing without one); float properties go to it and are kept, so every
// card bound later gets them too; display and content updates wait in a
// queue that the next card layout hands to the shown card.
//
// Threads: the logic thread (as the component).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/components/map_card_component.h"

namespace veld {

// A card operation queued for the next layout.
struct PendingCardOp {
  uint8_t contentUpdate = 0;
  std::string viewKey;
  int32_t displayA = 0;
  int32_t displayB = 0;
  uint8_t flag = 0;
};

class MapLabelCardCommands {
 public:
  // The card the label shows now (null when none is bound).
  using CurrentCard = std::function<CMapCardComponent*()>;

  explicit MapLabelCardCommands(CurrentCard currentCard);

  // Angles in degrees, turned into the card's radians (a flat pitch stays 0).
  void ApplyTilt(float pitchDegrees);
  void SetRotation(float a, float b, float c);
  void SetCardAngle(float x, float v);
  // Empty keys or values are not passed on.
  void UpdateExternalParam(const std::string& key, const std::string& value);
  void CopyViewList(std::vector<std::string>& out) const;
  void SetViewList(const std::vector<std::string>& list);
  void SetFloatProperty(const std::string& name, float value);
  // Gives `card` every float property set so far.
  void ApplyFloatProperties(CMapCardComponent* card) const;

  void QueueDisplayUpdate(int32_t a, int32_t b, bool flag);
  void QueueContentUpdate(const std::string& viewKey, bool flag);
  // The queued operations in queue order; the queue is left empty.
  std::vector<PendingCardOp> TakePendingOps();
  bool HasPendingOps() const { return !pendingOps_.empty(); }

 private:
  CurrentCard currentCard_;
  std::unordered_map<std::string, float> floatProperties_;
  std::vector<PendingCardOp> pendingOps_;
};

}  // namespace veld
