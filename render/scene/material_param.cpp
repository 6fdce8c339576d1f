/*
 * Gives the matrices of the parameter records, which have no default in their declarations, an
 * identity start; the other fields take their defaults from the class definitions, so the
 * remaining constructors stay empty.
 */
#include "render/scene/material_param.h"

namespace maco {

void SetIdentityMatrix(float* m) {
  // The multiples of 5, indices 0, 5, 10 and 15, are the diagonal.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

MaterialParam::MaterialParam() {
  SetIdentityMatrix(world_matrix);
  SetIdentityMatrix(mvp_matrix);
}

MaterialParam::~MaterialParam() {}

ColorMaterialParam::ColorMaterialParam() {}

ColorMaterialParam::~ColorMaterialParam() {}

DistanceLineMaterialParam::DistanceLineMaterialParam() {}

DistanceLineMaterialParam::~DistanceLineMaterialParam() {}

BuildingBatchMaterialParam::BuildingBatchMaterialParam() { SetIdentityMatrix(normal_matrix); }

BuildingBatchMaterialParam::~BuildingBatchMaterialParam() {}

WindowMaterialParam::WindowMaterialParam() {
  SetIdentityMatrix(matrix);
  SetIdentityMatrix(model_view_matrix);
  SetIdentityMatrix(normal_matrix);
}

WindowMaterialParam::~WindowMaterialParam() {}

ColorIndexMaterialParam::ColorIndexMaterialParam() {}

ColorIndexMaterialParam::~ColorIndexMaterialParam() {}

}  // namespace maco
