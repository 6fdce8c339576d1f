package com.orvo.api.maps.model.particle;

/** Where particles start; {@code type} selects the subclass. */
public class ParticleShapeModule {
    public int type;
    public boolean isUseRatio;
}
