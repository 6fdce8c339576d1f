// The zoom colour tables of a view with their blend record, and the view's
// style provider they are re-read from: the first table gives the view's
// background colour per zoom level. The core user parameters own it.
//
// Threads: the view's logic thread.
#pragma once

#include "map_base/core/param/core_user_parameter_records.h"

namespace vitrel {
class StateMachine;
}  // namespace vitrel

namespace maco {
class StyleProvider;
}  // namespace maco

class ZoomColorStore {
 public:
  // Entries 3 to 22 of the first table take (0.95, 0.95, 0.95, 1) with
  // their old colour kept as previous.
  void ResetZoomColors();
  // Re-reads the tables from the current style of the style provider: the
  // polygon record table (30001, 1) gives the colours of each level (levels
  // without a colour item take the grey defaults; without the table
  // ResetZoomColors applies); with bool 136 of `states` the record table
  // (20021, 1) gives state values 18 and 19. Nothing without a provider or
  // a current style.
  // While bool 10 of `states` (a style change) is on, a level whose colour
  // is already current keeps its previous colour.
  void RefreshZoomColors(vitrel::StateMachine* states);
  // Every entry's previous colour becomes its current one: a style change
  // about to start blends from what is shown now.
  void SettleZoomColors();

  // The view's style provider (not owned; null detaches).
  void SetStyleProvider(maco::StyleProvider* provider) { m_styleProvider = provider; }
  maco::StyleProvider* GetStyleProvider() const { return m_styleProvider; }
  const ZoomColorTables& GetZoomColors() const { return m_zoomColors; }
  // The tables for their writers (the style refresh, tests).
  ZoomColorTables& MutableZoomColors() { return m_zoomColors; }
  const LevelBlendRecord& GetLevelBlend() const { return m_levelBlend; }
  void SetLevelBlend(const LevelBlendRecord& record) { m_levelBlend = record; }

 private:
  maco::StyleProvider* m_styleProvider = nullptr;  // not owned
  ZoomColorTables m_zoomColors;
  LevelBlendRecord m_levelBlend;
};
