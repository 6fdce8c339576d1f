// Which evaluator a leaf's key makes. Kept apart from the evaluation core:
// the rank and pop-up variables build on that core, and only this table
// knows every variable.
#include <memory>
#include <string>

#include "smartmap/filters/smart_evaluate.h"
#include "smartmap/filters/smart_pop.h"
#include "smartmap/filters/smart_rank.h"

namespace smartmap {
namespace expression {

BoolFunType FilterRuleSet::createVariable(CZvSmartMapExprData* node) {
  if (node == nullptr) return BoolFunType();
  const std::string& key = node->m_strKey;
  if (key == kVarZoom) return adopt(std::make_unique<SelectZoom>(node));
  if (key == kVarFeatureCode) return adopt(std::make_unique<SelectFeatureCode>(node));
  if (key == kVarRank) return adopt(std::make_unique<SelectRank>(node));
  if (key == kVarStyleState) return adopt(std::make_unique<SelectStyleState>(node));
  if (key == kVarInterval) return adopt(std::make_unique<SelectInterval>(node));
  if (key == kVarCount) return adopt(std::make_unique<SelectCount>(node));
  if (key == kVarMainLane) return adopt(std::make_unique<SelectMainLane>(node));
  if (key == kVarCameraNear) return adopt(std::make_unique<SelectCameraNear>(node));
  if (key == kVarDissipateTime) return adopt(std::make_unique<SelectDissipateTime>(node));
  return BoolFunType();
}

}  // namespace expression
}  // namespace smartmap
