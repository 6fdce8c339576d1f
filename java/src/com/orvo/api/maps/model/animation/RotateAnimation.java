package com.orvo.api.maps.model.animation;

/** Turns a marker from one angle to another, in degrees. */
public class RotateAnimation extends Animation {
    private final float mFromDegrees;
    private final float mToDegrees;

    public RotateAnimation(float fromDegrees, float toDegrees) {
        super("RotateAnimation");
        mFromDegrees = fromDegrees;
        mToDegrees = toDegrees;
    }

    public float getFromDegrees() {
        return mFromDegrees;
    }

    public float getToDegrees() {
        return mToDegrees;
    }
}
