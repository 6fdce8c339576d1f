package com.tessarin.base.qx.tarn;

/**
 * The application's answer to one resource request of the engine
 * ({@link OrvoAppRequestParam}): exactly one of success, failure or cancel
 * reaches the engine; later answers are ignored.
 */
public class ResourceCallback {
    private final long nativeContext;

    public ResourceCallback(long nativeContext) {
        this.nativeContext = nativeContext;
    }

    public long getNativeContext() {
        return nativeContext;
    }

    public void onSuccess(OrvoAppResourceItem item) {
        nativeCallSuccess(nativeContext, item);
    }

    public void onFailed(String message) {
        nativeCallFailed(nativeContext, message);
    }

    public void onCancel() {
        nativeCallCancel(nativeContext);
    }

    private native void nativeCallSuccess(long callback, OrvoAppResourceItem item);
    private native void nativeCallFailed(long callback, String message);
    private native void nativeCallCancel(long callback);
}
