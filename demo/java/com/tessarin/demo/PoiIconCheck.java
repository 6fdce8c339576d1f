package com.tessarin.demo;

import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import javax.imageio.ImageIO;

/**
 * The Java demo host's labelled map shows the POI icons: the engine asks the app for asset://icons/poi_&lt;code&gt;.png
 * through the maps' callbacks, the demo answers with the pictures it ships, and each POI card the map shows holds
 * its icon's colour inside the card's rectangle (as mapdemo's cards do). The run is HeadlessMapDemo's own, in this
 * VM: one map of 512 x 512 at density 1.5, pitched 50 over the fixture city's centre, which shows a POI card.
 *
 * <p>Usage: PoiIconCheck DIR (the run's pictures and data go under DIR). Exit status 0 when every check holds, 1
 * otherwise (each failed check is printed).
 */
public final class PoiIconCheck {
    private static final String TAG = "poiiconcheck: ";
    // The run gives up well inside the test's own time limit (600 s), so that a wait that never ends (labels
    // that never settle) fails with the run's report of what it waited for instead of being killed unreported.
    private static final String[] RUN = {"--width", "512", "--height", "512", "--density", "1.5", "--maps", "1",
            "--list-labels", "--timeout", "240"};
    // The icons the fixture city's POIs name: codes 1 to 6.
    private static final int ICON_CODES = 6;
    private static final String ICON_URI = "asset://icons/poi_%d.png";
    // A pixel of an icon's coloured disc (inside its ring, above its bar), and how close a shown pixel comes to
    // it.
    private static final int DISC_X = 12;
    private static final int DISC_Y = 6;
    private static final int COLOUR_TOLERANCE = 20;
    // Pixels of an icon's colour a card holds at the least: a card with its icon holds about 870 at density 1.5,
    // one without it about 30 (its letters' edges come near one of the colours).
    private static final int MIN_ICON_PIXELS = 300;
    // The shown labels HeadlessMapDemo lists: "javademo: label 0 point <key> <n> <l> <t> <r> <b>... <name>".
    private static final String POINT_LINE = "javademo: label 0 point ";
    // The fixture city's point names that are not POIs (areas, the river, the subway's stations) have no icon.
    private static final String[] POI_KINDS = {"Cafe ", "Bank ", "School ", "Museum ", "Hotel ", "Pharmacy "};

    private static final CheckList checks = new CheckList(TAG);

    private PoiIconCheck() {}

    public static void main(String[] args) throws IOException {
        Path out = CheckList.outDirArgument(args, "PoiIconCheck");
        int rc = CheckList.runDemo(RUN, out);
        checks.check(rc == 0, "the demo's run exits 0 (it exited " + rc + ")");
        if (rc == 0) checkCards(out);
        checks.finish();
    }

    private static void checkCards(Path out) throws IOException {
        int[] counts = HeadlessMapDemo.RESOURCES.counts();
        System.out.printf(Locale.ROOT, "%sresource requests: %d answered, %d failed, %d cancelled%n", TAG, counts[0],
                counts[1], counts[2]);
        checks.check(counts[0] > 0, "the engine's icon requests were answered");
        int[] discs = new int[ICON_CODES];
        for (int code = 1; code <= ICON_CODES; ++code) {
            String uri = String.format(Locale.ROOT, ICON_URI, code);
            byte[] png = DemoKit.shippedPicture(uri);
            BufferedImage icon = png != null ? ImageIO.read(new ByteArrayInputStream(png)) : null;
            checks.check(icon != null, "the demo ships " + uri);
            if (icon == null) return;
            discs[code - 1] = icon.getRGB(DISC_X, DISC_Y) & 0xFFFFFF;
        }
        checks.check(DemoKit.shippedPicture("asset://icons/poi_0.png") == null
                        && DemoKit.shippedPicture("asset://widget/car.png") == null,
                "the demo ships no picture for another URI");
        BufferedImage shot = ImageIO.read(out.resolve("map-0.png").toFile());
        checks.check(shot != null, "the run wrote map-0.png");
        if (shot == null) return;
        int cards = 0;
        for (String line : Files.readAllLines(out.resolve("labels.txt"), StandardCharsets.UTF_8)) {
            if (!line.startsWith(POINT_LINE)) continue;
            String[] f = line.substring(POINT_LINE.length()).split(" ");
            int n = Integer.parseInt(f[1]);
            StringBuilder name = new StringBuilder();
            for (int i = 2 + 4 * n; i < f.length; ++i) name.append(i > 2 + 4 * n ? " " : "").append(f[i]);
            if (!isPoi(name.toString())) continue;
            ++cards;
            int near = 0;
            for (int r = 0; r < n; ++r) {
                int left = (int) Math.floor(Float.parseFloat(f[2 + 4 * r]));
                int top = (int) Math.floor(Float.parseFloat(f[3 + 4 * r]));
                int right = (int) Math.ceil(Float.parseFloat(f[4 + 4 * r]));
                int bottom = (int) Math.ceil(Float.parseFloat(f[5 + 4 * r]));
                near += iconPixels(shot, discs, left, top, right, bottom);
            }
            System.out.printf(Locale.ROOT, "%scard \"%s\": %d pixels of an icon's colour%n", TAG, name, near);
            checks.check(near >= MIN_ICON_PIXELS, "the card of \"" + name + "\" shows its icon (" + near + " pixels of an "
                    + "icon's colour, at least " + MIN_ICON_PIXELS + ")");
        }
        checks.check(cards > 0, "the map shows a POI card");
    }

    private static boolean isPoi(String name) {
        for (String kind : POI_KINDS) {
            if (name.startsWith(kind)) return true;
        }
        return false;
    }

    private static int iconPixels(BufferedImage shot, int[] discs, int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = Math.max(0, top); y < Math.min(shot.getHeight(), bottom); ++y) {
            for (int x = Math.max(0, left); x < Math.min(shot.getWidth(), right); ++x) {
                int p = shot.getRGB(x, y) & 0xFFFFFF;
                for (int disc : discs) {
                    if (apart(p, disc) <= COLOUR_TOLERANCE) {
                        ++count;
                        break;
                    }
                }
            }
        }
        return count;
    }

    private static int apart(int a, int b) {
        int most = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            most = Math.max(most, Math.abs(((a >>> shift) & 0xFF) - ((b >>> shift) & 0xFF)));
        }
        return most;
    }
}
