package android.view.animation;

/** Stand-in for the device's easing interface: maps a time fraction in 0..1 to an eased value. */
public interface Interpolator {
    float getInterpolation(float input);
}
