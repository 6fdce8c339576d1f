package com.tessarin.demo;

import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageIO;

/**
 * Holds the Java host's screen shot to the C++ host's of the same camera. Outside the labels' rectangles at most
 * 0.5 % of the pixels may differ by more than 8 levels in a channel; inside them (two rasterisers draw the glyphs)
 * at most 10 % by more than 32: the rectangles are the shown labels' own, whole inside the frame, a road name's
 * one tight box per glyph, each grown by the reach of the glyphs' halo (HALO_REACH), so the glyphs' edges and
 * halos, where the rasterisers part, are much of what they hold. On failure a diff image is written: the pixels over the limit in red, the others
 * as a faded copy of the C++ host's frame.
 *
 * <p>Usage: CompareShots JAVA.png CPP.png DIFF.png [x,y,w,h ...] (the label rectangles, in pixels from the top left).
 * Exit status 0 when the shots agree, 1 when they do not, 2 on bad arguments or unreadable images.
 *
 * <p>CompareShots --drawn SHOT.png: exit status 0 when the shot shows a drawing, that is more than 0.5 % of its
 * pixels differ from its first one by more than 8 levels (a frame of the clear colour alone does not).
 *
 * <p>CompareShots --shows SHOT.png RRGGBB x,y,w,h: exit status 0 when some pixel of the shot inside the rectangle
 * is within 8 levels of the colour (hexadecimal) in every channel, 1 when none is.
 *
 * <p>CompareShots --reference JAVA.png REFERENCE.png DIFF.png: the Java host's shot against a checked-in reference
 * image of the C++ host's end-to-end tests, under their rule: at most 1 % of the pixels may differ by more than 8
 * levels in a channel (no label rectangles); the same exit statuses and diff image. A share after DIFF.png (a
 * number in (0, 1)) replaces the 1 %; rectangles after the share (x,y,w,h) are left out of the count, for parts
 * the two hosts draw differently by design (effects started at random).
 *
 * <p>CompareShots --each LIST: the comparisons of the file LIST, one a line (the arguments of one of the forms
 * above, separated by tabs), in one VM, each followed by the line "compare: status S of line N"; exit status 0
 * once every line was compared.
 */
public final class CompareShots {
    static final int OUTSIDE_LEVELS = 8;
    static final double OUTSIDE_SHARE = 0.005;
    static final int INSIDE_LEVELS = 32;
    static final double INSIDE_SHARE = 0.10;
    /** How far a label's halo reaches past its glyph boxes, in pixels: its pixels are the label's too. */
    static final int HALO_REACH = 3;
    /** The reference rule's share of pixels that may differ by more than OUTSIDE_LEVELS. */
    static final double REFERENCE_SHARE = 0.01;
    private static final int DIFF_MARK = 0xffff0000;
    private static final int FADE_SHIFT = 2;

    private CompareShots() {}

    /** How the shots differ: pixels over the limits outside and inside the label rectangles. */
    static final class Result {
        long outside;
        long outsideOver;
        long inside;
        long insideOver;
        BufferedImage diff;

        boolean agrees() {
            return outsideOver <= OUTSIDE_SHARE * outside && insideOver <= INSIDE_SHARE * inside;
        }

        boolean agreesWithReference(double share) {
            return outsideOver <= share * outside;
        }
    }

    static int channelDifference(int a, int b) {
        int most = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            most = Math.max(most, Math.abs(((a >>> shift) & 0xff) - ((b >>> shift) & 0xff)));
        }
        return most;
    }

    /** Null when the sizes differ. */
    static Result compare(BufferedImage java, BufferedImage cpp, List<Rectangle> labels) {
        int w = java.getWidth();
        int h = java.getHeight();
        if (w != cpp.getWidth() || h != cpp.getHeight()) return null;
        Result r = new Result();
        r.diff = new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB);
        // The pixels inside any label rectangle (a road name brings one rectangle per glyph).
        boolean[] insideMask = new boolean[w * h];
        Rectangle frame = new Rectangle(0, 0, w, h);
        for (Rectangle label : labels) {
            Rectangle drawn = new Rectangle(label.x - HALO_REACH, label.y - HALO_REACH, label.width + 2 * HALO_REACH,
                    label.height + 2 * HALO_REACH);
            Rectangle part = drawn.intersection(frame);
            for (int y = part.y; y < part.y + part.height; ++y) {
                for (int x = part.x; x < part.x + part.width; ++x) insideMask[y * w + x] = true;
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int a = java.getRGB(x, y);
                int b = cpp.getRGB(x, y);
                boolean inside = insideMask[y * w + x];
                int d = channelDifference(a, b);
                boolean over = d > (inside ? INSIDE_LEVELS : OUTSIDE_LEVELS);
                if (inside) {
                    ++r.inside;
                    if (over) ++r.insideOver;
                } else {
                    ++r.outside;
                    if (over) ++r.outsideOver;
                }
                r.diff.setRGB(x, y, over ? DIFF_MARK : 0xff000000 | ((b >>> FADE_SHIFT) & 0x3f3f3f));
            }
        }
        return r;
    }

    /**
     * The reference rule's comparison with the pixels inside the rectangles left out (they count neither way and
     * show faded in the diff image); null when the sizes differ.
     */
    static Result compareOutside(BufferedImage java, BufferedImage cpp, List<Rectangle> ignored) {
        int w = java.getWidth();
        int h = java.getHeight();
        if (w != cpp.getWidth() || h != cpp.getHeight()) return null;
        Result r = new Result();
        r.diff = new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int b = cpp.getRGB(x, y);
                boolean left = false;
                for (Rectangle part : ignored) left |= part.contains(x, y);
                boolean over = !left && channelDifference(java.getRGB(x, y), b) > OUTSIDE_LEVELS;
                if (!left) {
                    ++r.outside;
                    if (over) ++r.outsideOver;
                }
                r.diff.setRGB(x, y, over ? DIFF_MARK : 0xff000000 | ((b >>> FADE_SHIFT) & 0x3f3f3f));
            }
        }
        return r;
    }

    /** How many pixels of the shot inside the rectangle are within OUTSIDE_LEVELS of the colour (0xRRGGBB). */
    static long pixelsOfColour(BufferedImage shot, int rgb, Rectangle area) {
        Rectangle part = area.intersection(new Rectangle(0, 0, shot.getWidth(), shot.getHeight()));
        long found = 0;
        for (int y = part.y; y < part.y + part.height; ++y) {
            for (int x = part.x; x < part.x + part.width; ++x) {
                if (channelDifference(0xff000000 | rgb, 0xff000000 | shot.getRGB(x, y)) <= OUTSIDE_LEVELS) ++found;
            }
        }
        return found;
    }

    /** "x,y,w,h" with w and h positive; null otherwise. */
    static Rectangle rectangle(String text) {
        String[] parts = text.split(",", -1);
        if (parts.length != 4) return null;
        try {
            int[] v = new int[4];
            for (int i = 0; i < 4; ++i) v[i] = Integer.parseInt(parts[i].trim());
            return v[2] > 0 && v[3] > 0 ? new Rectangle(v[0], v[1], v[2], v[3]) : null;
        } catch (NumberFormatException e) {
            return null;
        }
    }

    /** Whether more than the outside share of the pixels differ from the first one by more than 8 levels. */
    static boolean drawn(BufferedImage shot) {
        int first = shot.getRGB(0, 0);
        long over = 0;
        for (int y = 0; y < shot.getHeight(); ++y) {
            for (int x = 0; x < shot.getWidth(); ++x) {
                if (channelDifference(first, shot.getRGB(x, y)) > OUTSIDE_LEVELS) ++over;
            }
        }
        return over > OUTSIDE_SHARE * shot.getWidth() * shot.getHeight();
    }

    /** One comparison: its exit status (0, 1 or 2, as the usage above says). */
    static int run(String[] args) throws IOException {
        if (args.length == 2 && args[0].equals("--drawn")) {
            BufferedImage shot = ImageIO.read(new File(args[1]));
            boolean ok = shot != null && drawn(shot);
            System.out.println("compare: " + args[1] + (ok ? " shows a drawing" : " shows no drawing"));
            return shot == null ? 2 : ok ? 0 : 1;
        }
        if (args.length == 4 && args[0].equals("--shows")) {
            BufferedImage shot = ImageIO.read(new File(args[1]));
            Rectangle area = rectangle(args[3]);
            int rgb;
            try {
                rgb = Integer.parseInt(args[2], 16);
            } catch (NumberFormatException e) {
                rgb = -1;
            }
            if (shot == null || area == null || rgb < 0 || rgb > 0xffffff) {
                System.err.println("compare: bad --shows arguments");
                return 2;
            }
            long found = pixelsOfColour(shot, rgb, area);
            System.out.printf(Locale.ROOT, "compare: %s shows %d pixel(s) of %06x in %s%n", args[1], found, rgb,
                    args[3]);
            return found > 0 ? 0 : 1;
        }
        boolean reference = args.length >= 4 && args[0].equals("--reference");
        double share = REFERENCE_SHARE;
        List<Rectangle> ignored = new ArrayList<>();
        if (reference && args.length >= 5) {
            try {
                share = Double.parseDouble(args[4]);
            } catch (NumberFormatException e) {
                share = Double.NaN;
            }
            if (!(share > 0 && share < 1)) {
                System.err.println("compare: bad share " + args[4]);
                return 2;
            }
        }
        for (int i = 5; reference && i < args.length; ++i) {
            Rectangle part = rectangle(args[i]);
            if (part == null) {
                System.err.println("compare: bad rectangle " + args[i]);
                return 2;
            }
            ignored.add(part);
        }
        if (reference) args = new String[] {args[1], args[2], args[3]};
        if (args.length < 3) {
            System.err.println("usage: CompareShots JAVA.png CPP.png DIFF.png [x,y,w,h ...]");
            return 2;
        }
        List<Rectangle> labels = new ArrayList<>();
        for (int i = 3; i < args.length; ++i) {
            Rectangle label = rectangle(args[i]);
            if (label == null) {
                System.err.println("compare: bad label rectangle " + args[i]);
                return 2;
            }
            labels.add(label);
        }
        BufferedImage java = ImageIO.read(new File(args[0]));
        BufferedImage cpp = ImageIO.read(new File(args[1]));
        if (java == null || cpp == null) {
            System.err.println("compare: cannot read " + (java == null ? args[0] : args[1]));
            return 2;
        }
        Result r = reference ? compareOutside(java, cpp, ignored) : compare(java, cpp, labels);
        if (r == null) {
            System.out.printf("compare: %s is %dx%d, %s is %dx%d%n", args[0], java.getWidth(), java.getHeight(),
                    args[1], cpp.getWidth(), cpp.getHeight());
            return 1;
        }
        System.out.printf(Locale.ROOT,
                "compare: %s: outside the labels %d of %d pixels differ by more than %d levels (%.3f %%), "
                        + "inside %d of %d by more than %d (%.3f %%)%n",
                args[0], r.outsideOver, r.outside, OUTSIDE_LEVELS, 100.0 * r.outsideOver / Math.max(1, r.outside),
                r.insideOver, r.inside, INSIDE_LEVELS, 100.0 * r.insideOver / Math.max(1, r.inside));
        if (reference ? !r.agreesWithReference(share) : !r.agrees()) {
            ImageIO.write(r.diff, "png", new File(args[2]));
            System.out.println("compare: the shots differ; diff image " + args[2]);
            return 1;
        }
        return 0;
    }

    public static void main(String[] args) throws IOException {
        if (args.length == 2 && args[0].equals("--each")) {
            System.exit(runEach(new File(args[1])));
        }
        System.exit(run(args));
    }

    /**
     * The comparisons of a file, one a line (its arguments separated by tabs), in one VM: after each, a line
     * "compare: status S of line N" (N from 0). Exit status 0 when the file was read whole, 2 when it was not.
     */
    static int runEach(File list) {
        List<String> lines;
        try {
            lines = Files.readAllLines(list.toPath(), StandardCharsets.UTF_8);
        } catch (IOException e) {
            System.err.println("compare: cannot read " + list + ": " + e.getMessage());
            return 2;
        }
        for (int n = 0; n < lines.size(); ++n) {
            int status;
            try {
                status = run(lines.get(n).split("\t", -1));
            } catch (IOException e) {
                System.err.println("compare: line " + n + ": " + e.getMessage());
                status = 2;
            }
            System.out.println("compare: status " + status + " of line " + n);
        }
        return 0;
    }
}
