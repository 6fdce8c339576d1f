/*
 * Keeps the view's one counted reference to its style in step with the binding between the two,
 * and guards the custom style path and the theme with separate locks.
 */
#include "map_modules/framework/view/style/map_view_styling.h"

#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_themes.h"

namespace veld {

MapViewStyling::MapViewStyling(IMapViewOwner& view) : m_view(view) {}

MapViewStyling::~MapViewStyling() = default;

void MapViewStyling::setMapStyle(CMapStyle* style) {
  // Setting the same style again must stop here, or the steps below would end by unbinding it.
  if (style == m_style) return;
  if (style != nullptr) {
    style->AddRef();
    style->bindView(&m_view);
  }
  // The members already name the new style when the old one is unbound and released, so code
  // reached from those calls does not find the old one here.
  CMapStyle* old = m_style;
  m_style = style;
  m_styleService = style;
  if (old != nullptr) {
    old->bindView(nullptr);
    old->Release();
  }
}

void MapViewStyling::releaseStyle() {
  if (m_style == nullptr) return;
  // A service set separately through setStyleService stays.
  if (m_styleService == m_style) m_styleService = nullptr;
  m_style->bindView(nullptr);
  m_style->Release();
  m_style = nullptr;
}

std::string MapViewStyling::getCustomStylePath() {
  qtk::AutoLock lock(&m_pathMutex);
  return m_customStylePath;
}

void MapViewStyling::setCustomStylePath(const std::string& path) {
  qtk::AutoLock lock(&m_pathMutex);
  m_customStylePath = path;
}

void MapViewStyling::getCurrentTheme(std::string* theme, int32_t* mode) const {
  qtk::AutoLock lock(m_themeMutex);
  if (theme) *theme = m_themeName;
  if (mode) *mode = m_themeMode;
}

void MapViewStyling::setCurrentTheme(const std::string& theme, int32_t mode) {
  qtk::AutoLock lock(m_themeMutex);
  m_themeName = theme;
  m_themeMode = mode;
}

void MapViewStyling::createThemes() { m_themes = std::make_unique<MapViewThemes>(m_view); }

}  // namespace veld
