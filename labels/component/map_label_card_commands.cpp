/*
 * Passes pose, angle and view settings on to whichever card currentCard_ returns at the moment of
 * the call, and skips the card when there is none. Float properties and queued operations are also
 * kept here, so they do not depend on a card being present: ApplyFloatProperties replays the
 * former onto a given card, and TakePendingOps hands over the latter.
 */
#include "labels/component/map_label_card_commands.h"

#include <utility>

#include "labels/component/card_frame_values.h"

namespace veld {

namespace {

constexpr float kFullTurnDegrees = 360.0f;
constexpr double kDegreesToRadians = 0.017453292519943295;

// The card's radians of an angle in degrees.
float CardRadians(float degrees) { return static_cast<float>((kFullTurnDegrees - degrees) * kDegreesToRadians); }

}  // namespace

MapLabelCardCommands::MapLabelCardCommands(CurrentCard currentCard) : currentCard_(std::move(currentCard)) {}

void MapLabelCardCommands::ApplyTilt(float pitchDegrees) {
  CMapCardComponent* card = currentCard_();
  if (card == nullptr) return;
  // Zero needs its own case because CardRadians(0) gives a full turn, about 6.283, instead of 0. A
  // pitch of 30 becomes 330 degrees, about 5.76 radians.
  card->pose().setTilt(card_frame::Near(pitchDegrees, 0.0f) ? 0.0f : CardRadians(pitchDegrees));
}

void MapLabelCardCommands::SetRotation(float a, float b, float c) {
  CMapCardComponent* card = currentCard_();
  if (card != nullptr) card->pose().setRotation(CardRadians(a), CardRadians(b), CardRadians(c));
}

void MapLabelCardCommands::SetCardAngle(float x, float v) {
  CMapCardComponent* card = currentCard_();
  if (card != nullptr) card->setAngle(x, v);
}

void MapLabelCardCommands::UpdateExternalParam(const std::string& key, const std::string& value) {
  // An empty value is ignored too, so this call cannot be used to clear a parameter.
  if (key.empty() || value.empty()) return;
  CMapCardComponent* card = currentCard_();
  if (card != nullptr) card->views().updateExternalParam(key, value);
}

void MapLabelCardCommands::CopyViewList(std::vector<std::string>& out) const {
  CMapCardComponent* card = currentCard_();
  if (card != nullptr) card->views().copyViewList(out);
}

void MapLabelCardCommands::SetViewList(const std::vector<std::string>& list) {
  CMapCardComponent* card = currentCard_();
  if (card != nullptr) card->views().setViewList(list);
}

void MapLabelCardCommands::SetFloatProperty(const std::string& name, float value) {
  CMapCardComponent* card = currentCard_();
  if (card != nullptr) card->views().setFloatProperty(name, value);
  // Stored even without a card; a later value under the same name replaces the earlier one.
  floatProperties_[name] = value;
}

void MapLabelCardCommands::ApplyFloatProperties(CMapCardComponent* card) const {
  for (const auto& property : floatProperties_) card->views().setFloatProperty(property.first, property.second);
}

void MapLabelCardCommands::QueueDisplayUpdate(int32_t a, int32_t b, bool flag) {
  PendingCardOp op;
  op.displayA = a;
  op.displayB = b;
  op.flag = flag ? 1 : 0;
  pendingOps_.push_back(op);
}

void MapLabelCardCommands::QueueContentUpdate(const std::string& viewKey, bool flag) {
  PendingCardOp op;
  op.contentUpdate = 1;
  op.viewKey = viewKey;
  op.flag = flag ? 1 : 0;
  pendingOps_.push_back(op);
}

std::vector<PendingCardOp> MapLabelCardCommands::TakePendingOps() {
  std::vector<PendingCardOp> ops;
  // The swap empties the queue, so each operation is handed out once, in the order it was queued.
  ops.swap(pendingOps_);
  return ops;
}

}  // namespace veld
