#include "map_modules/business/map_style_elements_operator_impl.h"

namespace veld {

std::shared_ptr<MapStyleElementsManager> MapStyleElementsOperatorImpl::getManager() {
  std::lock_guard<std::mutex> lock(m_managerLock);
  if (!m_manager) m_manager = std::make_shared<MapStyleElementsManager>();
  return m_manager;
}

void MapStyleElementsOperatorImpl::openBusiness(const std::vector<std::string>& names) {
  getManager()->createBusinessContainers(names);
}

void MapStyleElementsOperatorImpl::closeBusiness(const std::vector<std::string>& names) {
  getManager()->removeBusinessContainers(names);
}

bool MapStyleElementsOperatorImpl::updateElements(const std::string& name, const std::vector<StyleElementRef>& elements,
                                                  const std::string& text) {
  std::shared_ptr<MapStyleElementsContainer> container = getManager()->FindContainer(name);
  if (!container) return false;
  container->SetText(text);
  container->SetElements(elements);
  return true;
}

}  // namespace veld
