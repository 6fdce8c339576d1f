package com.orvo.api.maps.model.animation;

/** Fades a marker from one alpha to another. */
public class AlphaAnimation extends Animation {
    private final float mFromAlpha;
    private final float mToAlpha;

    public AlphaAnimation(float fromAlpha, float toAlpha) {
        super("AlphaAnimation");
        mFromAlpha = fromAlpha;
        mToAlpha = toAlpha;
    }

    public float getFromAlpha() {
        return mFromAlpha;
    }

    public float getToAlpha() {
        return mToAlpha;
    }
}
