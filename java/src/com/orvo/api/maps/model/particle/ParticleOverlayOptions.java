package com.orvo.api.maps.model.particle;

import com.orvo.api.maps.model.BitmapDescriptor;

/** A particle system; the update flags ask the engine to rebuild their modules and are cleared by it. */
public class ParticleOverlayOptions extends com.orvo.api.maps.model.BaseOptions {
    public BitmapDescriptor bitmapDescriptor;
    public float zIndex;
    public int maxParticles = 100;
    public boolean loop = true;
    public long duration = 5000;
    public long particleLifeTime = 5000;
    public ParticleEmissionModule particleEmissionModule;
    public ParticleShapeModule particleShapeModule;
    public VelocityGenerate startSpeed;
    public ColorGenerate startColor;
    public ParticleOverLifeModule particleOverLifeModule;
    public int startParticleW = 32;
    public int startParticleH = 32;
    public boolean visibile = true;
    public boolean isParticleEmissionModuleUpdate;
    public boolean isParticleShapeModuleUpdate;
    public boolean isStartSpeedUpdate;
    public boolean isStartColorUpdate;
    public boolean isParticleOverLifeModuleUpdate;
    public Object particleShapeModuleObject;
    public Object startSpeedObject;
    public Object startColorObject;

    public ParticleOverlayOptions() {
        super("ParticleOptions");
    }
}
