package com.tessarin.base.hostkit;

import com.orvo.api.maps.model.BitmapDescriptor;
import com.tessarin.base.qx.tarn.bean.NativeTextGenerate;

/** A text generator that writes back what the test set, for the native generator's tests. */
public class ScriptedTextGenerate extends NativeTextGenerate {
    public double width;
    public double height;
    public byte[] data;
    public int dataLength;
    public BitmapDescriptor image;
    public byte[] styleJson;
    // A style file served under its name to whichever instance is asked.
    public static String styleFileName;
    public static byte[] styleFile;
    public int styleJsonCalls;
    public String lastText;
    public int lastFontSize;
    public int lastAlignment;

    @Override
    public void calculateTextBoundSize(
            TextGenerateTextBitmap bitmap, TextGenerateTextStyle textStyle, TextGeneratePOIStyleDesc poiStyle) {
        lastText = bitmap.text;
        lastFontSize = poiStyle.fontSize;
        lastAlignment = textStyle.textAlignment;
        bitmap.width = width;
        bitmap.height = height;
    }

    @Override
    public void generateTextBitmap(
            TextGenerateTextBitmap bitmap, TextGenerateTextStyle textStyle, TextGeneratePOIStyleDesc poiStyle) {
        calculateTextBoundSize(bitmap, textStyle, poiStyle);
        bitmap.data = data;
        bitmap.dataLength = dataLength;
        bitmap.imageData = image;
    }

    @Override
    public BitmapDescriptor getIconBitmap(String name) {
        return "pin".equals(name) ? image : null;
    }

    @Override
    public byte[] getMapStyleJsonData() {
        styleJsonCalls++;
        return styleJson;
    }

    @Override
    public byte[] getMapStyleFileData(String name) {
        if ("style.json".equals(name)) return new byte[] {1, 2, 3};
        return name != null && name.equals(styleFileName) ? styleFile : null;
    }
}
