// A label component whose card animation player records what it is asked
// to play.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "labels/component/map_label_component.h"

namespace label_component_test {

struct PlayedSet {
  std::string name;
  std::vector<veld::CardAnimationDescriptor> items;
};

class RecordingPlayer : public veld::CardAnimationPlayer {
 public:
  explicit RecordingPlayer(std::vector<PlayedSet>* played) : played_(played) {}
  bool isRunning() const override { return running; }
  void stop() override { running = false; }
  void clear() override { running = false; }
  bool play(const std::string& name, const veld::CardAnimationDescriptors* descriptors, void*, bool* outFlag) override {
    if (name.empty() || descriptors == nullptr || descriptors->items.empty()) return false;
    played_->push_back({name, descriptors->items});
    if (outFlag != nullptr) *outFlag = finishes;
    return true;
  }

  bool running = false;
  bool finishes = false;

 private:
  std::vector<PlayedSet>* played_;
};

// The component with its player made, and the sets played.
struct Harness {
  Harness()
      : component(
            true, [] { return int64_t{0}; },
            [this](vitrel::Framework*, int32_t) {
              auto made = std::make_unique<RecordingPlayer>(&played);
              player = made.get();
              return std::unique_ptr<veld::CardAnimationPlayer>(std::move(made));
            }) {
    component.animation().ensurePlayer(nullptr);
  }

  // Gives the animation work (one queued fade-in request).
  void GiveWork() { component.animation().post(veld::PointStateDetail(), veld::kCardAnimationFadeIn); }

  std::vector<PlayedSet> played;
  RecordingPlayer* player = nullptr;
  veld::MapLabelComponent component;
};

}  // namespace label_component_test
