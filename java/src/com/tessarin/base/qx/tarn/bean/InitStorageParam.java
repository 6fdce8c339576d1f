package com.tessarin.base.qx.tarn.bean;

/** Where and how large the engine's storage may be. */
public class InitStorageParam {
    private final int version;
    private final long maxFileSize;
    private final int maxFileCount;
    private final String path;

    public InitStorageParam(int version, long maxFileSize, int maxFileCount, String path) {
        this.version = version;
        this.maxFileSize = maxFileSize;
        this.maxFileCount = maxFileCount;
        this.path = path;
    }

    public int getVersion() {
        return version;
    }

    public long getMaxFileSize() {
        return maxFileSize;
    }

    public int getMaxFileCount() {
        return maxFileCount;
    }

    public String getPath() {
        return path;
    }
}
