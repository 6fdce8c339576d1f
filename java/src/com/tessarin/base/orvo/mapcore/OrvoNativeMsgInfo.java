package com.tessarin.base.orvo.mapcore;

/** A message hook of the SDK; the engine does no work in it. */
public class OrvoNativeMsgInfo {
    public native void nativeCall();
}
