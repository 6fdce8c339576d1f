// The style side of a map view: the style object the view binds (the view
// holds one reference), the style service that loads the view's map
// profiles, the custom style path the business objects set, the theme name
// and mode the view's overlays were last given, and the view's themes and
// cloud resources (map_view_themes.h).
//
// Threads: the custom style path and the theme are read and written from
// any thread, each under its own lock; the style, the service and the
// themes belong to the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "map_modules/framework/view/style/map_style.h"
#include "qtk/lock.h"

class COrvoSrvStyleBase;

namespace veld {

class IMapViewOwner;
class MapViewThemes;

class MapViewStyling {
 public:
  explicit MapViewStyling(IMapViewOwner& view);
  ~MapViewStyling();
  MapViewStyling(const MapViewStyling&) = delete;
  MapViewStyling& operator=(const MapViewStyling&) = delete;

  CMapStyle* getMapStyle() const { return m_style; }
  // The style state the last run of the view's engine saved (read at the
  // first style load); false before one was read.
  void setSavedStyleState(const MapStyleSavedState& state) {
    m_savedStyleState = state;
    m_hasSavedStyleState = true;
  }
  bool getSavedStyleState(MapStyleSavedState* out) const {
    if (!m_hasSavedStyleState || out == nullptr) return false;
    *out = m_savedStyleState;
    return true;
  }
  // The view takes a reference of `style` and binds it; the style becomes
  // the style service.
  void setMapStyle(CMapStyle* style);
  // The style service that loads the view's map profiles (not owned).
  COrvoSrvStyleBase* getStyleService() const { return m_styleService; }
  void setStyleService(COrvoSrvStyleBase* service) { m_styleService = service; }
  // The view's teardown: the style is unbound and its reference released
  // (the service with it when the style was the service).
  void releaseStyle();

  std::string getCustomStylePath();
  void setCustomStylePath(const std::string& path);

  // The theme name and mode the view's overlays were last given.
  void getCurrentTheme(std::string* theme, int32_t* mode) const;
  void setCurrentTheme(const std::string& theme, int32_t mode);

  // The themes and cloud resources, made with the framework's binders
  // (construction of a view with a framework; null before and for a bare
  // view).
  void createThemes();
  MapViewThemes* getThemes() const { return m_themes.get(); }

 private:
  IMapViewOwner& m_view;
  std::unique_ptr<MapViewThemes> m_themes;
  CMapStyle* m_style = nullptr;                 // owns one reference
  COrvoSrvStyleBase* m_styleService = nullptr;  // not owned
  qtk::Mutex m_pathMutex;                       // guards m_customStylePath
  std::string m_customStylePath;
  mutable qtk::Mutex m_themeMutex;  // guards the theme name and mode
  std::string m_themeName;
  int32_t m_themeMode = 0;
  MapStyleSavedState m_savedStyleState;  // logic thread
  bool m_hasSavedStyleState = false;
};

}  // namespace veld
