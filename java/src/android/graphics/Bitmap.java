package android.graphics;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * Pixels shared with native code (the host's stand-in for the device class).
 * The pixels live in a direct buffer, rows top-down {@link #getRowBytes} apart;
 * the native side reads the fields mWidth, mHeight, mRowBytes, mFormat and
 * mBuffer.
 */
public final class Bitmap {
    /** Pixel formats with the device's native format numbers and pixel sizes. */
    public enum Config {
        ALPHA_8(8, 1),
        RGB_565(4, 2),
        ARGB_4444(7, 2),
        ARGB_8888(1, 4);

        final int nativeFormat;
        final int bytesPerPixel;

        Config(int nativeFormat, int bytesPerPixel) {
            this.nativeFormat = nativeFormat;
            this.bytesPerPixel = bytesPerPixel;
        }
    }

    private final int mWidth;
    private final int mHeight;
    private final int mRowBytes;
    private final int mFormat;
    private final Config mConfig;
    private final ByteBuffer mBuffer;

    private Bitmap(int width, int height, Config config, int rowBytes) {
        if (width <= 0 || height <= 0) throw new IllegalArgumentException("width and height must be > 0");
        if (rowBytes < width * config.bytesPerPixel) throw new IllegalArgumentException("row stride too short");
        mWidth = width;
        mHeight = height;
        mRowBytes = rowBytes;
        mFormat = config.nativeFormat;
        mConfig = config;
        mBuffer = ByteBuffer.allocateDirect(rowBytes * height).order(ByteOrder.nativeOrder());
    }

    public static Bitmap createBitmap(int width, int height, Config config) {
        return new Bitmap(width, height, config, width * config.bytesPerPixel);
    }

    /** Rows padded to {@code rowBytes} bytes (the device pads rows of some bitmaps). */
    public static Bitmap createBitmap(int width, int height, Config config, int rowBytes) {
        return new Bitmap(width, height, config, rowBytes);
    }

    public int getWidth() {
        return mWidth;
    }

    public int getHeight() {
        return mHeight;
    }

    public int getRowBytes() {
        return mRowBytes;
    }

    public Config getConfig() {
        return mConfig;
    }

    public int getByteCount() {
        return mRowBytes * mHeight;
    }

    /** The pixel bytes, rows {@link #getRowBytes} apart. */
    public ByteBuffer pixels() {
        return mBuffer;
    }
}
