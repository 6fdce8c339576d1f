package com.orvo.api.maps.model.particle;

/** The generators applied over a particle's life. */
public class ParticleOverLifeModule {
    public Object rotateOverLifeObject;
    public Object sizeOverLifeObject;
    public Object colorGenerateObject;
    public Object velocityOverLifeObject;
}
