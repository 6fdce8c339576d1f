package com.orvo.api.maps.model.particle;

/** A size curve (x, y, z). */
public class CurveSizeOverLife extends SizeOverLife {
    public float x;
    public float y;
    public float z;

    public CurveSizeOverLife() {
        type = 0;
    }
}
