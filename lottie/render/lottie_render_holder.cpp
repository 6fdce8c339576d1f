#include "lottie/render/lottie_render_holder.h"

#include <utility>

namespace orvo {
namespace lottie {

void LottieRenderHolder::publish() {
  std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
  if (m_mode != kRenderHolderSingleThread) lock.lock();
  // The logic side keeps writing on the context it has; the middle one
  // takes its copy.
  m_contexts[m_middle] = m_contexts[m_logic];
  m_flag = kRenderHolderPublished;
}

void LottieRenderHolder::acquire() {
  std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
  if (m_mode != kRenderHolderSingleThread) lock.lock();
  if (m_flag != kRenderHolderPublished) return;
  std::swap(m_middle, m_render);
  m_flag = kRenderHolderTaken;
}

}  // namespace lottie
}  // namespace orvo
