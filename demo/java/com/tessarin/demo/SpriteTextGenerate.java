package com.tessarin.demo;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.tessarin.base.qx.tarn.bean.NativeTextGenerate;

/**
 * The app's text generator for the SDK's sprites (installed with {@link NativeTextGenerate#setInstance} before the
 * first sprite asks): its texts are measured and drawn, and its icons given, as the C++ host's text service does
 * ({@link OverlayKit#spriteTextSize}, {@link OverlayKit#spriteTextPixels}, {@link OverlayKit#spriteIconPixels}),
 * so both hosts draw the same names and icons.
 */
final class SpriteTextGenerate extends NativeTextGenerate {
    @Override
    public void calculateTextBoundSize(
            TextGenerateTextBitmap bitmap, TextGenerateTextStyle textStyle, TextGeneratePOIStyleDesc poiStyle) {
        if (bitmap == null || bitmap.text == null || poiStyle == null) return;
        double[] size = OverlayKit.spriteTextSize(bitmap.text, poiStyle.fontSize, poiStyle.fontColor,
                poiStyle.fontBorderColor, poiStyle.fontBgColor, poiStyle.boldFont);
        if (size == null || size.length != 2) return;
        bitmap.width = size[0];
        bitmap.height = size[1];
    }

    @Override
    public void generateTextBitmap(
            TextGenerateTextBitmap bitmap, TextGenerateTextStyle textStyle, TextGeneratePOIStyleDesc poiStyle) {
        calculateTextBoundSize(bitmap, textStyle, poiStyle);
        if (bitmap == null || bitmap.text == null || poiStyle == null) return;
        byte[] pixels = OverlayKit.spriteTextPixels(bitmap.text, poiStyle.fontSize, poiStyle.fontColor,
                poiStyle.fontBorderColor, poiStyle.fontBgColor, poiStyle.boldFont);
        if (pixels == null) return;
        bitmap.data = pixels;
        bitmap.dataLength = pixels.length;
    }

    @Override
    public BitmapDescriptor getIconBitmap(String name) {
        byte[] rgba = OverlayKit.spriteIconPixels(name);
        if (rgba == null) return null;
        int side = (int) Math.round(Math.sqrt(rgba.length / 4.0));
        if (side <= 0 || side * side * 4 != rgba.length) return null;
        Bitmap bitmap = Bitmap.createBitmap(side, side, Bitmap.Config.ARGB_8888);
        bitmap.pixels().put(0, rgba, 0, rgba.length);
        return new BitmapDescriptor(bitmap, "sprite-icon-" + name);
    }
}
