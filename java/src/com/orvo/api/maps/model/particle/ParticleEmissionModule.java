package com.orvo.api.maps.model.particle;

/** How many particles are emitted per rate time (ms). */
public class ParticleEmissionModule {
    public int rate;
    public int rateTime;
}
