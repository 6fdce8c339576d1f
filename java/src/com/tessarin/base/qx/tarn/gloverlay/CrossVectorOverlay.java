package com.tessarin.base.qx.tarn.gloverlay;

/**
 * Receives the junction images the engine renders, as ARGB pixels row by
 * row. The engine calls {@link #imageContentResult} on its render thread.
 */
public class CrossVectorOverlay {
    private int[] mLastImage;
    private int mLastWidth;
    private int mLastHeight;
    private int mImageCount;

    public void imageContentResult(int[] pixels, int width, int height) {
        synchronized (this) {
            mLastImage = pixels;
            mLastWidth = width;
            mLastHeight = height;
            mImageCount++;
            notifyAll();
        }
    }

    public synchronized int[] getLastImage() {
        return mLastImage;
    }

    public synchronized int getLastWidth() {
        return mLastWidth;
    }

    public synchronized int getLastHeight() {
        return mLastHeight;
    }

    public synchronized int getImageCount() {
        return mImageCount;
    }
}
