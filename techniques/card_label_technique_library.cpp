#include "techniques/card_label_technique_library.h"

namespace vitrel {

CardLabelTechniqueLibrary::CardLabelTechniqueLibrary() { library_id_ = NextUniqueId(); }
CardLabelTechniqueLibrary::~CardLabelTechniqueLibrary() {}
void CardLabelTechniqueLibrary::CreateTechnique(uint64_t id) {
  (void)id;
  Initialize();
}

TechniqueLibrary* CreateCardLabelTechniqueLibrary() { return new CardLabelTechniqueLibrary(); }

}  // namespace vitrel
