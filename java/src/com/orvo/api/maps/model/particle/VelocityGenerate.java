package com.orvo.api.maps.model.particle;

/** A start speed per particle; {@code type} selects the subclass. */
public class VelocityGenerate {
    public int type;
}
