/*
 * Paints the track's pictures procedurally and writes them through a ContentWriter: snow, mountain
 * rock, the sky dome with far ridges and clouds, banners, start and finish arches, the safety net,
 * two fir trees, the demo advertisement and the soft spots used for snowflakes. Each painter
 * builds a fresh Canvas and shares no state with the others. WriteTrackPictures writes each one in
 * turn and reports whether all writes succeeded.
 */
#include "tools/content/TrackPictures.h"

#include "platform/foundation/math/Math.h"
#include "tools/content/Canvas.h"
#include "tools/content/ContentWriter.h"

#include <algorithm>

namespace {

bool Jpeg(const ContentWriter& writer, const char* file, const Canvas& canvas)
{
    // Three channels from ToRGB, so any alpha is dropped.
    return writer.WriteJpeg(file, canvas.GetWidth(), canvas.GetHeight(), 3, canvas.ToRGB());
}

bool Png(const ContentWriter& writer, const char* file, const Canvas& canvas)
{
    // Four channels, keeping the alpha that the net and trees need around their shapes.
    return writer.WritePicture(file, canvas.GetWidth(), canvas.GetHeight(), 4, canvas.ToRGBA());
}

Canvas Snow()
{
    Canvas canvas(256, 256, ColorRGBA(0.93f, 0.95f, 1.0f, 1));
    canvas.Grain(0.05f, 32, 11);
    canvas.Grain(0.04f, 4, 12);
    // Groomed corduroy: faint lines down the slope.
    for (int x = 0; x < 256; x += 8) {
        // Thirty-two lines, one every 8 pixels; 8 divides 256, so the pattern continues across the
        // tile's edge.
        canvas.FillRect(float(x), 0, float(x) + 1.5f, 256, ColorRGBA(0.75f, 0.82f, 0.95f, 0.25f));
    }
    return canvas;
}

Canvas Mountain()
{
    Canvas canvas(256, 256, ColorRGBA(0.9f, 0.92f, 0.97f, 1));
    canvas.Grain(0.1f, 64, 21);
    canvas.Grain(0.05f, 16, 22);
    canvas.Grain(0.03f, 4, 23);
    return canvas;
}

Canvas Sky()
{
    // u around the horizon, v from the zenith (top) to the nadir (bottom); the horizon in the middle.
    const int width = 1024, height = 512;
    Canvas canvas(width, height);
    for (int y = 0; y < height; ++y) {
        // v is taken at the row's centre, so no row sits exactly on 0 or 0.5.
        const float v = (float(y) + 0.5f) / float(height);
        ColorRGBA c;
        if (v < 0.5f) {
            const float t = v / 0.5f;
            // t runs from 0 at the zenith to 1 at the horizon. Red and green grow with t squared,
            // so the blue holds longer overhead: the top row is about (0.16, 0.36, 0.8), the
            // horizon rows about (0.58, 0.74, 0.95).
            c = ColorRGBA(0.16f + 0.42f * t * t, 0.36f + 0.38f * t * t, 0.8f + 0.15f * t, 1);
        } else {
            // Below the horizon the dome is one flat haze colour.
            c = ColorRGBA(0.86f, 0.9f, 0.96f, 1);
        }
        for (int x = 0; x < width; ++x) {
            canvas.Set(x, y, c);
        }
    }
    // Far mountains around the horizon, their tops snowy; periodic in u so the dome closes.
    for (int x = 0; x < width; ++x) {
        // a covers one full turn across the width; with whole-number frequencies the ridge has the
        // same height at x = 0 and x = width.
        const float a = Math::TWO_PI * float(x) / float(width);
        const float ridge = 0.035f + 0.018f * Math::Sin(3.0f * a + 0.5f) + 0.012f * Math::Sin(7.0f * a + 1.7f) +
                            0.006f * Math::Sin(17.0f * a + 0.3f);
        // The ridge lies between about -0.001 and 0.071 of the height above the horizon. For
        // example, ridge 0.071 gives top = 0.429 * 512, about 219.6.
        const float top = (0.5f - ridge) * float(height);
        // Goes two rows past the horizon row, so the mountains meet the haze below without a gap.
        for (int y = int(top); y < height / 2 + 2; ++y) {
            // depth is 0 at the ridge and nears 1 at the horizon; the +1 keeps the divisor
            // positive when the ridge dips to the horizon.
            const float depth = (float(y) - top) / (0.5f * float(height) - top + 1.0f);
            const ColorRGBA rock(0.55f - 0.15f * depth, 0.6f - 0.12f * depth, 0.72f - 0.1f * depth, 1);
            const ColorRGBA snow(0.93f, 0.95f, 1.0f, 1);
            // The ridge's own row only as far as the ridge covers it.
            canvas.Blend(x, y, depth < 0.35f ? snow : rock, std::min(1.0f, float(y + 1) - top));
        }
    }
    // A few soft clouds.
    for (int i = 0; i < 9; ++i) {
        // The x positions run 0, 389, 778, 143 and so on, spreading the clouds around the dome.
        // The y positions stay between 80 and 179, high in the sky.
        const float cx = float((i * 389) % width), cy = 80.0f + float((i * 37) % 100);
        for (int k = 0; k < 5; ++k) {
            // Each cloud is five translucent ellipses stepping 18 pixels right, so their overlaps
            // build up the cloud's body.
            canvas.FillEllipse(cx + float(k) * 18.0f, cy + float((k * 7) % 18), 26.0f, 20.0f, ColorRGBA(1, 1, 1, 0.35f));
        }
    }
    return canvas;
}

// The stripes and the name of the game: the default picture of every advertising banner.
Canvas Banner()
{
    Canvas canvas(256, 128, ColorRGBA(1, 1, 1, 1));
    // Two identical 64-row halves, each with a stripe at its top and bottom and the name centred
    // between them.
    for (int half = 0; half < 2; ++half) {
        const float y0 = float(half) * 64.0f;
        canvas.FillRect(0, y0, 256, y0 + 10, ColorRGBA(0.1f, 0.3f, 0.8f, 1));
        canvas.FillRect(0, y0 + 54, 256, y0 + 64, ColorRGBA(0.1f, 0.3f, 0.8f, 1));
        canvas.Text(128, y0 + 32, 5.0f, "SKIRACE", ColorRGBA(0.1f, 0.2f, 0.5f, 1), true);
    }
    return canvas;
}

Canvas Arch(const std::vector<std::pair<std::string, ColorRGBA>>& rows)
{
    // rows must not be empty. The integer height gives 64 rows per entry: one row makes 512x64,
    // two make 512x128.
    Canvas canvas(512, 128 * int(rows.size()) / 2);
    const float rowHeight = float(canvas.GetHeight()) / float(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const float y0 = float(i) * rowHeight;
        canvas.FillRect(0, y0, 512, y0 + rowHeight, rows[i].second);
        canvas.FillRect(0, y0, 512, y0 + 4, ColorRGBA(1, 1, 1, 1));
        canvas.FillRect(0, y0 + rowHeight - 4, 512, y0 + rowHeight, ColorRGBA(1, 1, 1, 1));
        // The text scale follows the row height: 64 / 10 = 6.4.
        canvas.Text(256, y0 + rowHeight * 0.5f, rowHeight / 10.0f, rows[i].first, ColorRGBA(1, 1, 1, 1), true);
    }
    return canvas;
}

Canvas Net()
{
    Canvas canvas(64, 64, ColorRGBA(1, 0.5f, 0.1f, 0));
    // Starting at -64 lets lines that begin left of the canvas still cross it. Each line runs 64
    // across over 64 down, at 45 degrees. The 8-pixel step divides 64, so the diamond mesh
    // continues across the tile's edges.
    for (int k = -64; k < 128; k += 8) {
        canvas.Line(float(k), 0, float(k + 64), 64, 1.6f, ColorRGBA(1, 0.55f, 0.15f, 0.9f));
        canvas.Line(float(k + 64), 0, float(k), 64, 1.6f, ColorRGBA(1, 0.55f, 0.15f, 0.9f));
    }
    // An opaque band along the top edge, over the mesh.
    canvas.FillRect(0, 0, 64, 3, ColorRGBA(0.9f, 0.4f, 0.1f, 1));
    return canvas;
}

// A snowy fir: tiers of dark green with snow on their edges, a brown trunk; transparent around.
Canvas Tree(int tiers, float spread, uint64_t seed)
{
    const int width = 128, height = 256;
    Canvas canvas(width, height, ColorRGBA(0.1f, 0.25f, 0.12f, 0));
    // The trunk is drawn first, so the lowest tier covers its top.
    canvas.FillRect(58, 220, 70, 256, ColorRGBA(0.35f, 0.22f, 0.12f, 1));
    for (int t = 0; t < tiers; ++t) {
        const float f = float(t) / float(tiers);
        const float top = 8.0f + f * 170.0f, bottom = top + 70.0f;
        const float half = (12.0f + f * 52.0f) * spread;
        // Later tiers are lower and wider and are drawn over earlier ones. For example, with 5
        // tiers and spread 1, the last tier has f = 0.8 and runs from 144 to 214, half-width 53.6,
        // inside the 128-pixel width.
        canvas.FillPolygon({64.0f, top, 64.0f + half, bottom, 64.0f - half, bottom}, ColorRGBA(0.09f, 0.27f + 0.04f * f, 0.14f, 1));
        // Snow lies along each tier's lower edge, as a 9-pixel trapezoid that narrows to 0.55 of
        // the tier's half-width.
        canvas.FillPolygon({64.0f + half, bottom, 64.0f + half * 0.55f, bottom - 9.0f, 64.0f - half * 0.55f, bottom - 9.0f,
                            64.0f - half, bottom},
                           ColorRGBA(0.92f, 0.95f, 1.0f, 0.95f));
    }
    canvas.Grain(0.15f, 8, seed);
    return canvas;
}

// A soft round spot: white with the alpha falling off from the centre.
Canvas Spot(int size, bool colourAsGrey)
{
    Canvas canvas(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f, dy = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float d = Math::Sqrt(dx * dx + dy * dy);
            // With u = 1 - d this is u squared times (3 - 2u): 1 at the centre, 0.5 at d = 0.5,
            // and 0 from the edge outward, so the corners are clear.
            const float a = d >= 1.0f ? 0.0f : (1.0f - d) * (1.0f - d) * (3.0f - 2.0f * (1.0f - d));
            // The grey form repeats the alpha in the colour channels; the other form is white with
            // the alpha alone.
            canvas.Set(x, y, colourAsGrey ? ColorRGBA(a, a, a, a) : ColorRGBA(1, 1, 1, a));
        }
    }
    return canvas;
}

// The demo edition's two advertisements, one above the other (the ad rectangles' halves).
Canvas Advertisement()
{
    Canvas canvas(512, 256);
    // The upper ad fills rows 0 to 128 and the lower one rows 128 to 256.
    canvas.FillRect(0, 0, 512, 128, ColorRGBA(0.95f, 0.75f, 0.1f, 1));
    canvas.FillCircle(64, 64, 44, ColorRGBA(0.9f, 0.3f, 0.05f, 1));
    canvas.FillCircle(64, 64, 30, ColorRGBA(1.0f, 0.9f, 0.4f, 1));
    canvas.Text(300, 52, 6.0f, "SUNNY", ColorRGBA(0.5f, 0.15f, 0.05f, 1), true);
    canvas.Text(300, 96, 3.0f, "HOT COCOA AT THE TOP", ColorRGBA(0.5f, 0.15f, 0.05f, 1), true);
    canvas.FillRect(0, 128, 512, 256, ColorRGBA(0.1f, 0.45f, 0.3f, 1));
    canvas.FillPolygon({20, 236, 80, 148, 140, 236}, ColorRGBA(0.95f, 0.97f, 1.0f, 1));
    canvas.FillPolygon({70, 236, 120, 170, 170, 236}, ColorRGBA(0.8f, 0.88f, 0.95f, 1));
    canvas.Text(330, 180, 6.0f, "ALPWAX", ColorRGBA(1, 1, 1, 1), true);
    canvas.Text(330, 224, 3.0f, "FAST SKIS - DEMO", ColorRGBA(0.85f, 1.0f, 0.9f, 1), true);
    return canvas;
}

} // namespace

bool WriteTrackPictures(const ContentWriter& writer)
{
    // Each write comes before "&& ok", so every picture is still written after an earlier failure.
    bool ok = Jpeg(writer, "textures/demo/snow.jpg", Snow());
    ok = Jpeg(writer, "textures/demo/mountain.jpg", Mountain()) && ok;
    ok = Jpeg(writer, "textures/demo/sky.jpg", Sky()) && ok;
    ok = Jpeg(writer, "textures/demo/banner.jpg", Banner()) && ok;
    ok = Jpeg(writer, "textures/demo/finish.jpg",
              Arch({{"FINISH", ColorRGBA(0.8f, 0.08f, 0.08f, 1)}, {"DEMO FINISH", ColorRGBA(0.1f, 0.3f, 0.8f, 1)}})) &&
         ok;
    ok = Jpeg(writer, "textures/demo/start.jpg", Arch({{"START", ColorRGBA(0.1f, 0.5f, 0.2f, 1)}})) && ok;
    ok = Png(writer, "textures/demo/net.png", Net()) && ok;
    ok = Png(writer, "textures/eco/tree_a.png", Tree(5, 1.0f, 31)) && ok;
    ok = Png(writer, "textures/eco/tree_b.png", Tree(4, 0.8f, 32)) && ok;
    ok = Jpeg(writer, "textures/ad_demo.jpg", Advertisement()) && ok;
    const Canvas flake = Spot(32, false);
    // The 32x32 size must match Spot(32) above.
    ok = writer.WriteDds("textures/snowflake.dds", 32, 32, flake.ToRGBA()) && ok;
    ok = Png(writer, "textures/alphaspot.png", Spot(32, true)) && ok;
    return ok;
}
