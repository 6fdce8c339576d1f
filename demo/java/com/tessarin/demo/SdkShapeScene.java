package com.tessarin.demo;

import com.orvo.api.maps.model.BaseHoleOptions;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.CircleOptions;
import com.orvo.api.maps.model.HeatMapLayerOptions;
import com.orvo.api.maps.model.LatLng;
import com.orvo.api.maps.model.PolygonHoleOptions;
import com.orvo.api.maps.model.PolygonOptions;
import com.orvo.api.maps.model.PolylineOptions;
import com.orvo.api.maps.model.particle.ParticleEmissionModule;
import com.orvo.api.maps.model.particle.ParticleOverlayOptions;
import com.orvo.api.maps.model.particle.RandomVelocityBetweenTwoConstants;
import com.orvo.api.maps.model.particle.RectParticleShape;
import java.util.ArrayList;
import java.util.List;

/**
 * The SDK overlay engine's lines and shapes made by an app through the option-based overlay layer's natives, as
 * the C++ host's {@code --scene sdk-shapes} makes them in the map's container: a dashed polyline, a polyline of
 * three colour runs, a polygon with a hole and an outline, a circle, a heat map and rising sparks. The line images
 * the renderers ask the map's style for are the layer's ({@link LineImageLayer}). {@link #draw} runs in the host's
 * own GL slot of every frame, between the engine's push and pop of the render state.
 */
final class SdkShapeScene {
    // Colours and widths of the pieces, and where they stand from the scene's centre in degrees (east, north),
    // as in the C++ host.
    private static final int[] DASH_RGB = {30, 90, 230};
    private static final int[][] RUN_RGB = {{230, 30, 30}, {30, 190, 60}, {240, 200, 20}};
    private static final int[] POLYGON_RGB = {240, 130, 20};
    private static final int[] CIRCLE_RGB = {150, 40, 200};
    private static final int[] HEAT_RGB = {230, 20, 60};
    private static final float DASH_WIDTH = 10f;
    private static final float RUN_WIDTH = 12f;
    private static final double DASH_NORTH = 0.0043;
    private static final double RUN_NORTH = -0.0046;
    private static final double LINE_WEST = -0.0090;
    private static final double LINE_EAST = 0.0090;
    private static final int DASH_POINTS = 5;
    private static final int RUN_POINTS = 10;
    private static final int[] RUN_STARTS = {0, 4, 7};
    // West, south, east, north.
    private static final double[] POLYGON = {-0.0085, -0.0035, -0.0015, 0.0025};
    private static final double[] POLYGON_HOLE = {-0.0060, -0.0015, -0.0040, 0.0005};
    private static final double[] CIRCLE_CENTRE = {0.0050, -0.0020};
    /** The circle's radius in degrees of longitude. */
    private static final double CIRCLE_RADIUS = 0.0020;
    private static final double[] HEAT_CENTRE = {0.0050, 0.0022};
    /** The radius of the sphere the SDK lays a circle's ring out on (metres). */
    private static final double EARTH_RADIUS_METRES = 6371000.79;

    private static final float OUTLINE_WIDTH = 3f;
    private static final double[] OUTLINE_RGB = {0.35, 0.15, 0.0};
    private static final double POLYGON_ALPHA = 0.85;
    private static final double CIRCLE_ALPHA = 0.8;
    // PolylineOptions.dottedLineType of square dashes; nLineCapType and nLineJoinType of the plain ends and joins.
    private static final int DOTTED_SQUARE = 0;
    private static final int PLAIN_CAP = 0;
    private static final int PLAIN_JOIN = 0;
    // The heat map: points on a spiral around its centre, cells of this size (metres) coloured by density.
    private static final int HEAT_POINTS = 240;
    private static final double HEAT_SPREAD = 0.0020;
    private static final double GOLDEN_ANGLE = 2.39996;
    private static final float HEAT_CELL_SIZE = 120f;
    private static final float[] HEAT_START_POINTS = {0f, 0.5f};
    private static final double[] HEAT_WARM = {1.0, 0.85, 0.2, 0.6};
    private static final double HEAT_ALPHA = 0.9;
    // The sparks: rising from the lower right quarter of the screen (ratios of its size), pixels per second.
    private static final int PARTICLE_MAX = 60;
    private static final int PARTICLE_RATE = 20;
    private static final int PARTICLE_RATE_TIME_MS = 1000;
    private static final long PARTICLE_LIFE_MS = 3000;
    private static final int PARTICLE_SIDE = 8;
    private static final float[] PARTICLE_AREA = {0.55f, 0.85f, 0.95f, 0.95f};
    private static final float[] PARTICLE_SPEED_LOW = {-15f, -60f, 0f};
    private static final float[] PARTICLE_SPEED_HIGH = {15f, -30f, 0f};
    private static final int[] PARTICLE_RGB = {255, 240, 120};

    // The layer's render steps and the level assignment's inputs (z-indexes 0 and the bands folded).
    private static final int RENDER_STEPS = 5;
    private static final int UPPER_Z = 0;
    private static final int LOWER_Z = 0;

    static final String POLYGON_ID = "sdk-polygon";
    static final String CIRCLE_ID = "sdk-circle";
    static final String DASH_ID = "sdk-dash";
    static final String RUNS_ID = "sdk-runs";
    static final String HEAT_ID = "sdk-heat";
    static final String PARTICLES_ID = "sdk-sparks";

    private final LineImageLayer layer = new LineImageLayer();

    private final double lon;
    private final double lat;

    /** Makes the scene on the map around (lon, lat). */
    SdkShapeScene(long map, int engineId, double lon, double lat) {
        this.lon = lon;
        this.lat = lat;
        layer.setEngineId(engineId);
        layer.nativeCreate(map);
        double cosLat = Math.cos(Math.toRadians(lat));

        // The areas first: the lines and the heat map stand over them.
        PolygonOptions polygon = new PolygonOptions();
        polygon.points = box(POLYGON);
        List<BaseHoleOptions> holes = new ArrayList<>();
        holes.add(new PolygonHoleOptions(box(POLYGON_HOLE)));
        polygon.holeOptions = holes;
        polygon.fillColor = argb(POLYGON_RGB, POLYGON_ALPHA);
        polygon.strokeColor = argb(OUTLINE_RGB, 1.0);
        polygon.strokeWidth = OUTLINE_WIDTH;
        polygon.isUsePolylineStroke = false;
        polygon.updateFlags.isPointsUpdated = true;
        polygon.updateFlags.isHoleOptionsUpdated = true;
        layer.nativeCreateOverlay(POLYGON_ID, polygon);

        CircleOptions circle = new CircleOptions();
        circle.point = at(CIRCLE_CENTRE[0], CIRCLE_CENTRE[1]);
        circle.radius = CIRCLE_RADIUS * cosLat * metresPerDegree();
        circle.fillColor = argb(CIRCLE_RGB, CIRCLE_ALPHA);
        circle.strokeWidth = 0f;
        circle.isUsePolylineStroke = false;
        circle.updateFlags.isCenterUpdated = true;
        circle.updateFlags.isRadiusUpdated = true;
        layer.nativeCreateOverlay(CIRCLE_ID, circle);

        // A dashed line along the top.
        PolylineOptions dash = line(wave(DASH_NORTH, DASH_POINTS), DASH_WIDTH);
        dash.color = argb(DASH_RGB, 1.0);
        dash.isDottedLine = true;
        dash.dottedLineType = DOTTED_SQUARE;
        layer.nativeCreateOverlay(DASH_ID, dash);

        // Three colour runs along the bottom: one colour per point, a run from each start.
        PolylineOptions runs = line(wave(RUN_NORTH, RUN_POINTS), RUN_WIDTH);
        runs.jniColorValues = new int[RUN_POINTS];
        for (int i = 0, run = 0; i < RUN_POINTS; ++i) {
            if (run + 1 < RUN_STARTS.length && i >= RUN_STARTS[run + 1]) ++run;
            runs.jniColorValues[i] = argb(RUN_RGB[run], 1.0);
        }
        runs.updateFlags.isColorValuesUpdated = true;
        layer.nativeCreateOverlay(RUNS_ID, runs);

        // The heat map: (latitude, longitude, intensity) triples, denser inside.
        HeatMapLayerOptions heat = new HeatMapLayerOptions();
        heat.pointList = new double[HEAT_POINTS * 3];
        for (int i = 0; i < HEAT_POINTS; ++i) {
            double t = (double) i / HEAT_POINTS;
            double r = HEAT_SPREAD * t * t;
            double a = i * GOLDEN_ANGLE;
            heat.pointList[3 * i] = lat + HEAT_CENTRE[1] + r * cosLat * Math.sin(a);
            heat.pointList[3 * i + 1] = lon + HEAT_CENTRE[0] + r * Math.cos(a);
            heat.pointList[3 * i + 2] = 1.0;
        }
        heat.isPointsUpdated = true;
        heat.mLatitude = lat;
        heat.mSize = HEAT_CELL_SIZE;
        heat.mStartPoints = HEAT_START_POINTS.clone();
        heat.mColors = new int[] {argb(HEAT_WARM, HEAT_WARM[3]), argb(HEAT_RGB, HEAT_ALPHA)};
        layer.nativeCreateOverlay(HEAT_ID, heat);

        // Sparks in screen space.
        ParticleOverlayOptions sparks = new ParticleOverlayOptions();
        sparks.bitmapDescriptor =
                new BitmapDescriptor(LineImageLayer.solid(PARTICLE_SIDE, PARTICLE_SIDE, PARTICLE_RGB), "sdk-spark");
        sparks.maxParticles = PARTICLE_MAX;
        sparks.loop = true;
        sparks.particleLifeTime = PARTICLE_LIFE_MS;
        sparks.startParticleW = PARTICLE_SIDE;
        sparks.startParticleH = PARTICLE_SIDE;
        ParticleEmissionModule emission = new ParticleEmissionModule();
        emission.rate = PARTICLE_RATE;
        emission.rateTime = PARTICLE_RATE_TIME_MS;
        sparks.particleEmissionModule = emission;
        sparks.isParticleEmissionModuleUpdate = true;
        RectParticleShape shape = new RectParticleShape();
        shape.isUseRatio = true;
        shape.left = PARTICLE_AREA[0];
        shape.top = PARTICLE_AREA[1];
        shape.right = PARTICLE_AREA[2];
        shape.bottom = PARTICLE_AREA[3];
        sparks.particleShapeModuleObject = shape;
        sparks.isParticleShapeModuleUpdate = true;
        RandomVelocityBetweenTwoConstants speed = new RandomVelocityBetweenTwoConstants();
        speed.x1 = PARTICLE_SPEED_LOW[0];
        speed.y1 = PARTICLE_SPEED_LOW[1];
        speed.z1 = PARTICLE_SPEED_LOW[2];
        speed.x2 = PARTICLE_SPEED_HIGH[0];
        speed.y2 = PARTICLE_SPEED_HIGH[1];
        speed.z2 = PARTICLE_SPEED_HIGH[2];
        sparks.startSpeedObject = speed;
        sparks.isStartSpeedUpdate = true;
        layer.nativeCreateOverlay(PARTICLES_ID, sparks);
    }

    /** The layer's render steps; on the map's GL thread. */
    void draw() {
        for (int step = 0; step < RENDER_STEPS; ++step) layer.nativeRender(step, UPPER_Z, LOWER_Z, true, true);
    }

    /** How many line images the layer handed to the style so far (each kind once: the style keeps them). */
    int lineImagesAnswered() {
        return layer.lineImagesAnswered();
    }

    /** Takes the overlays off the map (before the map goes). */
    void close() {
        layer.nativeDestroy();
    }

    private LatLng at(double east, double north) {
        return new LatLng(lat + north, lon + east);
    }

    private List<LatLng> box(double[] b) {
        return List.of(at(b[0], b[1]), at(b[2], b[1]), at(b[2], b[3]), at(b[0], b[3]));
    }

    /** A wave from west to east along {@code north}: {@code count} points, up and down by a fifth of the step. */
    private List<LatLng> wave(double north, int count) {
        List<LatLng> points = new ArrayList<>();
        double step = (LINE_EAST - LINE_WEST) / (count - 1);
        for (int i = 0; i < count; ++i) points.add(at(LINE_WEST + i * step, north + (i % 2 == 0 ? 0.2 : -0.2) * step));
        return points;
    }

    private static PolylineOptions line(List<LatLng> points, float width) {
        PolylineOptions line = new PolylineOptions();
        line.points = points;
        line.width = width;
        line.isUseTexture = false;
        line.nLineCapType = PLAIN_CAP;
        line.nLineJoinType = PLAIN_JOIN;
        line.updateFlags.isPointsUpdated = true;
        return line;
    }

    /** Metres per degree of a great circle on the sphere the SDK lays circles out on. */
    private static double metresPerDegree() {
        return EARTH_RADIUS_METRES * Math.PI / 180.0;
    }

    private static int channel(double value) {
        return (int) Math.round(Math.max(0.0, Math.min(1.0, value)) * 255.0);
    }

    private static int argb(int[] rgb, double alpha) {
        return (channel(alpha) << 24) | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
    }

    private static int argb(double[] rgb, double alpha) {
        return (channel(alpha) << 24) | (channel(rgb[0]) << 16) | (channel(rgb[1]) << 8) | channel(rgb[2]);
    }
}
