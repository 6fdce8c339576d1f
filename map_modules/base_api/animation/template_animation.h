// Template animations: timed animations made of attribute tracks that write
// into animation attributes (above all the map posture's camera attributes).
// The kinds (template_animation_kinds.h) build the tracks; the animation
// controller (map_animation_manager.h) runs them once per logic frame.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "map_modules/base_api/animation/attribute_track.h"
#include "map_modules/components/animation_attribute.h"
#include "render/base/ref_counted.h"

struct TemplateAnimationHeader;
struct TemplateAnimationRecord;

// Classes of template animations; the runtime counts types 1 and 2.
enum AnimationElementType : int32_t {
  kAnimationElementNone = 0,
  kAnimationElementCamera = 1,
  kAnimationElementSecond = 2,
};

// The level the camera data path gives its animations.
inline constexpr int32_t kTemplateAnimationCameraLevel = 30;
// A value of the record that the caller did not give.
inline constexpr double kTemplateAnimationUnset = -9999.0;

// The value record of a kind: timing, the start values read from the map
// posture and the end values of the request. Each kind reads the fields it
// needs; fields left at kTemplateAnimationUnset are not given.
struct TemplateAnimationValues {
  // Timing.
  int32_t duration = 0;  // ms
  int32_t delay = 0;     // ms before the first frame
  int32_t level = kTemplateAnimationCameraLevel;

  // Start values (from the posture).
  double startRoll = kTemplateAnimationUnset;   // degrees
  double startPitch = kTemplateAnimationUnset;  // degrees
  double startZoom = kTemplateAnimationUnset;
  double startCenter[3] = {kTemplateAnimationUnset, kTemplateAnimationUnset, 0.0};  // world x, y, height
  double startProjectionCenter[2] = {kTemplateAnimationUnset, kTemplateAnimationUnset};
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  double pixelUnitLength = 0.0;  // world length of max(width, height) pixels
  double minZoom = 0.0;
  double maxZoom = 0.0;
  double cameraZoomScale = 1.0;
  double maxPitch = 0.0;  // the maximum pitch at the current zoom
  bool cameraFlag = false;
  double frameworkValue = 0.0;

  // End values (from the request).
  double endRoll = kTemplateAnimationUnset;
  double endPitch = kTemplateAnimationUnset;
  double endZoom = kTemplateAnimationUnset;
  double endCenter[3] = {kTemplateAnimationUnset, kTemplateAnimationUnset, kTemplateAnimationUnset};
  double endProjectionCenter[2] = {kTemplateAnimationUnset, kTemplateAnimationUnset};
  double pivot[2] = {kTemplateAnimationUnset, kTemplateAnimationUnset};  // screen pixels
  bool autoDuration = false;  // derive the duration from the travelled distance
  bool flyToMode4 = false;    // use mode 4 of the fly-to curve
  int32_t mapRect[4] = {0, 0, 0, 0};
  int32_t screenRect[4] = {0, 0, 0, 0};
  bool pathFlag = false;
  std::vector<double> pathX;
  std::vector<double> pathY;
  std::vector<double> pathZ;
  std::vector<double> pathExtra;
};

class TemplateAnimation : public vitrel::RefCounted {
 public:
  TemplateAnimation() = default;
  ~TemplateAnimation() override {}
  TemplateAnimation(const TemplateAnimation&) = delete;
  TemplateAnimation& operator=(const TemplateAnimation&) = delete;

  // Builds the tracks and picks their curves (per kind).
  virtual void setup() {}
  // One frame: every track steps against the attributes of its key, then
  // the state attributes (key 1) get the public state. An animation without
  // attributes ends at once.
  virtual void step();
  // Every track chain ends (state 5); state attributes become 3.
  virtual void forceEnd();
  // Track chains pause; state attributes become 1.
  virtual void pause();
  // Track chains resume; state attributes become 0.
  virtual void resume();
  // The state of the first unfinished track chain; 5 when all are.
  virtual int32_t getState() const;
  // Files each attribute under its key.
  virtual void setAttributes(const Animation::AttributeList& attributes);
  // Starts every track against the attributes of its key.
  virtual void startTracks();
  // Takes the kind's value record; the base keeps the level.
  virtual void setValues(const TemplateAnimationValues& values);
  // Fills the tracks from a parameter record (BuildTemplateAnimation). The
  // base copies the advised frame rate; a kind then fills its tracks and
  // times every track from the header. Null leaves the tracks as built.
  virtual void applyParameters(const TemplateAnimationRecord* record);

  // True when an attribute id is changed by a track of this animation and by
  // a track of `other`.
  bool conflictsWith(const TemplateAnimation* other) const;
  // The translation track's smoothness measure; 0 without one.
  double deviation() const;

  // Appends a track chain (a reference is taken).
  void addTrack(Animation::AttributeTrack* track);
  const std::vector<vitrel::SmartPtr<Animation::AttributeTrack>>& getTracks() const { return m_tracks; }
  // The attributes filed under `key` (an empty list when none).
  const Animation::AttributeList& attributesOf(int32_t key) const;
  bool hasAttributes() const { return !m_attributes.empty(); }
  bool hasStateAttributes() const;
  // True when a state attribute holds 0 (ready).
  bool hasReadyStateAttribute() const;

  uint32_t getId() const { return m_id; }
  const std::string& getName() const { return m_name; }
  int32_t getToken() const { return m_token; }
  int32_t getTrace() const { return m_trace; }
  uint64_t getUserData() const { return m_userData; }
  uint64_t getTime() const { return m_time; }
  int32_t getElementType() const { return m_elementType; }
  int32_t getLevel() const { return m_level; }
  int32_t getFrameRate() const { return m_frameRate; }
  int32_t getCategory() const { return m_category; }

  void setId(uint32_t id) { m_id = id; }
  void setName(const std::string& name) { m_name = name; }
  void setToken(int32_t token) { m_token = token; }
  void setTrace(int32_t trace) { m_trace = trace; }
  void setUserData(uint64_t userData) { m_userData = userData; }
  void setTime(uint64_t time) { m_time = time; }
  void setElementType(int32_t type) { m_elementType = type; }
  void setLevel(int32_t level) { m_level = level; }
  void setFrameRate(int32_t rate) { m_frameRate = rate; }
  void setCategory(int32_t category) { m_category = category; }

 private:
  void setStateAttributes(int32_t state, bool flag);

  uint32_t m_id = 0;
  std::string m_name;
  int32_t m_token = 0;
  int32_t m_trace = 0;
  uint64_t m_userData = 0;
  uint64_t m_time = 0;
  int32_t m_elementType = kAnimationElementNone;
  int32_t m_level = 0;
  int32_t m_frameRate = 30;
  int32_t m_category = 0;
  std::vector<vitrel::SmartPtr<Animation::AttributeTrack>> m_tracks;
  std::map<int32_t, Animation::AttributeList> m_attributes;
};

// Times every track of `animation` (successors included) from the header:
// duration, delay and the two track options.
void TimeTemplateTracks(TemplateAnimation* animation, const TemplateAnimationHeader& header);
