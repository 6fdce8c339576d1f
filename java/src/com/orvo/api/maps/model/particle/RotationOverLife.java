package com.orvo.api.maps.model.particle;

/** A rotation over a particle's life; {@code type} selects the subclass. */
public class RotationOverLife {
    public int type;
}
