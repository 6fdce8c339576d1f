// The exposure records of one map view: the view's exposure manager with
// its configuration, the POI note maker the label frame feeds, and the
// reader of the view's style version that the behaviour records carry.
//
// The user parameters own one of these; the label controller attaches it
// to the view when it binds, hands it the labels each frame shows (at the
// end of the label frame) and detaches it when it is released.
//
// Threads: the view's logic thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veld {
class BaseLabelItem;
}  // namespace veld

namespace veld {
class ExposureManager;
class IMapView;
class PoiExposureNoteMaker;
struct ExposureConfig;
struct ExposureRecommendation;
}  // namespace veld

class CZvMapExposure {
 public:
  // The frame time in milliseconds.
  using Clock = std::function<int64_t()>;
  // The version text of the view's current style (empty when none).
  using StyleVersionReader = std::function<std::string()>;

  CZvMapExposure();
  ~CZvMapExposure();
  CZvMapExposure(const CZvMapExposure&) = delete;
  CZvMapExposure& operator=(const CZvMapExposure&) = delete;

  // Attaches the exposure manager to `view` with the configuration held (the
  // user parameters install the process-wide sources of the behaviour
  // records). A second attach first detaches.
  void Attach(veld::IMapView* view);
  // Commits the pending notes and lets the manager go from the view.
  void Detach();
  bool IsAttached() const { return m_view != nullptr; }
  // Whether frames are worth feeding: attached with exposure enabled.
  bool IsCollecting() const;

  // Takes a new configuration; an attached manager commits what it holds
  // and attaches again with it.
  void SetConfig(const veld::ExposureConfig& config);
  const veld::ExposureConfig& GetConfig() const { return *m_config; }

  // The clock of the frames (a steady clock unless replaced).
  void SetClock(Clock clock);
  void SetStyleVersionReader(StyleVersionReader reader) { m_styleVersion = std::move(reader); }
  std::string ReadStyleVersion() const { return m_styleVersion ? m_styleVersion() : std::string(); }

  // The recommendation figures of the view's labels (label record 16):
  // `read` gives the figures of the current commit period (false: none),
  // `endPeriod` is told after each commit of the exposure manager. Empty
  // functions: no figures.
  struct RecommendationSource {
    std::function<bool(veld::ExposureRecommendation* out)> read;
    std::function<void()> endPeriod;
  };
  void SetRecommendationSource(RecommendationSource source) { m_recommendations = std::move(source); }
  bool ReadRecommendation(veld::ExposureRecommendation* out) const {
    return out != nullptr && m_recommendations.read && m_recommendations.read(out);
  }

  // The labels shown in the current frame: the label frame clears and
  // fills this buffer, then calls CollectFrame. Its capacity is kept from
  // frame to frame.
  std::vector<veld::BaseLabelItem*>& FrameLabels() { return m_frameLabels; }
  // One frame of the labels in FrameLabels(): runs of labels that lasted
  // the time limit become notes for the POI collector.
  void CollectFrame();

  // Null while detached.
  veld::ExposureManager* GetManager() const { return m_manager.get(); }

 private:
  std::unique_ptr<veld::ExposureConfig> m_config;
  std::unique_ptr<veld::ExposureManager> m_manager;
  std::unique_ptr<veld::PoiExposureNoteMaker> m_maker;
  veld::IMapView* m_view = nullptr;
  Clock m_clock;
  StyleVersionReader m_styleVersion;
  RecommendationSource m_recommendations;
  std::vector<veld::BaseLabelItem*> m_frameLabels;
};
