package android.graphics;

/** Float screen point (the host's stand-in for the device class). */
public class PointF {
    public float x;
    public float y;

    public PointF() {}

    public PointF(float x, float y) {
        this.x = x;
        this.y = y;
    }

    @Override
    public String toString() {
        return "PointF(" + x + ", " + y + ")";
    }
}
