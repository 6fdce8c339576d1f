/*
 * Times how long a point label stays on show and reports each showing once. A change into the
 * shown mode creates and starts the tracker; OnLayout then keeps it running over consecutive
 * frames, asks IsExposed whether the time limit has passed, and appends a record to a channel.
 * Stop ends a showing and clears its reported mark, so the next showing can be reported again.
 */
#include "labels/point/label_exposure.h"

namespace veld {

namespace {

// Without a clock the time stays 0, so a positive limit is never reached.
int64_t Now(const LabelExposureContext& context) { return context.nowMs ? context.nowMs() : 0; }

LabelExposureChannel* Channel(const LabelExposureContext& context, int32_t kind) {
  return context.channel ? context.channel(kind) : nullptr;
}

}  // namespace

bool IsTrackingActive(const LabelExposureContext& context, const LabelExposureState& label) {
  return context.switches.allLabels != 0 || (context.switches.flaggedLabels != 0 && label.exposureWanted);
}

void OnDisplayModeChange(LabelExposureState& label, const LabelExposureContext& context, int32_t oldMode,
                         int32_t newMode) {
  if (newMode != kExposureShownMode) {
    if (newMode != oldMode && label.tracker) label.tracker->Stop();
    return;
  }
  if (!label.tracker) label.tracker = std::make_unique<LabelExposureTracker>();
  if (oldMode == kExposureShownMode) return;
  // Runs on entering the mode whether or not the label is tracked.
  if (label.stateCallback) label.stateCallback(oldMode, kExposureShownMode);
  if (IsTrackingActive(context, label)) {
    label.tracker->Restart(Now(context));
  } else {
    // With no tracker, OnLayout returns at once.
    label.tracker.reset();
  }
}

bool IsExposed(LabelExposureTracker& tracker, const LabelExposureContext& context) {
  if ((context.switches.allLabels == 0 && context.switches.flaggedLabels == 0) || tracker.start < 0) return false;
  if (tracker.exposed != 0) return true;
  // The limit is inclusive: with start 5000 and a limit of 1000, 5999 is too early and 6000
  // counts. A 1 is kept until the next Restart or Stop; a 0 is worked out again.
  tracker.exposed = Now(context) - tracker.start >= context.switches.timeLimitMs ? 1 : 0;
  return tracker.exposed != 0;
}

void OnLayout(LabelExposureState& label, const LabelExposureContext& context, uint32_t frameNumber, int32_t displayMode,
              bool laidOut) {
  LabelExposureTracker* tracker = label.tracker.get();
  if (tracker == nullptr) return;
  if (!laidOut) {
    tracker->Stop();
    return;
  }
  // Frame 11 after 10 continues the showing, 13 after 11 starts a new one. The unsigned
  // subtraction also carries on when the frame counter wraps to 0.
  if (tracker->frame == frameNumber - 1) {
    tracker->frame = frameNumber;
    if (tracker->reported != 0) return;
  } else {
    tracker->Stop();
    tracker->frame = frameNumber;
  }
  if (displayMode == kExposureShownMode && tracker->start == -1) tracker->Restart(Now(context));
  if (!IsExposed(*tracker, context)) return;

  LabelExposureRecord record;
  LabelExposureChannel* channel = nullptr;
  // A label's own event id is tied to the event channel; the fallback id serves flagged labels
  // when there is no POI channel.
  if (!label.eventId.empty()) {
    channel = Channel(context, kExposureEventChannel);
    record.isEvent = true;
    record.eventId = label.eventId;
  } else if ((channel = Channel(context, kExposurePoiChannel)) != nullptr) {
    record.isEvent = false;
  } else if (label.exposureWanted) {
    channel = Channel(context, kExposureEventChannel);
    record.isEvent = true;
    record.eventId = kExposureFallbackEventId;
  }
  // Without a channel the report waits for a later frame.
  if (channel == nullptr) return;
  record.labelKey = label.labelKey;
  record.start = tracker->start;
  record.frame = tracker->frame;
  channel->Append(record);
  if (channel->IsDue()) channel->Flush();
  tracker->reported = 1;
}

void AdoptTracker(LabelExposureState& label, const LabelExposureContext& context, const LabelExposureTracker* other) {
  if (!IsTrackingActive(context, label)) {
    label.tracker.reset();
    return;
  }
  // Copies the frame and the reported mark too, so a showing already reported is not reported
  // again while its frames follow on.
  if (other != nullptr) {
    if (!label.tracker) label.tracker = std::make_unique<LabelExposureTracker>();
    *label.tracker = *other;
  } else if (label.tracker) {
    label.tracker->Stop();
  }
}

}  // namespace veld
