package com.orvo.api.maps.model.particle;

/** A size over a particle's life; {@code type} selects the subclass. */
public class SizeOverLife {
    public int type;
}
