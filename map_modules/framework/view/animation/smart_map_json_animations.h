// The animation documents of a smart-map scene: a JSON animation controller
// without a map view, bound to the scene and to its logic thread, whose
// steps run template animations on the scene's placemarks (each step's
// "tweenanimation" list). A step finishes when every tween entry reported
// its end through the scene's template-animation events.
//
// Threads: the scene's logic thread (host calls on any other fail).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/framework/view/animation/map_json_create_animations.h"
#include "smartmap/animation/json_animation_parser.h"

namespace smartmap {

class CZvSmartMapJSONCreateAnimations;

class CZvSmartMapAnimationTimeline : public veld::CMapAnimationTimeline {
 public:
  // One tween entry of the step: its placemark and name, and whether its
  // end was reported.
  struct TweenElement {
    std::string placemarkId;
    std::string name;
    bool done = false;
  };

  CZvSmartMapAnimationTimeline(SmartAnimationScene* scene, CZvSmartMapJSONCreateAnimations* controller);
  ~CZvSmartMapAnimationTimeline() override;

  // Reads the step's tween list (and, once, its template animations).
  // Always true.
  bool parseTweenAnimation(const std::string& text);
  // An event of the scene: a template animation of a placemark ended.
  void onTemplateAnimationEvent(const SmartAnimationEvent& event);

  void startAnimtaion() override;
  void showElement() override;
  void hideElement() override;
  void resetAnimation() override;
  void toString() const override {}

  const std::vector<std::string>& placemarkIds() const { return m_placemarkIds; }
  const std::vector<TweenElement>& tweens() const { return m_tweens; }
  const CZvSmartMapDataCache* templateData() const { return m_templateData.Get(); }
  void setTimelineId(int32_t id) { m_timelineId = id; }
  bool isPlaying() const { return m_playing; }

 private:
  void finish();

  SmartAnimationScene* m_scene;
  CZvSmartMapJSONCreateAnimations* m_controller;
  vitrel::SmartPtr<CZvSmartMapDataCache> m_templateData;
  std::vector<std::string> m_placemarkIds;
  std::vector<TweenElement> m_tweens;
  int32_t m_timelineId = -1;
  // Set by a start, cleared by the one finished report or a reset.
  bool m_playing = false;
};

class CZvSmartMapJSONCreateAnimations : public veld::CMapJSONCreateAnimations {
 public:
  CZvSmartMapJSONCreateAnimations(SmartAnimationScene* scene, uint64_t logicThreadId);
  ~CZvSmartMapJSONCreateAnimations() override;

  // Hands a scene event to every step.
  void onTemplateAnimationEvent(const SmartAnimationEvent& event);
  SmartAnimationScene* scene() const { return m_scene; }

 protected:
  std::unique_ptr<veld::CMapAnimationTimeline> makeTimeline(const veld::JsonAnimationStep& step) override;
  // The tween lists are read from the steps' text.
  bool readsStepText() const override { return true; }

 private:
  SmartAnimationScene* m_scene;
};

}  // namespace smartmap
