/*
 * Feeds a point label's display mode changes and layouts into the exposure tracking, which works
 * on the state kept here. Each call builds a fresh context with the current switches and time.
 * Only a layout can also reach the view's event channels, through adapters that turn exposure
 * records into event records.
 */
#include "labels/point/point_label_exposure.h"

#include <memory>
#include <utility>
#include <vector>

#include "map_base/poi/point_label_services.h"
#include "qtk/clock.h"

namespace veld {

namespace {

// Returned by reference so that SetClock can replace it; the one clock serves every label.
std::function<int64_t()>& ExposureClock() {
  static std::function<int64_t()> clock = [] { return qtk::WallClockMillis(); };
  return clock;
}

// The context of a display mode change: switches and clock, no channels.
LabelExposureContext ClockContext() {
  LabelExposureContext context;
  context.switches = PointLabelExposureSwitches();
  context.nowMs = ExposureClock();
  return context;
}

// A behaviour-log channel of the view's event tracker as the exposure
// tracking sees it.
class EventChannelAdapter : public LabelExposureChannel {
 public:
  EventChannelAdapter(maco::LabelEventChannel* channel, std::string poiId)
      : channel_(channel), poiId_(std::move(poiId)) {}
  void Append(const LabelExposureRecord& record) override {
    maco::LabelEventRecord out;
    out.eventId = record.eventId;
    out.poiId = poiId_;
    out.timeMs = record.start;
    // Keeps the answer of the latest append for IsDue, which stays false until something has been
    // appended.
    due_ = channel_->Append(out);
  }
  bool IsDue() const override { return due_; }
  void Flush() override { channel_->Flush(); }

 private:
  maco::LabelEventChannel* channel_;
  std::string poiId_;
  bool due_ = false;
};

}  // namespace

void PointLabelExposure::SetClock(std::function<int64_t()> clock) {
  // An empty function brings the wall clock back.
  ExposureClock() = clock ? std::move(clock) : [] { return qtk::WallClockMillis(); };
}

void PointLabelExposure::CopyTrackerFrom(const PointLabelExposure* other) {
  if (other == nullptr || other == this) return;
  if (other->state_.tracker) {
    // The copy is a separate object owned by this label; a source without a tracker clears this
    // one instead.
    state_.tracker = std::make_unique<LabelExposureTracker>(*other->state_.tracker);
  } else {
    state_.tracker.reset();
  }
}

void PointLabelExposure::OnDisplayModeChange(int32_t oldMode, int32_t newMode) {
  veld::OnDisplayModeChange(state_, ClockContext(), oldMode, newMode);
}

void PointLabelExposure::OnLayout(vitrel::Framework* framework, const std::string& poiId, uint32_t frameNumber,
                                  int32_t displayMode, bool laidOut) {
  LabelExposureContext context = ClockContext();
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  maco::LabelEventTracker* events = services != nullptr ? services->events : nullptr;
  if (events != nullptr) {
    // The channel function hands out raw pointers, so the adapters sit in a vector shared by all
    // copies of that function and live as long as any of them. Holding each by unique_ptr keeps
    // earlier pointers valid when the vector grows.
    auto adapters = std::make_shared<std::vector<std::unique_ptr<LabelExposureChannel>>>();
    context.channel = [events, adapters, poiId](int32_t kind) -> LabelExposureChannel* {
      maco::LabelEventChannel* channel = events->GetChannel(kind);
      if (channel == nullptr) return nullptr;
      adapters->push_back(std::make_unique<EventChannelAdapter>(channel, poiId));
      return adapters->back().get();
    };
  }
  veld::OnLayout(state_, context, frameNumber, displayMode, laidOut);
}

}  // namespace veld
