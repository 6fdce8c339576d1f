// What a map card kept of the marker operations and layouts it was given:
// the last XML and its parameters, the XML layouts, the parameter updates,
// the build counters, the fade its owner chose at the last layout and
// whether it took one, and the last layout's render context. The card
// marker's decisions (rebuild, update, transition) are told apart by them.
//
// Threads: the logic thread (as the card).
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "map_modules/components/card_records.h"

namespace veld {

class CardBuildRecord {
 public:
  void noteXml(const std::string& xml) { xml_ = xml; }
  // A build from one XML with its parameters.
  void noteXmlBuild(const std::map<std::string, std::string>& params) {
    lastParams_ = params;
    ++xmlBuildCount_;
  }
  // A build from several XML layouts (the first one is the last XML).
  void noteXmlsBuild(const CardMarkerLayout& layout) {
    lastLayouts_ = layout;
    if (!layout.xmls.empty()) xml_ = layout.xmls.front();
    ++xmlsBuildCount_;
  }
  void noteParamUpdate(const std::vector<MapCardUpdateParam>& params) { paramUpdates_.push_back(params); }
  void noteFade(const CardAnimationRecord& fade, bool taken) {
    lastFade_ = fade;
    lastFadeTaken_ = taken;
  }
  void noteContext(const MarkerRenderContext& context) { lastContext_ = context; }

  int32_t xmlBuildCount() const { return xmlBuildCount_; }
  int32_t xmlsBuildCount() const { return xmlsBuildCount_; }
  const std::string& lastXml() const { return xml_; }
  const std::map<std::string, std::string>& lastParams() const { return lastParams_; }
  const std::vector<std::vector<MapCardUpdateParam>>& paramUpdates() const { return paramUpdates_; }
  const CardMarkerLayout& lastLayouts() const { return lastLayouts_; }
  const CardAnimationRecord& lastFade() const { return lastFade_; }
  bool lastFadeTaken() const { return lastFadeTaken_; }
  const MarkerRenderContext& lastContext() const { return lastContext_; }

 private:
  std::string xml_;
  int32_t xmlBuildCount_ = 0;
  int32_t xmlsBuildCount_ = 0;
  std::map<std::string, std::string> lastParams_;
  std::vector<std::vector<MapCardUpdateParam>> paramUpdates_;
  CardMarkerLayout lastLayouts_;
  CardAnimationRecord lastFade_;
  bool lastFadeTaken_ = false;
  MarkerRenderContext lastContext_;
};

}  // namespace veld
