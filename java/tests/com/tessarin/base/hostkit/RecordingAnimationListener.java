package com.tessarin.base.hostkit;

import com.orvo.api.maps.model.animation.Animation;
import java.util.ArrayList;
import java.util.List;

/** Notes each call with the name of the thread it came on. */
public class RecordingAnimationListener implements Animation.AnimationListener {
    public final List<String> calls = new ArrayList<>();

    public synchronized String[] takeCalls() {
        String[] out = calls.toArray(new String[0]);
        calls.clear();
        return out;
    }

    @Override
    public synchronized void onAnimationStart() {
        calls.add("start@" + Thread.currentThread().getName());
    }

    @Override
    public synchronized void onAnimationEnd() {
        calls.add("end@" + Thread.currentThread().getName());
    }
}
