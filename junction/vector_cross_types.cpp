/*
 * Starts the matrices of both records as identity, with ones at elements 0, 5, 10 and 15, so an
 * unfilled record transforms nothing; the other fields keep their in-class defaults.
 */
#include "junction/vector_cross_types.h"

VectorCrossOverlayData::VectorCrossOverlayData()
    : labelMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, orthoMatrix{1, 0, 0, 0, 0, 1, 0, 0,
                                                                               0, 0, 1, 0, 0, 0, 0, 1} {}

CrossViewParams::CrossViewParams()
    : viewMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, projectionMatrix{1, 0, 0, 0, 0, 1, 0, 0,
                                                                                   0, 0, 1, 0, 0, 0, 0, 1} {}
