package com.tessarin.base.qx.tarn.bean;

/** The mass point found at a position: its list index and the id of its overlay. */
public class MultiPointItemHitTest {
    public int index = -1;
    public String overlayName;
}
