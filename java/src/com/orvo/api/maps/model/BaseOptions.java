package com.orvo.api.maps.model;

/** The base of every overlay options class; {@code type} names the options class. */
public abstract class BaseOptions {
    /** What changed since the native side last read the options. */
    public static class BaseUpdateFlags {
        public boolean zIndexUpdate;
    }

    protected Object Field1;
    protected Object Field2;
    protected String type;
    protected BaseUpdateFlags updateFlags = new BaseUpdateFlags();

    protected BaseOptions(String type) {
        this.type = type;
    }

    public BaseUpdateFlags getUpdateFlags() {
        return updateFlags;
    }
}
