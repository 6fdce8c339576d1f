package com.tessarin.base.hostkit;

import android.view.animation.Interpolator;

/** Eases a fraction to its square and counts the calls. */
public class SquareInterpolator implements Interpolator {
    public volatile int calls;

    @Override
    public float getInterpolation(float input) {
        calls++;
        return input * input;
    }
}
