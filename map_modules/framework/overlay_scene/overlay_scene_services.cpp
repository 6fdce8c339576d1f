/*
 * Holds two services of the overlay scene. The first plays label animations: add checks and stores
 * a description with its start time, and step, called repeatedly, turns the elapsed time into a
 * value, writes it to the item's properties and drops what has ended. The second collects one text
 * per hooked item into a batch, which readers see once the next beginBatch publishes it. Both let
 * other threads read through atomics or a snapshot, while the working lists themselves are changed
 * without a lock. The functions at the end register the hook service with a creator registry and
 * fetch it from there.
 */
#include "map_modules/framework/overlay_scene/overlay_scene_services.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr const char* kServicesTag = "overlay_scene";

bool Finite(float v) { return std::isfinite(v); }

// The point of a cubic Bezier from 0 to 1 with inner points a and b at s.
double Bezier(double a, double b, double s) {
  // The curve starts at 0, so the r * r * r term drops out. With a = 0, b = 1 and s = 0.5 the sum
  // is 0 + 0.375 + 0.125 = 0.5.
  const double r = 1.0 - s;
  return 3.0 * r * r * s * a + 3.0 * r * s * s * b + s * s * s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Label animations

LabelAnimationService::LabelAnimationService() : m_clock([] { return qtk::MonotonicMillis(); }) {}

void LabelAnimationService::setClock(Clock clock) {
  // An empty function is ignored, so m_clock stays callable. Start and pause times are readings of
  // this clock, so a swap while something plays shifts its elapsed time.
  if (clock) m_clock = std::move(clock);
}

double LabelAnimationService::Ease(const float timing[4], double t) {
  // The ends are exact: an animation ends at its value.
  if (!(t > 0.0)) return 0.0;
  if (t >= 1.0) return 1.0;
  // Timing holds x1, y1, x2, y2. Clamping the x values keeps x(s) rising, which the bisection
  // below relies on; the y values stay unclamped, so the result may leave the range 0 to 1.
  const double x1 = std::min(1.0, std::max(0.0, static_cast<double>(timing[0])));
  const double x2 = std::min(1.0, std::max(0.0, static_cast<double>(timing[2])));
  const double y1 = timing[1], y2 = timing[3];
  if (!std::isfinite(y1) || !std::isfinite(y2)) return t;
  // x(s) rises from 0 to 1 for inner x in [0, 1]: find s by bisection.
  double lo = 0.0, hi = 1.0, s = t;
  // Forty halvings narrow s to about 1e-12, with a fixed cost per call.
  for (int i = 0; i < 40; ++i) {
    s = 0.5 * (lo + hi);
    if (Bezier(x1, x2, s) < t) {
      lo = s;
    } else {
      hi = s;
    }
  }
  return Bezier(y1, y2, s);
}

double LabelAnimationService::KeyframeValue(const std::vector<float>& keyframes, double elapsed) {
  // Keyframes are flat triplets of time, value and hold flag; floats left over after the last
  // whole triplet are ignored.
  const size_t n = keyframes.size() / 3;
  if (n == 0) return 0.0;
  if (elapsed <= keyframes[0]) return keyframes[1];
  for (size_t i = 0; i + 1 < n; ++i) {
    const float t0 = keyframes[3 * i], t1 = keyframes[3 * (i + 1)];
    // Two keyframes with the same time make a jump: at that time the earlier one is passed over
    // and the later one's value applies.
    if (elapsed >= t1) continue;
    const float v0 = keyframes[3 * i + 1], v1 = keyframes[3 * (i + 1) + 1];
    // A nonzero flag holds the value until the next keyframe. Otherwise it is interpolated: from
    // 10 at time 0 to 20 at time 100, an elapsed 50 gives 15.
    if (keyframes[3 * i + 2] != 0.0f || t1 <= t0) return v0;
    return v0 + (v1 - v0) * (elapsed - t0) / (t1 - t0);
  }
  return keyframes[3 * (n - 1) + 1];
}

bool LabelAnimationService::add(const LabelAnimationDescription& description) {
  const LabelAnimationDescription& d = description;
  bool playable = false;
  if (d.kind == kLabelAnimationMove || d.kind == kLabelAnimationMoveInt) {
    playable = Finite(d.first[0]) && Finite(d.first[1]) && Finite(d.second[0]) && Finite(d.second[1]);
  } else if (d.kind == kLabelAnimationKeyframes) {
    // The second value is the start delay, which step converts to an integer; that conversion is
    // undefined for NaN or infinity, hence the check.
    playable = d.keyframes.size() >= 3 && Finite(d.second[1]);
    float last = -INFINITY;
    for (size_t i = 0; playable && i + 2 < d.keyframes.size(); i += 3) {
      // Times may repeat but not go back, because KeyframeValue searches them in order.
      playable = Finite(d.keyframes[i]) && Finite(d.keyframes[i + 1]) && d.keyframes[i] >= last;
      last = d.keyframes[i];
    }
  }
  if (!playable) {
    if (d.kind == kLabelAnimationTrack && !m_trackRefusalSaid) {
      m_trackRefusalSaid = true;
      VELD_LOGW(kServicesTag, "[this=%p]track animations have no property to play on", static_cast<void*>(this));
    }
    // A refused description leaves whatever the item is already playing untouched.
    return false;
  }
  // An item plays one description: a new one replaces it.
  if (d.itemId >= 0) {
    // Descriptions with a negative item id are not matched against each other, so several of them
    // can play side by side.
    m_playing.erase(std::remove_if(m_playing.begin(), m_playing.end(),
                                   [&d](const Playing& p) { return p.description.itemId == d.itemId; }),
                    m_playing.end());
  }
  Playing playing;
  playing.description = d;
  playing.start = m_clock();
  m_playing.push_back(std::move(playing));
  publishCount();
  return true;
}

void LabelAnimationService::stop(int32_t itemId) {
  // A pausedAt below 0 means running. Stopping twice keeps the first pause time, so the frozen
  // position does not move.
  const int64_t now = m_clock();
  for (Playing& p : m_playing)
    if (p.description.itemId == itemId && p.pausedAt < 0) p.pausedAt = now;
}

void LabelAnimationService::resume(int32_t itemId) {
  const int64_t now = m_clock();
  for (Playing& p : m_playing) {
    if (p.description.itemId != itemId || p.pausedAt < 0) continue;
    // Moves the start by the length of the pause. Started at 1000, paused at 1300 and resumed at
    // 1500, the start becomes 1200 and the elapsed time is still 300.
    p.start += now - p.pausedAt;
    p.pausedAt = -1;
  }
}

// Removes the item's animations without writing an end value, so the properties keep what was last
// written.
void LabelAnimationService::release(int32_t itemId) {
  m_playing.erase(std::remove_if(m_playing.begin(), m_playing.end(),
                                 [itemId](const Playing& p) { return p.description.itemId == itemId; }),
                  m_playing.end());
  publishCount();
}

double LabelAnimationService::valueAt(const LabelAnimationDescription& d, int64_t elapsed, bool* ended) {
  *ended = false;
  if (d.kind == kLabelAnimationKeyframes) {
    // The index finds the time of the last whole triplet: 7 floats give 7 / 3 * 3 - 3 = 3. It
    // needs at least one triplet, which add has checked.
    const double length = d.keyframes[d.keyframes.size() / 3 * 3 - 3] - d.keyframes[0];
    double at = static_cast<double>(elapsed);
    if (length <= 0.0 || (d.mode == 0 && at >= length)) {
      *ended = d.mode == 0 || length <= 0.0;
      at = length;
    } else if (d.mode == 1) {
      at = std::fmod(at, length);
    } else if (d.mode == 2) {
      // Mode 2 runs forth and back. With a length of 100, an elapsed 150 stays 150 in the 200
      // cycle and is mirrored to 50.
      at = std::fmod(at, 2.0 * length);
      if (at > length) at = 2.0 * length - at;
    }
    return KeyframeValue(d.keyframes, d.keyframes[0] + at);
  }
  const double duration = std::max(0.0, static_cast<double>(d.second[0]));
  // Stays 1 when the duration is zero or a single run is over, so the last value written is
  // exactly the end value.
  double t = 1.0;
  if (duration <= 0.0) {
    *ended = true;
  } else {
    const double phase = static_cast<double>(elapsed) / duration;
    if (d.mode == 1) {
      // Mode 1 starts over after each duration: phase 2.25 gives 0.25. Mode 2 below turns back
      // instead, so phase 1.25 gives 0.75.
      t = phase - std::floor(phase);
    } else if (d.mode == 2) {
      const double back = std::fmod(phase, 2.0);
      t = back > 1.0 ? 2.0 - back : back;
    } else if (phase >= 1.0) {
      *ended = true;
    } else {
      t = phase;
    }
  }
  double value = d.first[0] + (d.first[1] - d.first[0]) * Ease(d.timing, t);
  if (d.kind == kLabelAnimationMoveInt) value = std::round(value);
  return value;
}

void LabelAnimationService::write(const LabelAnimationDescription& d, float value) {
  for (const LabelAnimationTarget& target : d.targets) {
    // Only property targets carrying the written flag are served; the value then goes to each of
    // the item's properties of that kind.
    if (target.kind != kLabelAnimationTargetProperty || (target.flags & kLabelAnimationTargetWritten) == 0) continue;
    for (const vitrel::SmartPtr<ItemProperty>& property : d.properties)
      if (property && property->getKind() == target.value) property->setValue(value);
  }
}

void LabelAnimationService::step() {
  if (m_playing.empty()) return;
  const int64_t now = m_clock();
  size_t kept = 0;
  for (size_t i = 0; i < m_playing.size(); ++i) {
    Playing& p = m_playing[i];
    bool ended = false;
    const int64_t delay = static_cast<int64_t>(std::max(0.0f, p.description.second[1]));
    // A paused animation is measured at its pause time, so it keeps writing the same value.
    // Started at 1000 with a delay of 200, it is at 300 when the clock reads 1500.
    const int64_t at = (p.pausedAt >= 0 ? p.pausedAt : now) - p.start - delay;
    // Before its delay an animation writes nothing: the item keeps its look.
    if (at >= 0) write(p.description, static_cast<float>(valueAt(p.description, at, &ended)));
    // Dropped only after its end value was written above. A paused animation stays even at its
    // end, and goes in the first step after resume.
    if (ended && p.pausedAt < 0) continue;
    // Closes the gaps in place, keeping the order; the test avoids moving an element onto itself.
    if (kept != i) m_playing[kept] = std::move(p);
    ++kept;
  }
  m_playing.resize(kept);
  publishCount();
}

bool LabelAnimationService::isPlaying() const { return m_playingCount.load(std::memory_order_acquire) != 0; }

size_t LabelAnimationService::playingCount() const { return m_playingCount.load(std::memory_order_acquire); }

// Copies the list itself without a lock, unlike the atomic count above, so it must not run while
// another thread adds, steps or releases.
std::vector<LabelAnimationDescription> LabelAnimationService::playing() const {
  std::vector<LabelAnimationDescription> out;
  out.reserve(m_playing.size());
  for (const Playing& p : m_playing) out.push_back(p.description);
  return out;
}

vitrel::SmartPtr<LabelAnimationService> FindLabelAnimationService(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kLabelAnimationService);
}

// ---------------------------------------------------------------------------
// Main-map hook

bool MainMapHookService::buildingIsPublished() const {
  qtk::SharedSnapshot<std::vector<std::string>>::Read published(m_texts);
  // Nothing published yet counts as an empty batch. Only the first m_buildingCount strings belong
  // to the current batch; those behind them are leftovers kept for their storage.
  const size_t count = published.get() != nullptr ? published->size() : 0;
  if (count != m_buildingCount) return false;
  for (size_t i = 0; i < count; ++i)
    if ((*published)[i] != m_building[i]) return false;
  return true;
}

void MainMapHookService::beginBatch() {
  // The batch built so far is whole: readers see it from now on.
  if (!buildingIsPublished()) {
    // Publishes a copy, so refilling m_building does not disturb readers. An unchanged batch skips
    // the copy, yet the batch counter below still rises.
    m_texts.Publish(std::make_shared<const std::vector<std::string>>(
        m_building.begin(), m_building.begin() + static_cast<std::ptrdiff_t>(m_buildingCount)));
  }
  m_batches.fetch_add(1, std::memory_order_acq_rel);
  // The strings keep their room for the next batch.
  m_buildingCount = 0;
}

bool MainMapHookService::HookText(const MainMapHookRecord& record, std::string* text) {
  char buffer[kHookTextMaxBytes];
  const size_t n = FormatHookText(record, buffer);
  if (n == 0) return false;
  text->assign(buffer, n);
  return true;
}

size_t MainMapHookService::FormatHookText(const MainMapHookRecord& record, char (&buffer)[kHookTextMaxBytes]) {
  for (double v : record.position)
    if (!std::isfinite(v)) return 0;
  // Twenty characters are enough for a 64-bit decimal number with its sign.
  if (record.idText.empty() || record.idText.size() > 20) return 0;
  for (size_t i = 0; i < record.idText.size(); ++i) {
    const char c = record.idText[i];
    // Only digits and one leading minus pass, so the id can stand between quotes without escaping:
    // "-12" is accepted, "-" and "1-2" are not.
    if (!((c >= '0' && c <= '9') || (i == 0 && c == '-' && record.idText.size() > 1))) return 0;
  }
  // The text begins with a comma because it is a fragment that continues a JSON object, not an
  // object of its own.
  const int n =
      snprintf(buffer, sizeof(buffer), ",\"click_id\":\"%s\",\"fc\":\"%s\",\"x\":%f,\"y\":%f,\"z\":%f,\"type\":%d",
               record.idText.c_str(), kMainMapHookSource, record.position[0], record.position[1], record.position[2],
               record.kind);
  // snprintf returns the length the whole text would need, so a result at or above the buffer size
  // means it was cut; such a record is refused rather than passed on broken.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(buffer)) return 0;
  return static_cast<size_t>(n);
}

void MainMapHookService::add(const MainMapHookRecord& record) {
  char buffer[kHookTextMaxBytes];
  // Formatting comes before the limit check, so a refused record neither takes a place in the
  // batch nor sets off the overflow warning.
  const size_t n = FormatHookText(record, buffer);
  if (n == 0) return;
  if (m_buildingCount >= kMaxHookRecordsPerBatch) {
    if (!m_overflowSaid) {
      m_overflowSaid = true;
      VELD_LOGW(kServicesTag, "[this=%p]more than %zu hooked items in a pass; the rest are left out",
                static_cast<void*>(this), kMaxHookRecordsPerBatch);
    }
    return;
  }
  // Grows only when no string from an earlier batch is free; otherwise assign reuses that string's
  // storage.
  if (m_buildingCount == m_building.size()) m_building.emplace_back();
  m_building[m_buildingCount++].assign(buffer, n);
}

int32_t MainMapHookService::batchCount() const { return m_batches.load(std::memory_order_acquire); }

std::vector<std::string> MainMapHookService::texts() const {
  qtk::SharedSnapshot<std::vector<std::string>>::Read published(m_texts);
  return published.get() != nullptr ? *published : std::vector<std::string>();
}

vitrel::SmartPtr<MainMapHookService> CreateMainMapHookService(vitrel::CreatorRegistry* registry) {
  if (registry == nullptr) return nullptr;
  vitrel::RefCounted* made = registry->Create(kMainMapHookServiceKey, 0);
  auto* service = dynamic_cast<MainMapHookService*>(made);
  if (service == nullptr) {
    // Something else under the key: its creator's reference goes.
    if (made != nullptr) made->Release();
    return nullptr;
  }
  // Adopt takes over the reference that Create handed out, without adding another.
  return vitrel::SmartPtr<MainMapHookService>::Adopt(service);
}

namespace {

// Hands out the one service of its view, with a new reference each time.
class MainMapHookCreator : public vitrel::Creator {
 public:
  MainMapHookCreator() : m_service(vitrel::MakeSmart<MainMapHookService>()) {}
  vitrel::RefCounted* Create(uint32_t) override {
    // This reference belongs to the caller and is matched by the Adopt or Release in
    // CreateMainMapHookService; without it the shared service would be released too often.
    m_service->AddRef();
    return m_service.Get();
  }
  const vitrel::SmartPtr<MainMapHookService>& service() const { return m_service; }

 private:
  const vitrel::SmartPtr<MainMapHookService> m_service;
};

}  // namespace

vitrel::SmartPtr<MainMapHookService> RegisterMainMapHookService(vitrel::CreatorRegistry* registry) {
  if (registry == nullptr) return nullptr;
  vitrel::SmartPtr<MainMapHookCreator> creator = vitrel::MakeSmart<MainMapHookCreator>();
  if (!registry->Register(kMainMapHookServiceKey, creator.Get())) return nullptr;
  // This is the same object that later Create calls hand out, so records added through one
  // reference reach readers holding another.
  return creator->service();
}

}  // namespace veld
