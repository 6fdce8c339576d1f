package com.orvo.api.maps.model.particle;

/** A constant rotation. */
public class ConstantRotationOverLife extends RotationOverLife {
    public float rotate;

    public ConstantRotationOverLife() {
        type = 0;
    }
}
