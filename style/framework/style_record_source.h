// The view's style-record component backed by its style manager
// controller: the grids and the record look-ups read the records of the
// static style manager (its main record set) through it. The view puts it
// into its framework's object registry under the style-record component id;
// the controller hands it to the style managers it makes as their record
// source.
#pragma once

#include <stdint.h>

#include "map_base/core/style/style_record_component.h"
#include "render/base/ref_counted.h"
#include "style/framework/map_style_controler_impl.h"

class CStyleRecordSource : public maco::StyleRecordComponent {
 public:
  explicit CStyleRecordSource(CMapStyleControlerImpl* controler);
  ~CStyleRecordSource() override;
  CStyleRecordSource(const CStyleRecordSource&) = delete;
  CStyleRecordSource& operator=(const CStyleRecordSource&) = delete;

  // The static style's record of (style id, sub-id 0), or null.
  vitrel::SmartPtr<maco::StyleRecord> FindStyleRecord(int32_t style_id) override;
  // The static style manager's record registry for the default selectors
  // (0 and 1); null for any other selector or without a static style.
  maco::StyleRecordRegistry* GetStyleRegistry(int32_t selector) override;
  maco::StyleRecordRegistry* GetDefaultStyleRegistry() override;

 private:
  vitrel::SmartPtr<CMapStyleControlerImpl> controler_;
};
