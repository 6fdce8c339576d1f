package com.orvo.api.maps.model.particle;

/** A colour between two constant colours. */
public class RandomColorBetWeenTwoConstants extends ColorGenerate {
    public float r;
    public float g;
    public float b;
    public float a;
    public float r1;
    public float g1;
    public float b1;
    public float a1;

    public RandomColorBetWeenTwoConstants() {
        type = 0;
    }
}
