// The view services of filter evaluation over a view's framework: its
// camera zoom, frame time and low-device mode, the view's frequency cache
// and feature-code registry, label refreshes through the view's callback
// and renders through the frame requests.
//
// Threads: the view's logic thread.
#pragma once

#include <functional>

#include "smartmap/filters/smart_actions.h"
#include "smartmap/filters/smart_evaluate.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {
class MapFrequencyCache;
}  // namespace veld

namespace smartmap {
namespace expression {

class FrameworkEvaluateServices : public EvaluateServices {
 public:
  // Any of the pointers may be null: what needs it answers its default.
  FrameworkEvaluateServices(vitrel::Framework* framework, veld::MapFrequencyCache* frequencies,
                            FeatureCodeItems* featureCodes, std::function<void()> refreshLabels)
      : m_framework(framework),
        m_frequencies(frequencies),
        m_featureCodes(featureCodes),
        m_refreshLabels(std::move(refreshLabels)) {}

  float zoomLevel() override;
  // The record of the feature from the view's frequency cache (loaded into
  // it); false without a cache.
  bool lookupFrequency(uint64_t key, FrequencyRecord& record) override;
  bool isLowDeviceMode() override;
  int64_t nowMillis() override;
  int64_t nowSeconds() override;
  void refreshLabels() override;
  void requireRender(int32_t reason) override;
  FeatureCodeItems* featureCodeItems() override { return m_featureCodes; }
  int64_t frameTimeMs() override;
  // From the view camera's eye (its target plus the eye offset) to the
  // position at level 20, the east-west difference taken across the
  // nearer side of the world; false without a map camera.
  bool cameraDistance(double lon, double lat, double height, double& out) override;

 private:
  vitrel::Framework* m_framework;
  veld::MapFrequencyCache* m_frequencies;
  FeatureCodeItems* m_featureCodes;
  std::function<void()> m_refreshLabels;
};

}  // namespace expression
}  // namespace smartmap
