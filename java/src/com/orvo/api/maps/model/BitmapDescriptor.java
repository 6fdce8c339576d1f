package com.orvo.api.maps.model;

/** A bitmap with the identifier under which the map keeps it. */
public class BitmapDescriptor {
    Object mBitmap;
    String mId;

    public BitmapDescriptor() {}

    public BitmapDescriptor(Object bitmap, String id) {
        mBitmap = bitmap;
        mId = id;
    }

    public Object getBitmap() {
        return mBitmap;
    }

    public String getId() {
        return mId;
    }
}
