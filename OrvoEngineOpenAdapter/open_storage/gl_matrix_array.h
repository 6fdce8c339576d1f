// Matrix functions on plain float arrays: 4 x 4 matrices in column-major
// order, element (row r, column c) at offset + 4c + r, the translation in
// elements 12, 13 and 14. The overlay renderers keep their model, view and
// projection matrices this way.
#pragma once

#include <stddef.h>

namespace GLMatrixArray {

// The identity.
void SetIdentity(float* m, size_t offset);
// The orthographic projection of the box; the matrix is left untouched when
// a pair of planes coincides (no projection exists).
void Ortho(float* m, size_t offset, float left, float right, float bottom, float top, float zNear, float zFar);
// m = m x S(x, y, z): the first three columns scaled in place.
void Scale(float* m, size_t offset, float x, float y, float z);
// The view from `eye` towards `centre` with `up` upwards: the side, up and
// backward axes as rows, then a translation by -eye. The matrix is left
// untouched when eye and centre coincide or up is parallel to the view.
void LookAt(float* m, size_t offset, float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ,
            float upX, float upY, float upZ);
// m = m x T(x, y, z).
void Translate(float* m, size_t offset, float x, float y, float z);
// result = lhs x rhs; result must not share elements with lhs or rhs.
void Multiply(float* result, size_t resultOffset, const float* lhs, size_t lhsOffset, const float* rhs,
              size_t rhsOffset);
// result = m x (x, y, z, w).
void MultiplyVector(float* result, const float* m, const float* vector);
// The rotation by `angle` degrees about (x, y, z).
void SetRotate(float* m, size_t offset, float angle, float x, float y, float z);
// m = m x R(angle, x, y, z).
void Rotate(float* m, size_t offset, float angle, float x, float y, float z);
void Perspective(float* m, size_t offset, float fovy, float aspect, float zNear, float zFar);
void Copy(const float* source, float* destination);
// The inverse; false (output untouched) when the determinant is exactly 0.
bool Invert(float* inverse, size_t inverseOffset, const float* m, size_t mOffset);
// A copy with the translation and the projection row cleared.
void CopyWithoutTranslation(const float* source, float* destination);

}  // namespace GLMatrixArray
