package com.orvo.api.maps.model.animation;

import android.view.animation.Interpolator;

/**
 * A marker animation. The native side reads the fields directly; each setter raises the update flag
 * of its field, and only flagged fields reach the native animation.
 */
public abstract class Animation {
    /** Called on the thread that draws the overlay layer. */
    public interface AnimationListener {
        void onAnimationStart();

        void onAnimationEnd();
    }

    /** Which fields were set since the animation was made. */
    public static class AnimationUpdateFlags {
        public boolean mListenerUpdate;
        public boolean durationUpdate;
        public boolean interpolatorUpdate;
        public boolean fillModeUpdate;
        public boolean mFillEnabledUpdate;
        public boolean mFillAfterUpdate;
        public boolean mFillBeforeUpdate;
        public boolean mRepeatCountUpdate;
        public boolean mRepeatModeUpdate;
    }

    public static final int FILL_MODE_FORWARDS = 0;
    public static final int FILL_MODE_BACKWARDS = 1;
    public static final int RESTART = 1;
    public static final int REVERSE = 2;
    public static final int INFINITE = -1;

    protected int fillMode = FILL_MODE_FORWARDS;
    protected long duration = 500;
    protected Interpolator interpolator;
    protected String animationType;
    protected boolean mFillBefore = true;
    protected boolean mFillAfter;
    protected boolean mFillEnabled;
    protected int mRepeatCount;
    protected int mRepeatMode = RESTART;
    protected AnimationListener mListener;
    private AnimationUpdateFlags mUpdateFlags = new AnimationUpdateFlags();

    protected Animation(String type) {
        animationType = type;
    }

    public AnimationUpdateFlags getUpdateFlags() {
        return mUpdateFlags;
    }

    /** Replaces the flags object (null: none); for hosts that reuse one. */
    public void setUpdateFlags(AnimationUpdateFlags flags) {
        mUpdateFlags = flags;
    }

    public String getAnimationType() {
        return animationType;
    }

    /** Changes the type name the native side builds from (the constructors set the kind's own). */
    public void setAnimationType(String type) {
        animationType = type;
    }

    public void setDuration(long durationMillis) {
        duration = durationMillis;
        if (mUpdateFlags != null) mUpdateFlags.durationUpdate = true;
    }

    public void setInterpolator(Interpolator value) {
        interpolator = value;
        if (mUpdateFlags != null) mUpdateFlags.interpolatorUpdate = true;
    }

    public void setFillMode(int mode) {
        fillMode = mode;
        if (mUpdateFlags != null) mUpdateFlags.fillModeUpdate = true;
    }

    public void setFillEnabled(boolean enabled) {
        mFillEnabled = enabled;
        if (mUpdateFlags != null) mUpdateFlags.mFillEnabledUpdate = true;
    }

    public void setFillAfter(boolean fillAfter) {
        mFillAfter = fillAfter;
        if (mUpdateFlags != null) mUpdateFlags.mFillAfterUpdate = true;
    }

    public void setFillBefore(boolean fillBefore) {
        mFillBefore = fillBefore;
        if (mUpdateFlags != null) mUpdateFlags.mFillBeforeUpdate = true;
    }

    public void setRepeatCount(int count) {
        mRepeatCount = count;
        if (mUpdateFlags != null) mUpdateFlags.mRepeatCountUpdate = true;
    }

    public void setRepeatMode(int mode) {
        mRepeatMode = mode;
        if (mUpdateFlags != null) mUpdateFlags.mRepeatModeUpdate = true;
    }

    public void setAnimationListener(AnimationListener listener) {
        mListener = listener;
        if (mUpdateFlags != null) mUpdateFlags.mListenerUpdate = true;
    }
}
