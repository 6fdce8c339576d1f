package com.orvo.api.maps.model.particle;

/** Particles start inside a rectangle. */
public class RectParticleShape extends ParticleShapeModule {
    public float left;
    public float top;
    public float right;
    public float bottom;

    public RectParticleShape() {
        type = 1;
    }
}
