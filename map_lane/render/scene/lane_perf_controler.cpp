/*
 * Logs the display-level defaults at each construction; the floats are widened to double
 * explicitly to match %f, and the switch bytes stay out of the line.
 */
#include "map_lane/render/scene/lane_perf_controler.h"

#include "map_lane/render/scene/lane_render_log.h"

namespace lane {

LRHDPerformanceControler::LRHDPerformanceControler() {
  LANE_RENDER_LOG(kLanePerfInitTag, "m_enable:%d,m_lod1:%f,m_lod2:%f,m_minpitch:%f,m_minlevel:%f,m_maxlevel:%f",
                  m_enable ? 1 : 0, static_cast<double>(m_lod1), static_cast<double>(m_lod2),
                  static_cast<double>(m_minpitch), static_cast<double>(m_minlevel), static_cast<double>(m_maxlevel));
}

}  // namespace lane
