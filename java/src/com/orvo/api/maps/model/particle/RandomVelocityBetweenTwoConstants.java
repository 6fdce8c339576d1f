package com.orvo.api.maps.model.particle;

/** A velocity between two constant vectors. */
public class RandomVelocityBetweenTwoConstants extends VelocityGenerate {
    public float x1;
    public float y1;
    public float z1;
    public float x2;
    public float y2;
    public float z2;

    public RandomVelocityBetweenTwoConstants() {
        type = 0;
    }
}
