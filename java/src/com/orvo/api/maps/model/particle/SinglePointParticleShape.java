package com.orvo.api.maps.model.particle;

/** Particles start at one point (x, y, z). */
public class SinglePointParticleShape extends ParticleShapeModule {
    public float[] point_3;

    public SinglePointParticleShape() {
        type = 0;
    }
}
