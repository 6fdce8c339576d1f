package com.tessarin.demo;

import com.tessarin.base.qx.tarn.GLMapEngine;
import com.tessarin.base.qx.tarn.OrvoAppRequestParam;
import com.tessarin.base.qx.tarn.OrvoAppResourceItem;
import com.tessarin.base.qx.tarn.ResourceCallback;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import javax.imageio.ImageIO;

/**
 * The app's answers to the engine's resource requests ({@link GLMapEngine#onOrvoAppResourceRequest}), as an app's
 * resource listener gives them: the pictures it ships (the fixture city's POI icons,
 * asset://icons/poi_&lt;code&gt;.png, {@link DemoKit#shippedPicture}), decoded into RGBA pixels the way an app
 * decodes its pictures, and the files a scene serves by URL ({@link #serve}) as they are; a request for anything
 * else fails with its reason. A request is queued as it comes (on
 * an engine thread) and answered later on the GL thread ({@link #answerQueued}, before each frame), as the C++
 * host answers; {@link #close} cancels what is still waiting before the maps go, and cancels at once what comes
 * after it. The engine sends a map's requests to the listener of whichever map it chooses, so one object serves
 * every map of the run.
 *
 * <p>A debug setting of the demo host alone: with MAPENGINE_DEMO_ANSWER_DELAY_FRAMES=N in the environment, a
 * request waits N calls of {@link #answerQueued} (N frames) before it is answered, as a host under load answers
 * late; the order in which the map meets its answers is then the same from run to run.
 */
final class DemoResources {
    // The SDK's resource type of decoded pixels (OrvoAppResourceItem.resourceType).
    static final int RESOURCE_TYPE_IMAGE = 1;
    private static final float IMAGE_SCALE = 1.0f;
    private static final int BYTES_PER_PIXEL = 4;
    private static final int CHANNEL_MAX = 255;

    static final String DELAY_ENV = "MAPENGINE_DEMO_ANSWER_DELAY_FRAMES";

    private final List<OrvoAppRequestParam> queued = new ArrayList<>();
    // The frame (call of answerQueued) each queued request came in, and the frames a request waits.
    private final List<Long> queuedAt = new ArrayList<>();
    private final int delayFrames = parseDelay(System.getenv(DELAY_ENV));
    private long frame;
    // The files served by URL, with their resource types.
    private final Map<String, byte[]> files = new HashMap<>();
    private final Map<String, Integer> fileTypes = new HashMap<>();
    private boolean closed;
    private int answered;
    private int filesAnswered;
    private int failed;
    private int cancelled;

    /** Takes one request of the engine (any thread); after {@link #close} it is cancelled at once. */
    void take(OrvoAppRequestParam request) {
        if (request == null) return;
        synchronized (this) {
            if (!closed) {
                queued.add(request);
                queuedAt.add(frame);
                return;
            }
            ++cancelled;
        }
        new ResourceCallback(request.contextId).onCancel();
    }

    /** Serves {@code bytes} as they are, of the given resource type, to requests for exactly {@code url}. */
    synchronized void serve(String url, byte[] bytes, int type) {
        files.put(url, bytes.clone());
        fileTypes.put(url, type);
    }

    /** Answers every queued request (outside the queue's lock): the picture, or a failure with its reason. */
    int answerQueued() {
        List<OrvoAppRequestParam> now = new ArrayList<>();
        synchronized (this) {
            ++frame;
            if (queued.isEmpty()) return 0;
            for (int i = 0; i < queued.size();) {
                if (frame - queuedAt.get(i) <= delayFrames) {
                    ++i;
                    continue;
                }
                now.add(queued.remove(i));
                queuedAt.remove(i);
            }
            if (now.isEmpty()) return 0;
        }
        for (OrvoAppRequestParam request : now) {
            ResourceCallback callback = new ResourceCallback(request.contextId);
            String why = null;
            OrvoAppResourceItem item = null;
            byte[] file;
            int fileType;
            synchronized (this) {
                file = request.url != null ? files.get(request.url) : null;
                fileType = file != null ? fileTypes.get(request.url) : 0;
            }
            byte[] png = file == null && request.url != null ? DemoKit.shippedPicture(request.url) : null;
            if (file != null) {
                item = new OrvoAppResourceItem();
                item.resourceType = fileType;
                item.data = file;
                item.size = file.length;
            } else if (png == null) {
                why = "the host ships no resource " + request.url;
            } else {
                try {
                    item = decode(png);
                    if (item == null) why = "the host's picture " + request.url + " is not an image it can read";
                } catch (IOException e) {
                    why = "the host's picture " + request.url + " cannot be read: " + e.getMessage();
                }
            }
            synchronized (this) {
                if (item != null) ++answered;
                else ++failed;
                if (file != null) ++filesAnswered;
            }
            if (item != null) callback.onSuccess(item);
            else callback.onFailed(why);
        }
        return now.size();
    }

    /** Cancels every request still waiting; later ones are cancelled as they come. Before the maps go. */
    void close() {
        List<OrvoAppRequestParam> left;
        synchronized (this) {
            closed = true;
            left = new ArrayList<>(queued);
            queued.clear();
            queuedAt.clear();
            cancelled += left.size();
        }
        for (OrvoAppRequestParam request : left) new ResourceCallback(request.contextId).onCancel();
    }

    /** The frames a request waits: the setting's whole number, 0 without one or for anything else. */
    private static int parseDelay(String value) {
        if (value == null || value.isEmpty()) return 0;
        try {
            return Math.max(0, Integer.parseInt(value.trim()));
        } catch (NumberFormatException e) {
            System.err.println("javademo: " + DELAY_ENV + " is not a count of frames: " + value);
            return 0;
        }
    }

    /** {answered, failed, cancelled} so far. */
    synchronized int[] counts() {
        return new int[] {answered, failed, cancelled};
    }

    /** The requests answered with a file served by URL so far (also counted as answered). */
    synchronized int filesAnswered() {
        return filesAnswered;
    }

    /** The picture as premultiplied R, G, B, A bytes, top row first; null when ImageIO reads no image. */
    static OrvoAppResourceItem decode(byte[] png) throws IOException {
        BufferedImage image = ImageIO.read(new ByteArrayInputStream(png));
        if (image == null) return null;
        int width = image.getWidth();
        int height = image.getHeight();
        int[] argb = image.getRGB(0, 0, width, height, null, 0, width);
        byte[] rgba = new byte[argb.length * BYTES_PER_PIXEL];
        for (int i = 0; i < argb.length; ++i) {
            int p = argb[i];
            int a = p >>> 24;
            rgba[i * BYTES_PER_PIXEL] = (byte) premultiply((p >>> 16) & CHANNEL_MAX, a);
            rgba[i * BYTES_PER_PIXEL + 1] = (byte) premultiply((p >>> 8) & CHANNEL_MAX, a);
            rgba[i * BYTES_PER_PIXEL + 2] = (byte) premultiply(p & CHANNEL_MAX, a);
            rgba[i * BYTES_PER_PIXEL + 3] = (byte) a;
        }
        OrvoAppResourceItem item = new OrvoAppResourceItem();
        item.resourceType = RESOURCE_TYPE_IMAGE;
        item.data = rgba;
        item.size = rgba.length;
        item.preAlpha = true;
        item.imageWidth = width;
        item.imageHeight = height;
        item.imageScale = IMAGE_SCALE;
        return item;
    }

    private static int premultiply(int channel, int alpha) {
        return (channel * alpha + CHANNEL_MAX / 2) / CHANNEL_MAX;
    }
}
