/*
 * Looks records up in the static style by asking the controller for its current manager on every
 * call, so no registry is cached and a null controller or manager ends in a null answer.
 */
#include "style/framework/style_record_source.h"

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_lookup.h"

namespace {

// Selectors of the static style's registry.
constexpr int32_t kSelectorDefault = 0;
constexpr int32_t kSelectorStatic = 1;

}  // namespace

CStyleRecordSource::CStyleRecordSource(CMapStyleControlerImpl* controler) : controler_(controler) {}

CStyleRecordSource::~CStyleRecordSource() {}

vitrel::SmartPtr<maco::StyleRecord> CStyleRecordSource::FindStyleRecord(int32_t style_id) {
  maco::StyleRecordRegistry* registry = GetDefaultStyleRegistry();
  if (registry == nullptr) return nullptr;
  return registry->GetRefById(maco::MakeStyleRecordId(style_id, 0), maco::kStyleRecordSetMain);
}

maco::StyleRecordRegistry* CStyleRecordSource::GetStyleRegistry(int32_t selector) {
  // Both accepted selectors, 0 and 1, lead to the same registry; 2 or -1 gives null before the
  // controller is asked.
  if (selector != kSelectorDefault && selector != kSelectorStatic) return nullptr;
  return GetDefaultStyleRegistry();
}

maco::StyleRecordRegistry* CStyleRecordSource::GetDefaultStyleRegistry() {
  if (controler_ == nullptr) return nullptr;
  maco::StyleManager* manager = controler_->GetStaticStyleMgr();
  return manager != nullptr ? manager->GetRecordSet() : nullptr;
}
