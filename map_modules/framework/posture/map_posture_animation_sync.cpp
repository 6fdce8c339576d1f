/*
 * Moves camera values that animations leave in a shared attribute set into the map posture, one
 * transfer per syncAnimAttr call. The set is built on first use: createAnimAttributes hands out
 * four attributes for animations to fill and flag, and syncAnimAttr later finds them by key, turns
 * flagged values into calls on the controls or the geometry, and clears the flags. The pivot is
 * read first because it decides whether translation, roll and zoom take the anchored geometry path
 * or the plain controls path. Before the set exists, and again after reset, a transfer does
 * nothing.
 */
#include "map_modules/framework/posture/map_posture_animation_sync.h"

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/components/animation_attribute.h"
#include "map_modules/framework/posture/map_posture_controls.h"
#include "map_modules/framework/posture/map_posture_geometry.h"
#include "map_modules/framework/posture/map_posture_state.h"

// Information lines of the posture's animation sync: only while the posture
// log is on.
#define POSTURE_ANIMATION_LOGI(...)                                                                    \
  do {                                                                                                 \
    if (m_state.logOn()) {                                                                             \
      ::veld::MapLogPrint(::veld::kMapLogInfo, kPostureAnimationTag, __func__, __LINE__, __VA_ARGS__); \
    }                                                                                                  \
  } while (0)

namespace veld {

namespace {

constexpr char kPostureAnimationTag[] = "animation";
// Pivot value meaning "no pivot".
constexpr float kPostureAnimationNoPivot = -3.4028235e38f;

}  // namespace

MapPostureAnimationSync::MapPostureAnimationSync(const MapPostureState& state, MapPostureControls& controls,
                                                 MapPostureGeometry& geometry)
    : m_state(state), m_controls(controls), m_geometry(geometry) {}

// Defaulted here and not in the header, because the unique_ptr member needs the full type of
// AnimationAttributeSet, which the header only forward declares.
MapPostureAnimationSync::~MapPostureAnimationSync() = default;

// Values flagged but not yet transferred are dropped with the set. The next createAnimAttributes
// call builds a new one, so an animation has to fetch its attributes again after a reset.
void MapPostureAnimationSync::reset() { m_attributes.reset(); }

AnimationAttributeSet* MapPostureAnimationSync::attributeSet() {
  if (m_attributes == nullptr) m_attributes = std::make_unique<AnimationAttributeSet>();
  return m_attributes.get();
}

// The caller must pass room for four pointers. The order is fixed: transform, zoom, projection
// centre, pivot. Repeated calls work on the same set until reset.
void MapPostureAnimationSync::createAnimAttributes(vitrel::SmartPtr<AnimationAttribute> out[4]) {
  AnimationAttributeSet* set = attributeSet();
  out[0] = set->FindOrCreate(kAnimAttrKeyTransform);
  out[1] = set->FindOrCreate(kAnimAttrKeyZoom);
  out[2] = set->FindOrCreate(kAnimAttrKeyProjectionCenter);
  out[3] = set->FindOrCreate(kAnimAttrKeyPivot);
}

void MapPostureAnimationSync::syncAnimAttr() {
  // Tests the member directly instead of calling attributeSet(), so that a frame without
  // animations does not create a set.
  if (m_attributes == nullptr) return;
  float px = kPostureAnimationNoPivot;
  float py = kPostureAnimationNoPivot;
  if (vitrel::SmartPtr<AnimationAttribute> pivot = m_attributes->Find(kAnimAttrKeyPivot)) {
    if (pivot->hasFlag(kAnimAttrFlagPivot)) {
      px = pivot->getValueX();
      py = pivot->getValueY();
    }
    // Cleared even when the pivot flag was not set, so a pivot counts for this one transfer only
    // and must be flagged again for the next.
    pivot->clearFlags();
  }
  // Only x decides. The no-pivot value is far below zero, so it gives false, while a pivot at x =
  // 0 on the border still anchors.
  const bool anchored = px >= 0.0f;

  if (vitrel::SmartPtr<AnimationAttribute> camera = m_attributes->Find(kAnimAttrKeyTransform)) {
    if (camera->getFlags() != 0) {
      if (camera->hasFlag(kAnimAttrFlagTranslation)) {
        // The translation is a target position in the three coordinates that setMapCenter takes,
        // not an offset from the current centre.
        const double* t = camera->getTranslation();
        if (anchored) {
          m_geometry.SetMapCenterWithAnchor(t[0], t[1], t[2], px, py);
          POSTURE_ANIMATION_LOGI("[this=%p][engineid=%d]translation:%f,%f,%f, pivot:%f,%f", m_state.owner,
                                 m_state.engineId, t[0], t[1], t[2], static_cast<double>(px), static_cast<double>(py));
        } else {
          m_controls.setMapCenter(t[0], t[1], t[2]);
          POSTURE_ANIMATION_LOGI("[this=%p][engineid=%d]translation:%f,%f,%f", m_state.owner, m_state.engineId, t[0],
                                 t[1], t[2]);
        }
      }
      if (camera->hasFlag(kAnimAttrFlagPitch)) {
        POSTURE_ANIMATION_LOGI("[this=%p][engineid=%d]pitchAngle:%f", m_state.owner, m_state.engineId,
                               camera->getPitch());
        // Runs before the zoom below, so setPitchAngle caps the pitch by the maximum of the zoom
        // level the camera has at this point. A zoom change in the same transfer then fits the
        // pitch again in setZoomLevel.
        m_controls.setPitchAngle(static_cast<float>(camera->getPitch()));
      }
      if (camera->hasFlag(kAnimAttrFlagYaw)) {
        // The map camera has no yaw of its own.
        POSTURE_ANIMATION_LOGI("[this=%p][engineid=%d]yawAngle:%f", m_state.owner, m_state.engineId, camera->getYaw());
      }
      if (camera->hasFlag(kAnimAttrFlagRoll)) {
        const float roll = static_cast<float>(camera->getRoll());
        if (anchored) {
          m_geometry.SetHeadingWithAnchor(roll, px, py);
          POSTURE_ANIMATION_LOGI("[this=%p][engineid=%d]roll:%f, pivot(%f,%f)", m_state.owner, m_state.engineId,
                                 static_cast<double>(roll), static_cast<double>(px), static_cast<double>(py));
        } else {
          m_controls.setRollAngle(roll);
          POSTURE_ANIMATION_LOGI("[this=%p][engineid=%d]roll:%f", m_state.owner, m_state.engineId,
                                 static_cast<double>(roll));
        }
      }
      // Clears the whole transform at once, including a yaw flag that was only logged; otherwise
      // the same translation would be applied again at each transfer and undo later moves of the
      // map.
      camera->clearFlags();
    }
  }

  if (vitrel::SmartPtr<AnimationAttribute> zoom = m_attributes->Find(kAnimAttrKeyZoom)) {
    if (zoom->hasFlag(kAnimAttrFlagZoom)) {
      const float level = zoom->getValue();
      if (anchored) {
        m_geometry.SetZoomerWithAnchor(level, px, py);
        POSTURE_ANIMATION_LOGI("[this=%p][engineid=%d]zoom:%f pivot(%f,%f)", m_state.owner, m_state.engineId,
                               static_cast<double>(level), static_cast<double>(px), static_cast<double>(py));
      } else {
        m_controls.setZoomLevel(level);
        POSTURE_ANIMATION_LOGI("[this=%p][engineid=%d]zoom:%f", m_state.owner, m_state.engineId,
                               static_cast<double>(level));
      }
      // Cleared only after the level was handed over, so an animation that stops writing leaves
      // the zoom free for other callers.
      zoom->clearFlags();
    }
  }

  if (vitrel::SmartPtr<AnimationAttribute> centre = m_attributes->Find(kAnimAttrKeyProjectionCenter)) {
    if (centre->hasFlag(kAnimAttrFlagProjectionCenter)) {
      POSTURE_ANIMATION_LOGI("[this=%p][engineid=%d]projectCenter :%f,%f", m_state.owner, m_state.engineId,
                             static_cast<double>(centre->getValueX()), static_cast<double>(centre->getValueY()));
      // Passes pixel coordinates, which setProjectionCenter turns into fractions of the viewport.
      // The pivot has no influence on this step.
      m_controls.setProjectionCenter(centre->getValueX(), centre->getValueY());
      centre->clearFlags();
    }
  }
}

}  // namespace veld

#undef POSTURE_ANIMATION_LOGI
