package com.orvo.api.maps.model.particle;

/** A start colour per particle; {@code type} selects the subclass. */
public class ColorGenerate {
    public int type;
}
