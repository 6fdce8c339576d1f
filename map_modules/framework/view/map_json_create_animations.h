// A JSON animation creator attached to a map view.
#pragma once

namespace veld {

class CMapView;

// Placeholder: keeps the view it is attached to; creates no animations yet.
class CMapJSONCreateAnimations {
 public:
  CMapJSONCreateAnimations() {}
  virtual ~CMapJSONCreateAnimations() {}
  CMapJSONCreateAnimations(const CMapJSONCreateAnimations&) = delete;
  CMapJSONCreateAnimations& operator=(const CMapJSONCreateAnimations&) = delete;

  // The view is going away: the creator drops it.
  virtual void detachView(CMapView* view) {
    if (m_view == view) m_view = nullptr;
  }
  void setView(CMapView* view) { m_view = view; }
  CMapView* getView() const { return m_view; }

 private:
  CMapView* m_view = nullptr;
};

}  // namespace veld
