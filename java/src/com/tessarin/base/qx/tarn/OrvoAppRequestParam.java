package com.tessarin.base.qx.tarn;

/** A resource the engine asks the application for; the answer goes back through the native context. */
public class OrvoAppRequestParam {
    public String url;
    public int resourceType;
    public long contextId;
    public int expectWidth;
    public int expectHeight;

    /** The application's answer is delivered to this native context (a resource callback id). */
    public void generateCallback(long nativeContext) {
        contextId = nativeContext;
    }
}
