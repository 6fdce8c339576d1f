package com.tessarin.base.hostkit;

/** Options of a particle overlay, as the overlay layer's tests hand them to the layer. */
public class ParticleOverlayOptions {
    public int count = 100;
}
