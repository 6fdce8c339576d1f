package android.view;

/**
 * A window the host draws into (the host's stand-in for the device class): the size and pixel format of its
 * buffers, which the native side reads from the fields mWidth, mHeight and mFormat. Formats are the device's
 * native window formats.
 */
public class Surface {
    /** 32-bit RGBA, 32-bit RGB with the alpha byte ignored, and 16-bit RGB 5-6-5. */
    public static final int FORMAT_RGBA_8888 = 1;
    public static final int FORMAT_RGBX_8888 = 2;
    public static final int FORMAT_RGB_565 = 4;

    private final int mWidth;
    private final int mHeight;
    private final int mFormat;

    public Surface(int width, int height, int format) {
        mWidth = width;
        mHeight = height;
        mFormat = format;
    }

    public int getWidth() {
        return mWidth;
    }

    public int getHeight() {
        return mHeight;
    }

    public int getFormat() {
        return mFormat;
    }
}
