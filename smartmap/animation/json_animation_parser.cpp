/*
 * Turns the tween list of an animation step into items added to the scene data cache. Parser walks
 * the list and hands each entry to ReadEntry, which gathers the target placemarks, reads the
 * entry's timing, then each set's timing, and makes an item for each known animation found in the
 * set. Repeat and fill values resolve from the inside out: animation, set, entry, fixed default.
 * Start offsets add up instead.
 */
#include "smartmap/animation/json_animation_parser.h"

#include "qtk/dyobj.h"
#include "qtk/number_cast.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

using qtk::dyobj::Dyobj;

constexpr char kTweenList[] = "tweenanimation";

// Every reader falls back to its default for a missing key and for a value
// of another type.
int32_t IntOr(const Dyobj& object, const char* key, int32_t fallback) {
  if (!object.HasMember(key)) return fallback;
  const Dyobj value = object.GetMember(key);
  int32_t out = 0;
  // Booleans count as 1 or 0, so a flag read as an integer, such as "vanishAfterEnd", may be
  // written as true or as 1.
  if (value.Kind() == qtk::dyobj::kDyobjBool) {
    bool flag = false;
    return value.Get(flag) ? (flag ? 1 : 0) : fallback;
  }
  return value.Get(out) ? out : fallback;
}

double DoubleOr(const Dyobj& object, const char* key, double fallback) {
  if (!object.HasMember(key)) return fallback;
  double out = 0.0;
  return object.GetMember(key).Get(out) ? out : fallback;
}

bool BoolOr(const Dyobj& object, const char* key, bool fallback) {
  if (!object.HasMember(key)) return fallback;
  bool out = false;
  return object.GetMember(key).Get(out) ? out : fallback;
}

std::string StringOf(const Dyobj& object, const char* key) {
  std::string out;
  if (object.HasMember(key)) object.GetMember(key).GetString(out);
  return out;
}

// Timing passed down from an entry to its sets and from a set to its animations. In the entry's
// copy the duration stays 0, because only a set or an animation supplies one.
struct Timing {
  int32_t startOffset = 0;
  int32_t duration = 0;
  bool fillBefore = false;
  int32_t repeatMode = 1;
  int32_t repeatCount = 1;
};

// One row ties a document key to the item kind it produces and to the parameters copied for it.
struct AnimationKind {
  const char* key;
  int32_t kind;
  // (document key, parameter name) pairs.
  const char* params[4][2];
};

// Alpha and scale share one kind and differ only in their parameter names, so a set holding both
// yields two items. Row order fixes the order of a set's items. Unused pairs are null, including
// the fourth one that the shorter rows leave out, and the copying loop skips them.
const AnimationKind kKinds[] = {
    {"translate",
     kTemplateAnimationTranslate,
     {{"fromXDelta", "fromPosX"}, {"fromYDelta", "fromPosY"}, {"toXDelta", "toPosX"}, {"toYDelta", "toPosY"}}},
    {"alpha", kTemplateAnimationValue, {{"fromAlpha", "fromAlpha"}, {"toAlpha", "toAlpha"}, {nullptr, nullptr}}},
    {"scale", kTemplateAnimationValue, {{"fromXScale", "fromScale"}, {"toXScale", "toScale"}, {nullptr, nullptr}}},
};

// Targets come from "placemarkID" first, then from the "placemarkIDs" array. The two are not
// merged, so an id named in both places is passed to addTarget twice.
void ReadEntry(const Dyobj& entry, CZvSmartMapDataCache* data, const void* self) {
  std::vector<std::string> placemarks;
  const std::string first = StringOf(entry, "placemarkID");
  if (!first.empty()) placemarks.push_back(first);
  if (entry.HasMember("animationObject")) {
    const Dyobj object = entry.GetMember("animationObject");
    if (object.HasMember("placemarkIDs")) {
      const Dyobj ids = object.GetMember("placemarkIDs");
      // Anything but an array counts as empty, so a single string under "placemarkIDs" adds no
      // target.
      const int32_t count = ids.Kind() == qtk::dyobj::kDyobjArray ? ids.Size() : 0;
      for (int32_t i = 0; i < count; ++i) {
        std::string id;
        if (ids.At(static_cast<uint32_t>(i)).GetString(id) && !id.empty()) placemarks.push_back(id);
      }
    }
  }
  if (placemarks.empty()) return;
  const int32_t initStatus = IntOr(entry, "initStatus", 0);
  Timing base;
  base.startOffset = IntOr(entry, "startOffset", 0);
  base.repeatMode = IntOr(entry, "repeatMode", 1);
  base.repeatCount = IntOr(entry, "repeatCount", 1);
  base.fillBefore = BoolOr(entry, "fillBefore", false);
  const bool vanish = IntOr(entry, "vanishAfterEnd", 0) != 0;
  const Dyobj sets = entry.GetMember("set");
  const int32_t setCount = sets.Kind() == qtk::dyobj::kDyobjArray ? sets.Size() : 0;
  SMART_LOGI("[this=%p]nSetCount %d \n", self, setCount);
  for (int32_t s = 0; s < setCount; ++s) {
    const Dyobj set = sets.At(static_cast<uint32_t>(s));
    // The set's offset defaults to 0 and not to the entry's, because the entry's offset is added
    // further down and would otherwise count twice.
    Timing phase;
    phase.startOffset = IntOr(set, "startOffset", 0);
    phase.duration = IntOr(set, "duration", 0);
    phase.fillBefore = BoolOr(set, "fillBefore", base.fillBefore);
    phase.repeatMode = IntOr(set, "repeatMode", base.repeatMode);
    phase.repeatCount = IntOr(set, "repeatCount", base.repeatCount);
    for (const AnimationKind& kind : kKinds) {
      if (!set.HasMember(kind.key)) continue;
      const Dyobj animation = set.GetMember(kind.key);
      auto item = vitrel::MakeSmart<CZvSmartMapAnimationData>();
      for (const std::string& id : placemarks) item->addTarget(id);
      item->m_nAnimKind = kind.kind;
      item->m_nStatus = initStatus;
      item->m_strName = StringOf(animation, "name");
      // An entry offset of 200 and a set offset of 300 give 500.
      item->m_nStartOffset = phase.startOffset + base.startOffset;
      // A duration of any number (1e120, NaN) saturates to the int32 range.
      item->m_nDuration = qtk::SaturatingCast<int32_t>(DoubleOr(animation, "duration", phase.duration));
      // With a repeatCount of 3 on the entry and none on the set, an animation gets 3 unless it
      // names its own.
      item->m_nRepeatMode = IntOr(animation, "repeatMode", phase.repeatMode);
      item->m_nRepeatCount = IntOr(animation, "repeatCount", phase.repeatCount);
      // A listed parameter that is absent from the document is stored as 0, not left out. Defaults
      // applied by later readers of the item therefore only affect names outside this row, such as
      // the scales of an alpha item.
      for (const auto& param : kind.params) {
        if (param[0] != nullptr) item->setParam(param[1], DoubleOr(animation, param[0], 0.0));
      }
      // Vanishing wins over "fillBefore" at every level.
      if (vanish) {
        item->m_nFillMode = kTemplateFillVanish;
      } else {
        item->m_nFillMode =
            BoolOr(animation, "fillBefore", phase.fillBefore) ? kTemplateFillBefore : kTemplateFillAfter;
      }
      data->addData(kSmartKindAnimation, SmartDataItemPtr(item.Get()));
    }
  }
}

}  // namespace

bool JsonAnimationParser::Parser(const char* text) {
  if (text == nullptr) {
    SMART_LOGI("[this=%p]NULL Data jsonString.\n", static_cast<void*>(this));
    return false;
  }
  SMART_LOGI("[this=%p]Begin Parser Json animation.\n", static_cast<void*>(this));
  Dyobj root(new qtk::dyobj::details::DyobjAllocator());
  // A null cache, malformed text or a missing list skips the reading but still ends in true, so
  // callers cannot take true to mean that items were added.
  if (m_data != nullptr && root.ParseJson(text) && root.HasMember(kTweenList)) {
    const Dyobj list = root.GetMember(kTweenList);
    const int32_t count = list.Kind() == qtk::dyobj::kDyobjArray ? list.Size() : 0;
    SMART_LOGI("[this=%p]nAnimationCount %d \n", static_cast<void*>(this), count);
    for (int32_t i = 0; i < count; ++i) ReadEntry(list.At(static_cast<uint32_t>(i)), m_data, this);
  }
  SMART_LOGI("[this=%p]End Parser Json animation.\n", static_cast<void*>(this));
  return true;
}

}  // namespace smartmap
