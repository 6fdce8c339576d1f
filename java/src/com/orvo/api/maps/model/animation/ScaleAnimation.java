package com.orvo.api.maps.model.animation;

/** Scales a marker on each axis; the pivots are kept for the Java side. */
public class ScaleAnimation extends Animation {
    private final float mFromX;
    private final float mToX;
    private final float mFromY;
    private final float mToY;
    private final float mPivotX;
    private final float mPivotY;

    public ScaleAnimation(float fromX, float toX, float fromY, float toY) {
        this(fromX, toX, fromY, toY, 0.5f, 0.5f);
    }

    public ScaleAnimation(float fromX, float toX, float fromY, float toY, float pivotX, float pivotY) {
        super("ScaleAnimation");
        mFromX = fromX;
        mToX = toX;
        mFromY = fromY;
        mToY = toY;
        mPivotX = pivotX;
        mPivotY = pivotY;
    }

    public float getPivotX() {
        return mPivotX;
    }

    public float getPivotY() {
        return mPivotY;
    }

    public float getFromX() {
        return mFromX;
    }

    public float getToX() {
        return mToX;
    }

    public float getFromY() {
        return mFromY;
    }

    public float getToY() {
        return mToY;
    }
}
