/*
 * Ties an exposure manager and its POI note maker to one map view and feeds them the labels of
 * each frame. Attach builds the pair and Detach takes it down; a new configuration repeats both
 * for the current view.
 */
#include "map_modules/config/zv_map_exposure.h"

#include <chrono>
#include <utility>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/exposure_manager.h"

namespace {

int64_t ExposureSteadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

CZvMapExposure::CZvMapExposure() : m_config(std::make_unique<veld::ExposureConfig>()), m_clock(&ExposureSteadyMillis) {}

CZvMapExposure::~CZvMapExposure() { Detach(); }

void CZvMapExposure::Attach(veld::IMapView* view) {
  Detach();
  if (view == nullptr) return;
  m_view = view;
  m_manager = std::make_unique<veld::ExposureManager>();
  m_manager->attach(view, *m_config);
  // Every commit ends the period the recommendation figures count.
  m_manager->setCommitListener([this]() {
    // The source is looked up at each commit, so one set after Attach is told as well.
    if (m_recommendations.endPeriod) m_recommendations.endPeriod();
  });
  m_maker = std::make_unique<veld::PoiExposureNoteMaker>(m_manager.get());
}

void CZvMapExposure::Detach() {
  // The maker was built on the manager's plain pointer, so it goes before the manager does.
  m_maker.reset();
  if (m_manager) m_manager->detach();
  m_manager.reset();
  m_view = nullptr;
  m_frameLabels.clear();
}

bool CZvMapExposure::IsCollecting() const { return m_maker != nullptr && m_config->enabled; }

void CZvMapExposure::SetConfig(const veld::ExposureConfig& config) {
  *m_config = config;
  if (veld::IMapView* view = m_view) Attach(view);
}

// An empty clock is replaced, since CollectFrame calls m_clock without checking it.
void CZvMapExposure::SetClock(Clock clock) { m_clock = clock ? std::move(clock) : Clock(&ExposureSteadyMillis); }

void CZvMapExposure::CollectFrame() {
  if (!IsCollecting()) return;
  m_maker->collectFrame(m_frameLabels.data(), m_frameLabels.size(), m_clock());
}
