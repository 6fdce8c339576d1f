// The animation readers of the document walk: animated objects (their
// items and a scale animation each), the camera timeline and the template
// animations.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "smartmap/kml_parser.h"
#include "smartmap/smart_log.h"
#include "smartmap/smart_scene_records.h"

namespace smartmap {

namespace {

// The scale animation of animated objects.
constexpr int32_t kScaleAnimationKind = 1003;
// Single precision: widened to double this is about 0.89999998, so changing the type would change
// the value.
constexpr float kScaleFrom = 0.9f;
constexpr double kScaleTo = 1.0;
// Animated objects whose v_1_or_3 field holds one of these fill mode 0.
constexpr int32_t kFillModeZeroA = 1;
constexpr int32_t kFillModeZeroB = 3;
// Template timings: the status value, and the defaults of absent fields.
constexpr int32_t kTemplateStatus = 4;
constexpr int32_t kTemplateDuration = 2000;
constexpr int32_t kFillModeOther = 2;

// Lets 0 and 1 through and turns anything else, including an absent field, into 2.
int32_t TemplateFillMode(const smartmap_rec_TemplateTiming& timing) {
  if (!timing.has_fill_mode) return kFillModeOther;
  return timing.fill_mode == 0 || timing.fill_mode == 1 ? static_cast<int32_t>(timing.fill_mode) : kFillModeOther;
}

// Lets 1 and 2 through; a missing or different value, such as 3, becomes 0.
int32_t TemplateRepeatMode(const smartmap_rec_TemplateTiming& timing) {
  if (!timing.has_repeat_mode) return 0;
  return timing.repeat_mode == 1 || timing.repeat_mode == 2 ? timing.repeat_mode : 0;
}

}  // namespace

// Handles one section per call and appends its results to the lists of m_cache, so the order of
// calls is the order of the animations there.
void KmlParser::ParserDocumentObjects(const smartmap_proto_kml_Document& document, int32_t section) {
  switch (section) {
    case kSectionAnimatedObjects:
      for (const smartmap_rec_AnimatedObject& animated :
           RecordList<smartmap_rec_AnimatedObject>(document.animated_objects)) {
        // Reads the object's own content; the animation built next refers to it by placemark id
        // and is appended whether or not this call made a record.
        ParserOneObject(animated.the_object);
        auto animation = vitrel::MakeSmart<CZvSmartMapAnimationData>();
        animation->addTarget(RecordString(animated.the_object.placemark_id));
        animation->m_strName = RecordString(animated.animation_name);
        // An absent field reads as 2, which matches neither of the values tested below.
        const int32_t fillField = animated.has_v_1_or_3_sets ? animated.v_1_or_3_sets : kFillModeOther;
        // If none of the three conditions holds, m_nFillMode keeps the value the new animation
        // started with.
        if ((animated.has_true_sets_fill_mode && animated.true_sets_fill_mode) || fillField == kFillModeZeroA ||
            fillField == kFillModeZeroB) {
          animation->m_nFillMode = 0;
        }
        // The keyframes write into one animation, so for a field set by several of them the last
        // one counts.
        for (const smartmap_rec_AnimationKeyframe& keyframe :
             RecordList<smartmap_rec_AnimationKeyframe>(animated.keyframes)) {
          animation->m_nStartOffset = keyframe.has_start_offset ? keyframe.start_offset : 0;
          // The start offset above is taken even from a keyframe without timing; the remaining
          // fields need the timing and keep what an earlier keyframe gave them.
          if (!keyframe.has_timing) continue;
          const smartmap_rec_KeyframeTiming& timing = keyframe.timing;
          animation->m_nRepeatMode = timing.has_repeat_mode ? timing.repeat_mode : 0;
          animation->m_nRepeatCount = timing.has_repeat_count ? timing.repeat_count : 1;
          animation->m_nStatus = 0;
          animation->m_nAnimKind = kScaleAnimationKind;
          // The timing's duration wins over the keyframe's fallback, and with neither it is 0.
          double duration = 0.0;
          if (timing.has_duration) {
            duration = timing.duration;
          } else if (keyframe.has_duration_fallback) {
            duration = keyframe.duration_fallback;
          }
          // A plain cast of a double outside the int32_t range would be undefined, hence
          // ClampedCast.
          animation->m_nDuration = ClampedCast<int32_t>(duration);
          animation->setParam("fromScale", kScaleFrom);
          animation->setParam("toScale", kScaleTo);
        }
        m_cache->m_animations.push_back(animation);
      }
      break;
    case kSectionTimeline:
      if (document.has_animation_timeline) {
        const smartmap_pb_slot& animations = document.animation_timeline.animations;
        ParserTimelineAnimation(
            animations, RecordList<smartmap_rec_smartmap_proto_kml_animationtimeline_Animation>(animations).size());
      }
      break;
    case kSectionTemplates:
      ParserTemplateAnimation(
          document.template_animations,
          RecordList<smartmap_rec_smartmap_proto_kml_animation_TemplateAnimation>(document.template_animations).size());
      break;
    default:
      break;
  }
}

// Looks up the object's style first, because the outcome decides which kind of record
// CreateObjectData makes. The record is then filled from the object, and the Lottie, particle and
// skeleton readers build their items from it, so the shared fields have to be in place before
// those readers run.
void KmlParser::ParserOneObject(const smartmap_rec_smartmap_proto_kml_animation_AnimationObject& object) {
  const std::string name = RecordString(object.name);
  const std::string styleUrl = RecordString(object.style_url);
  // Stays false without a resource manager, with m_styleByUrl off, or when the URL's key finds no
  // style.
  bool resolved = false;
  CZvSmartMapResourceManager* manager = m_cache->resourceManager();
  if (manager != nullptr && m_styleByUrl) {
    std::vector<SmartStylePtr> styles;
    manager->FindStyleRecords(SmartStyleKey(styleUrl), kNormalStylePair, styles);
    resolved = !styles.empty();
  }
  SMART_LOGI(
      "[this=%p]placemarkId:%s, name:%s featureCode:%s, priority:%d, rank:%f, styleUrl:%s, styleKey:%ld, "
      "minZoom:%d, maxZoom:%d, clickable:%d",
      static_cast<void*>(this), RecordString(object.placemark_id).c_str(), name.c_str(),
      RecordString(object.feature_code).c_str(), object.priority, object.rank, styleUrl.c_str(),
      static_cast<long>(object.style_key), object.minimum_zoom, object.maximum_zoom, object.tracked);
  vitrel::SmartPtr<CZvSmartMapData> record = CreateObjectData(object, resolved);
  // An object that matches no kind ends here and leaves nothing in the cache.
  if (!record) return;
  // These three are written only when present, so an absent field keeps the record's initial
  // value.
  if (RecordHas(object.feature_code)) record->m_strFeatureCode = RecordString(object.feature_code);
  if (object.has_style_key) record->m_nStyleKey = object.style_key;
  if (object.has_style_state) record->m_nStyleState = MapStyleState(object.style_state);
  ParserObjectProperty(record.Get(), object);
  if (object.has_lottie_object) {
    // Overrides what ParserObjectProperty stored: there an absent flag counts as tracked, here as
    // not tracked. It has to precede the reader, which copies the flag into the item, and it stays
    // in force for the particle and skeleton readers below.
    record->m_display.m_bTracked = object.has_tracked && object.tracked ? 1 : 0;
    ParserLottieObject(record.Get(), name, object.lottie_object, m_cache);
  }
  if (object.has_particle_object) ParserParticleObject(record.Get(), name, object.particle_object, m_cache);
  if (object.has_skeleton_object) ParserSkeletonObject(record.Get(), name, object.skeleton_object);
}

// With a resolved style, point geometry is the one thing that yields a record; an object with a
// style and a Lottie part but no point gives none. Without a style the first part present decides,
// in the order Lottie, particle, skeleton. The kind does not limit the caller, which reads every
// part the object has.
vitrel::SmartPtr<CZvSmartMapData> KmlParser::CreateObjectData(
    const smartmap_rec_smartmap_proto_kml_animation_AnimationObject& object, bool stylesResolved) {
  int32_t kind = kSmartKindNone;
  if (stylesResolved) {
    if (object.has_point_geometry) kind = kSmartKindPoint;
  } else if (object.has_lottie_object) {
    kind = kSmartKindLottie;
  } else if (object.has_particle_object) {
    kind = kSmartKindParticle;
  } else if (object.has_skeleton_object) {
    kind = kSmartKindSkeleton;
  }
  if (kind == kSmartKindNone) return vitrel::SmartPtr<CZvSmartMapData>();
  return vitrel::MakeSmart<CZvSmartMapData>(kind);
}

void KmlParser::ParserObjectProperty(CZvSmartMapData* record,
                                     const smartmap_rec_smartmap_proto_kml_animation_AnimationObject& object) {
  SmartDisplayRecord& display = record->m_display;
  // Absent bounds fall back one by one: an object with just a minimum of 10 is shown from 10 to
  // 20.
  display.m_nDisplayMinZoom = object.has_minimum_zoom ? object.minimum_zoom : 3;
  display.m_nDisplayMaxZoom = object.has_maximum_zoom ? object.maximum_zoom : 20;
  DisplayOrder(display, object.priority, object.has_rank, object.rank);
  display.m_bTracked = (!object.has_tracked || object.tracked) ? 1 : 0;
  record->m_strPlacemarkId = RecordString(object.placemark_id);
  for (const smartmap_rec_KeyValue& pair : RecordList<smartmap_rec_KeyValue>(object.properties)) {
    // A repeated name keeps its last value.
    record->m_mapProperties[RecordString(pair.name)] = RecordString(pair.value);
  }
  ReadEvents(record, object.event_bindings);
}

void KmlParser::ParserTimelineAnimation(const smartmap_pb_slot& animations, size_t count) {
  SMART_LOGI("[this=%p]nTimelineAnimationCount %d \n", static_cast<void*>(this), static_cast<int>(count));
  RecordList<smartmap_rec_smartmap_proto_kml_animationtimeline_Animation> list(animations);
  // Bounded by both the list and count, so a larger count cannot index past the end.
  for (size_t i = 0; i < list.size() && i < count; ++i) {
    const smartmap_rec_smartmap_proto_kml_animationtimeline_Animation& record = list[i];
    auto timeline = vitrel::MakeSmart<CZvSmartMapTimelineData>();
    timeline->m_nIndex = static_cast<int32_t>(i);
    timeline->m_strName = RecordString(record.name);
    const smartmap_rec_TimelineStep& step = record.step;
    // Dereferenced unchecked: a new timeline must already own its step.
    CZvSmartMapPostureStep& target = *timeline->m_pStep;
    target.m_nDelay = step.delay;
    target.m_nDuration = step.duration;
    target.m_nPitch = step.pitch;
    target.m_nZoomTo = step.zoomto;
    target.m_fHeading = step.heading;
    timeline->m_strExtendInfo = RecordString(step.extendinfo);
    // Single-precision values, as written; the buffer cuts the text.
    char moveTo[kMoveToTextChars + 1];
    // The cast to float comes before the scaling. Near 116 million, floats lie 8 apart, so
    // 116397126 turns into 116397128 first. snprintf ends the text with a null even when it has to
    // cut it.
    snprintf(moveTo, sizeof moveTo, "%lf,%lf,0",
             static_cast<double>(static_cast<float>(step.moveto.longitude) * kCoordinateScale),
             static_cast<double>(static_cast<float>(step.moveto.latitude) * kCoordinateScale));
    timeline->m_strMoveTo = moveTo;
    m_cache->m_timelines.push_back(timeline);
  }
}

void KmlParser::ParserTemplateAnimation(const smartmap_pb_slot& templates, size_t count) {
  SMART_LOGI("[this=%p]nTemplateAnimationCount %d \n", static_cast<void*>(this), static_cast<int>(count));
  RecordList<smartmap_rec_smartmap_proto_kml_animation_TemplateAnimation> list(templates);
  for (size_t i = 0; i < list.size() && i < count; ++i) {
    const smartmap_rec_smartmap_proto_kml_animation_TemplateAnimation& record = list[i];
    auto animation = vitrel::MakeSmart<CZvSmartMapAnimationData>();
    for (std::string_view target : RecordTexts(record.target_names)) animation->addTarget(std::string(target));
    animation->m_strName = RecordString(record.name);
    // Text that does not start with a number gives kind 0.
    animation->m_nAnimKind = atoi(RecordString(record.animation_kind).c_str());
    // A missing timing leaves these fields as the new animation has them, while an empty one
    // writes the defaults: status 4, fill mode 2, duration 2000, offset 0, one repeat, repeat mode
    // 0.
    if (record.has_timing) {
      const smartmap_rec_TemplateTiming& timing = record.timing;
      animation->m_nStatus = kTemplateStatus;
      animation->m_nFillMode = TemplateFillMode(timing);
      animation->m_nDuration = timing.has_duration ? timing.duration : kTemplateDuration;
      animation->m_nStartOffset = timing.has_start_offset ? timing.start_offset : 0;
      animation->m_nRepeatCount = timing.has_repeat_count ? timing.repeat_count : 1;
      animation->m_nRepeatMode = TemplateRepeatMode(timing);
    }
    for (const smartmap_rec_KeyValue& pair : RecordList<smartmap_rec_KeyValue>(record.parameters)) {
      const std::string name = RecordString(pair.name);
      const std::string value = RecordString(pair.value);
      // Skipping empty values keeps atof from turning them into a parameter of 0. Other text that
      // is not numeric does become 0.
      if (name.empty() || value.empty()) continue;
      animation->setParam(name, atof(value.c_str()));
    }
    m_cache->m_animations.push_back(animation);
  }
}

}  // namespace smartmap
