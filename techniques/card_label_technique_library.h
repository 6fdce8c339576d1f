// The card and label technique library.
#pragma once

#include "render/system/technique.h"

namespace vitrel {

// Placeholder: a library with its own library id that makes no technique
// yet; the card and label techniques are not written.
class CardLabelTechniqueLibrary : public TechniqueLibrary {
 public:
  CardLabelTechniqueLibrary();
  ~CardLabelTechniqueLibrary() override;
  void CreateTechnique(uint64_t id) override;
};

// A new library holding the caller's reference.
TechniqueLibrary* CreateCardLabelTechniqueLibrary();

}  // namespace vitrel
