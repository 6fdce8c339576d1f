package com.orvo.api.maps.model.animation;

import java.util.ArrayList;
import java.util.List;

/** Several animations run together on one marker. */
public class AnimationSet extends Animation {
    private final List<Animation> mAnimations = new ArrayList<>();
    private final boolean shareInterpolator;

    public AnimationSet(boolean shareInterpolator) {
        super("AnimationSet");
        this.shareInterpolator = shareInterpolator;
    }

    /** Null entries are kept (the native side skips them). */
    public void addAnimation(Animation animation) {
        mAnimations.add(animation);
    }

    public List<Animation> getAnimations() {
        return mAnimations;
    }

    public boolean isShareInterpolator() {
        return shareInterpolator;
    }
}
