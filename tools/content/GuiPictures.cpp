/*
 * Draws the GUI's pictures on in-memory canvases and writes them through a ContentWriter, along
 * with one small scene for the loading animation. Each picture has its own builder that returns a
 * finished canvas, or a node tree for the loading scene. WriteGuiPictures calls every builder in
 * turn. It hands canvases to Jpeg or Png, which choose three or four channels, and hands the scene
 * to WriteStream. The menu and splash pictures share one drawn panorama, varied by its seed. The
 * two track maps share the tree scatter, the finish band and the label; the winding map takes its
 * piste from the DemoTrack layout.
 */
#include "tools/content/GuiPictures.h"

#include "platform/foundation/math/Math.h"
#include "platform/foundation/scene/Node.h"
#include "tools/content/Canvas.h"
#include "tools/content/ContentWriter.h"
#include "tools/content/DemoTrack.h"
#include "tools/content/MeshBuilder.h"

#include <string>

using namespace Du3;

namespace {

bool Jpeg(const ContentWriter& writer, const std::string& file, const Canvas& canvas)
{
    // JPEG carries no alpha, so only the three colour channels are written.
    return writer.WriteJpeg(file, canvas.GetWidth(), canvas.GetHeight(), 3, canvas.ToRGB());
}

bool Png(const ContentWriter& writer, const std::string& file, const Canvas& canvas)
{
    return writer.WritePicture(file, canvas.GetWidth(), canvas.GetHeight(), 4, canvas.ToRGBA());
}

// Mountains against a winter sky, the foot of the picture snow.
void Panorama(Canvas& canvas, uint64_t seed)
{
    const float w = float(canvas.GetWidth()), h = float(canvas.GetHeight());
    canvas.VerticalGradient(ColorRGBA(0.16f, 0.36f, 0.75f, 1), ColorRGBA(0.75f, 0.85f, 0.97f, 1));
    for (int layer = 0; layer < 3; ++layer) {
        // Each ridge is a closed polygon: it starts at the bottom-left corner, runs through 33
        // ridge points and ends at the bottom-right, so the fill covers everything below the ridge
        // line.
        std::vector<float> ridge = {0, h};
        // Later layers are drawn over earlier ones with bases at 0.45, 0.57 and 0.69 of h, peak
        // heights of 0.12, 0.09 and 0.06 of h and shades of 0.55, 0.70 and 0.85, so the nearer
        // ranges sit lower, flatter and paler.
        const float base = h * (0.45f + 0.12f * float(layer));
        for (int i = 0; i <= 32; ++i) {
            const float x = w * float(i) / 32.0f;
            // Only seed % 7 shifts the ridge phase: seeds 3, 11 and 12 (menu and both splashes)
            // give 3, 4 and 5, so the three pictures differ; seeds equal modulo 7 would give
            // identical ridges.
            const float a = float(i) * 0.7f + float(seed % 7) + float(layer) * 2.1f;
            // The factor 0.6 + 0.4·sin·cos lies between 0.2 and 1; for h = 768, layer 0's ridge y
            // stays between 345.6 − 92.2 = 253.4 and 345.6 − 18.4 = 327.2.
            ridge.insert(ridge.end(), {x, base - h * (0.12f - 0.03f * float(layer)) * (0.6f + 0.4f * Math::Sin(a) * Math::Cos(0.37f * a))});
        }
        ridge.insert(ridge.end(), {w, h});
        const float shade = 0.55f + 0.15f * float(layer);
        canvas.FillPolygon(ridge, ColorRGBA(shade * 0.85f, shade * 0.9f, shade, 1));
    }
    // The snow band from 0.78 h lies below the lowest base (0.69 h), so it hides the foot of all
    // three ranges.
    canvas.FillRect(0, h * 0.78f, w, h, ColorRGBA(0.94f, 0.96f, 1.0f, 1));
    // Grain is added last so that it covers the sky, the ranges and the snow alike.
    canvas.Grain(0.04f, 16, seed);
}

Canvas MenuImage()
{
    Canvas canvas(1024, 768);
    Panorama(canvas, 3);
    // A band of alpha 0.45 darkens the top 110 rows behind the title.
    canvas.FillRect(0, 0, 1024, 110, ColorRGBA(0.05f, 0.1f, 0.25f, 0.45f));
    canvas.Text(40, 30, 8.0f, "SKIRACE", ColorRGBA(1, 1, 1, 1));
    return canvas;
}

Canvas Splash(int number)
{
    Canvas canvas(1024, 768);
    // The seed 10 + number keeps the two splash panoramas apart from each other and from the
    // menu's seed of 3.
    Panorama(canvas, 10 + uint64_t(number));
    // Number 1 gets the title; any other number gets the demo-edition text. x = 512 is the middle
    // of the 1024-wide picture.
    if (number == 1) {
        canvas.Text(512, 300, 18.0f, "SKIRACE", ColorRGBA(0.05f, 0.12f, 0.35f, 1), true);
        canvas.Text(512, 420, 5.0f, "DOWNHILL", ColorRGBA(0.8f, 0.1f, 0.1f, 1), true);
    } else {
        canvas.Text(512, 320, 10.0f, "DEMO EDITION", ColorRGBA(0.05f, 0.12f, 0.35f, 1), true);
        canvas.Text(512, 420, 4.0f, "PRESS ANY KEY", ColorRGBA(0.1f, 0.2f, 0.45f, 1), true);
    }
    return canvas;
}

// Twelve frames of a ring of dots, the lit dot going round; each about one unit across, centred
// on its origin, facing the viewer (+z).
Pointer<Node> Loading()
{
    Pointer<Node> loading = new Node;
    loading->SetName("loading");
    // Appends one dot to data: a fan of 10 triangles around a hub placed 0.4 from the origin at
    // the given angle. The rim has 11 vertices, the last on top of the first, so the fan closes.
    // Every uv is the same point, since the dots take their colour from a state.
    auto dot = [](MeshData& data, float angle, float radius) {
        const Vector3 c(0.4f * Math::Cos(angle), 0.4f * Math::Sin(angle), 0);
        const int segments = 10;
        const int32_t hub = data.AddVertex(c, {0.5f, 0.5f});
        for (int k = 0; k <= segments; ++k) {
            const float a = Math::TWO_PI * float(k) / float(segments);
            data.AddVertex(c + Vector3(radius * Math::Cos(a), radius * Math::Sin(a), 0), {0.5f, 0.5f});
        }
        for (int k = 0; k < segments; ++k) {
            // Indices are offset from this dot's own hub, so they stay right however many dots
            // data already holds; hub, rim k, rim k+1 runs counter-clockwise seen from +z.
            data.AddTriangle(hub, hub + 1 + k, hub + 2 + k);
        }
    };
    for (int frame = 0; frame < 12; ++frame) {
        Pointer<Node> holder = new Node;
        holder->SetName(("loading_ani_" + std::to_string(frame) + "_shape").c_str());
        MeshData dim, lit;
        for (int i = 0; i < 12; ++i) {
            // Dot 0 sits at the top (+y) and the dots run clockwise; frame 3 lights dot 3, at
            // angle 0 on the +x side.
            const float angle = Math::HALF_PI - Math::TWO_PI * float(i) / 12.0f;
            if (i == frame) {
                // The lit dot has radius 0.09 against 0.06 for the others; the outermost reach is
                // 0.4 + 0.09 = 0.49, so the ring is about one unit across.
                dot(lit, angle, 0.09f);
            } else {
                dot(dim, angle, 0.06f);
            }
        }
        // Each frame gets two meshes: one holding its 11 dim dots and one holding its single lit
        // dot.
        for (auto& [data, colour] : {std::pair{&dim, ColorRGBA(0.85f, 0.9f, 1.0f, 0.8f)}, std::pair{&lit, ColorRGBA(1.0f, 0.5f, 0.1f, 1.0f)}}) {
            // The suffix is chosen by the colour: only the lit orange has red above 0.9 (1.0
            // against 0.85), so frame 0's meshes are loading_ani_0_shape_dim and
            // loading_ani_0_shape_lit.
            Pointer<TriMesh> mesh = MakeMesh((std::string(holder->GetName().c_str()) + (colour.r > 0.9f ? "_lit" : "_dim")).c_str(),
                                             *data, nullptr, nullptr);
            auto* tint = new ColorState;
            tint->Color = colour;
            mesh->SetGlobalState(tint);
            holder->AttachChild(mesh);
        }
        loading->AttachChild(holder);
    }
    // Blending is enabled once at the root so that the dim dots' alpha of 0.8 takes effect.
    auto* alpha = new AlphaState;
    alpha->BlendEnabled = true;
    loading->SetGlobalState(alpha);
    // This runs after every child and both kinds of state are attached, so the update reaches the
    // whole finished tree.
    loading->UpdateGS();
    return loading;
}

Canvas Flag(const std::string& country)
{
    // The white ground shows through wherever a case below leaves it uncovered.
    Canvas canvas(64, 40, ColorRGBA(1, 1, 1, 1));
    if (country == "germany") {
        // The bands split the 40 rows in thirds, at 13.3 and 26.7.
        canvas.FillRect(0, 0, 64, 13.3f, ColorRGBA(0.05f, 0.05f, 0.05f, 1));
        canvas.FillRect(0, 13.3f, 64, 26.7f, ColorRGBA(0.85f, 0.0f, 0.0f, 1));
        canvas.FillRect(0, 26.7f, 64, 40, ColorRGBA(1.0f, 0.8f, 0.0f, 1));
    } else if (country == "switzerland") {
        canvas.Fill(ColorRGBA(0.85f, 0.0f, 0.0f, 1));
        // A 10 × 24 bar and a 24 × 10 bar cross at the centre (32, 20).
        canvas.FillRect(27, 8, 37, 32, ColorRGBA(1, 1, 1, 1));
        canvas.FillRect(20, 15, 44, 25, ColorRGBA(1, 1, 1, 1));
    } else if (country == "austria") {
        // Only the two red bands are drawn; the middle band is the white ground.
        canvas.FillRect(0, 0, 64, 13.3f, ColorRGBA(0.8f, 0.05f, 0.15f, 1));
        canvas.FillRect(0, 26.7f, 64, 40, ColorRGBA(0.8f, 0.05f, 0.15f, 1));
    } else {
        // Any other name, "eu" among them, gets a blue ground with twelve yellow dots on a circle
        // of radius 12 around (32, 20).
        canvas.Fill(ColorRGBA(0.0f, 0.2f, 0.6f, 1));
        for (int i = 0; i < 12; ++i) {
            const float a = Math::TWO_PI * float(i) / 12.0f;
            canvas.FillCircle(32 + 12 * Math::Cos(a), 20 + 12 * Math::Sin(a), 1.8f, ColorRGBA(1, 0.85f, 0, 1));
        }
    }
    return canvas;
}

Canvas Weather(const std::string& kind)
{
    // The ground is fully transparent, so only the drawn icon shows.
    Canvas canvas(128, 128, ColorRGBA(1, 1, 1, 0));
    if (kind == "sunny") {
        for (int i = 0; i < 12; ++i) {
            const float a = Math::TWO_PI * float(i) / 12.0f;
            // Twelve rays run from radius 30 to 52; the disc of 26 drawn after them leaves a
            // 4-pixel gap.
            canvas.Line(64 + 30 * Math::Cos(a), 64 + 30 * Math::Sin(a), 64 + 52 * Math::Cos(a), 64 + 52 * Math::Sin(a), 6,
                        ColorRGBA(1, 0.75f, 0.1f, 1));
        }
        canvas.FillCircle(64, 64, 26, ColorRGBA(1, 0.85f, 0.2f, 1));
    } else if (kind == "icy") {
        // Two nested diamonds, the inner one lighter, with a white diagonal stroke drawn across
        // them.
        canvas.FillPolygon({64, 10, 110, 64, 64, 118, 18, 64}, ColorRGBA(0.6f, 0.85f, 1.0f, 1));
        canvas.FillPolygon({64, 24, 96, 64, 64, 104, 32, 64}, ColorRGBA(0.85f, 0.95f, 1.0f, 1));
        canvas.Line(40, 50, 70, 80, 3, ColorRGBA(1, 1, 1, 1));
    } else {
        // Any other kind draws two overlapping ellipses as a cloud and six flakes, each three
        // 12-pixel strokes at 0°, 60° and 120°, with x from 30 to 100 and y alternating between 86
        // and 98.
        canvas.FillEllipse(52, 50, 30, 20, ColorRGBA(0.75f, 0.78f, 0.85f, 1));
        canvas.FillEllipse(80, 46, 26, 22, ColorRGBA(0.8f, 0.83f, 0.9f, 1));
        for (int i = 0; i < 6; ++i) {
            const float x = 30.0f + 14.0f * float(i), y = 86.0f + 12.0f * float(i % 2);
            for (int k = 0; k < 3; ++k) {
                const float a = Math::PI * float(k) / 3.0f;
                canvas.Line(x - 6 * Math::Cos(a), y - 6 * Math::Sin(a), x + 6 * Math::Cos(a), y + 6 * Math::Sin(a), 2,
                            ColorRGBA(0.4f, 0.6f, 0.95f, 1));
            }
        }
    }
    return canvas;
}

// The short demo track from above: the piste down the middle, the gates, the kicker and the finish.
Canvas TrackMap()
{
    Canvas canvas(256, 256, ColorRGBA(0.85f, 0.9f, 0.97f, 1));
    canvas.Grain(0.05f, 16, 41);
    for (int i = 0; i < 40; ++i) {
        // Odd i goes left (x 30–79) and even i goes right (176–225), both clear of the piste at
        // 100–156. Each tree is a triangle with its tip at y = 20 + 6i and a base 14 lower and 12
        // wide.
        const float x = i % 2 ? 30.0f + float((i * 37) % 50) : 176.0f + float((i * 53) % 50);
        canvas.FillPolygon({x, 20.0f + float(i * 6), x + 6, 34.0f + float(i * 6), x - 6, 34.0f + float(i * 6)},
                           ColorRGBA(0.15f, 0.4f, 0.2f, 1));
    }
    canvas.FillRect(100, 16, 156, 240, ColorRGBA(1, 1, 1, 1));
    canvas.Line(128, 16, 128, 210, 2, ColorRGBA(0.2f, 0.4f, 0.9f, 0.8f));
    for (int g = 0; g < 4; ++g) {
        // The gate fractions 0.18, 0.35, 0.67 and 0.84 of the 194 rows put gates at y ≈ 50.9,
        // 83.9, 146.0 and 179.0; the kicker at 112–116 falls in the gap between the second and
        // third.
        const float y = 16.0f + 194.0f * (g < 2 ? 0.18f + 0.17f * float(g) : 0.67f + 0.17f * float(g - 2));
        // Gate colours alternate, starting with red.
        const ColorRGBA c = g % 2 ? ColorRGBA(0.1f, 0.25f, 0.85f, 1) : ColorRGBA(0.85f, 0.1f, 0.1f, 1);
        canvas.FillCircle(118, y, 3, c);
        canvas.FillCircle(138, y, 3, c);
    }
    canvas.FillRect(118, 112, 138, 116, ColorRGBA(1, 0.5f, 0.1f, 1));
    // The finish band crosses the piste at 208–212, around the centre line's end at 210.
    canvas.FillRect(100, 208, 156, 212, ColorRGBA(0.85f, 0.1f, 0.1f, 1));
    canvas.Text(128, 236, 2.0f, "DEMO", ColorRGBA(0.1f, 0.2f, 0.5f, 1), true);
    return canvas;
}

// The winding demo track from above, drawn from its layout: the piste's bends, its gates at
// the outside of each bend, the kicker and the finish.
Canvas WindingTrackMap()
{
    const DemoTrack::Layout& layout = DemoTrack::Full();
    Canvas canvas(256, 256, ColorRGBA(0.85f, 0.9f, 0.97f, 1));
    canvas.Grain(0.05f, 16, 41);
    for (int i = 0; i < 40; ++i) {
        // The tree ranges are narrower than the short map's (18–57 and 196–235), leaving room for
        // the bends' sideways swing.
        const float x = i % 2 ? 18.0f + float((i * 37) % 40) : 196.0f + float((i * 53) % 40);
        canvas.FillPolygon({x, 20.0f + float(i * 6), x + 6, 34.0f + float(i * 6), x - 6, 34.0f + float(i * 6)},
                           ColorRGBA(0.15f, 0.4f, 0.2f, 1));
    }
    // Seen from above: z from the start to the finish runs down from y = 16 to 210, x to the right,
    // drawn four times as wide (the bends would hardly show), the piste narrower than it is.
    const float scale = 194.0f / (layout.finishZ - DemoTrack::kCurveStartZ);
    auto at = [&](float x, float z) {
        // With scale 0.5, x = 10 maps to 128 + 4·10·0.5 = 148, and a z 100 units past the start
        // maps to row 66.
        return std::pair<float, float>(128.0f + 4.0f * x * scale, 16.0f + (z - DemoTrack::kCurveStartZ) * scale);
    };
    for (float z = DemoTrack::kCurveStartZ; z < layout.finishZ; z += 4.0f) {
        const auto [x0, y0] = at(DemoTrack::Centre(layout, z), z);
        const auto [x1, y1] = at(DemoTrack::Centre(layout, z + 4.0f), z + 4.0f);
        // The piste is drawn as segments every 4 units of z, 4 · 24 · scale wide (48 pixels at
        // scale 0.5); the last segment starts before finishZ and may end up to 4 units past it.
        canvas.Line(x0, y0, x1, y1, 4.0f * 24.0f * scale, ColorRGBA(1, 1, 1, 1));
    }
    // The centre line is drawn in a second pass so that no later white segment covers it.
    for (float z = DemoTrack::kCurveStartZ; z < layout.finishZ; z += 4.0f) {
        const auto [x0, y0] = at(DemoTrack::Centre(layout, z), z);
        const auto [x1, y1] = at(DemoTrack::Centre(layout, z + 4.0f), z + 4.0f);
        canvas.Line(x0, y0, x1, y1, 2, ColorRGBA(0.2f, 0.4f, 0.9f, 0.8f));
    }
    for (size_t g = 0; g < layout.gates.size(); ++g) {
        const float z = layout.gates[g];
        // Gates are pushed outward in proportion to the centre's offset: a centre of 10 with
        // gateOutside 0.2 puts the gate's middle at 12, while a centre of 0 leaves it at 0.
        const float middle = DemoTrack::Centre(layout, z) * (1.0f + layout.gateOutside);
        const ColorRGBA c = g % 2 ? ColorRGBA(0.1f, 0.25f, 0.85f, 1) : ColorRGBA(0.85f, 0.1f, 0.1f, 1);
        for (float pole : {middle - layout.gateHalfWidth, middle + layout.gateHalfWidth}) {
            const auto [x, y] = at(pole, z);
            canvas.FillCircle(x, y, 2.5f, c);
        }
    }
    const auto [kx, ky] = at(DemoTrack::Centre(layout, layout.kickerZ), layout.kickerZ);
    // The kicker is a 20 × 4 pixel bar centred on the piste at kickerZ.
    canvas.FillRect(kx - 10, ky - 2, kx + 10, ky + 2, ColorRGBA(1, 0.5f, 0.1f, 1));
    // at() puts finishZ on row 16 + 194 = 210, the middle of this fixed band.
    canvas.FillRect(100, 208, 156, 212, ColorRGBA(0.85f, 0.1f, 0.1f, 1));
    canvas.Text(128, 236, 2.0f, "DEMO", ColorRGBA(0.1f, 0.2f, 0.5f, 1), true);
    return canvas;
}

// A radar marker: clear but for a small mark at its centre (the radar shows it 200 units wide).
Canvas Marker(const ColorRGBA& colour)
{
    // The clear pixels keep the mark's own red, green and blue, with only alpha set to 0.
    Canvas canvas(128, 128, ColorRGBA(colour.r, colour.g, colour.b, 0));
    // A white ring from radius 3.5 to 5.5 outlines the coloured disc drawn inside it.
    canvas.FillRing(64, 64, 3.5f, 5.5f, ColorRGBA(1, 1, 1, 1));
    canvas.FillCircle(64, 64, 3.5f, colour);
    return canvas;
}

// An arrow on a clear ground for the menus' stepping and turning buttons: pointing left or right.
Canvas Arrow(bool right)
{
    Canvas canvas(64, 64, ColorRGBA(1, 1, 1, 0));
    // The triangle is 36 pixels deep and 44 tall, with its tip on the middle row 32; left and
    // right swap the tip and back columns.
    const float tip = right ? 52.0f : 12.0f, back = right ? 16.0f : 48.0f;
    canvas.FillPolygon({back, 10, tip, 32, back, 54}, ColorRGBA(0.1f, 0.25f, 0.45f, 1));
    return canvas;
}

// The ground of the menus' boxes: nearly opaque white inside a dark blue edge.
Canvas BoxGround()
{
    Canvas canvas(64, 64, ColorRGBA(0.95f, 0.97f, 1.0f, 0.92f));
    const ColorRGBA edge(0.1f, 0.25f, 0.45f, 1);
    // Four 2-pixel strips frame the picture, leaving the inner 60 × 60 at the translucent fill.
    canvas.FillRect(0, 0, 64, 2, edge);
    canvas.FillRect(0, 62, 64, 64, edge);
    canvas.FillRect(0, 0, 2, 64, edge);
    canvas.FillRect(62, 0, 64, 64, edge);
    return canvas;
}

} // namespace

bool WriteGuiPictures(const ContentWriter& writer)
{
    bool ok = Jpeg(writer, "gui/gui_menuimage.jpg", MenuImage());
    // Each write is evaluated before && ok, so a failed write never skips the later ones; ok ends
    // false if any write failed.
    ok = Jpeg(writer, "gui/splash1.jpg", Splash(1)) && ok;
    ok = Jpeg(writer, "gui/splash2.jpg", Splash(2)) && ok;
    Pointer<Node> loading = Loading();
    // The loading scene is written as a stream holding its single root node.
    ok = writer.WriteStream("gui/loading.wmof", {loading.Get()}) && ok;
    for (const char* country : {"germany", "switzerland", "austria", "eu"}) {
        ok = Png(writer, std::string("gui/flag_") + country + ".png", Flag(country)) && ok;
    }
    for (const char* kind : {"sunny", "icy", "snowy"}) {
        ok = Png(writer, std::string("gui/weather_") + kind + "_dwn.png", Weather(kind)) && ok;
    }
    // map_demo is the winding track's map; map_demo_short is the straight track's.
    ok = Jpeg(writer, "gui/map_demo.jpg", WindingTrackMap()) && ok;
    ok = Jpeg(writer, "gui/map_demo_short.jpg", TrackMap()) && ok;
    ok = Png(writer, "gui/radar_player.png", Marker(ColorRGBA(0.9f, 0.1f, 0.1f, 1))) && ok;
    ok = Png(writer, "gui/radar_ghost.png", Marker(ColorRGBA(0.1f, 0.3f, 0.95f, 1))) && ok;
    ok = Png(writer, "gui/arrow_left.png", Arrow(false)) && ok;
    ok = Png(writer, "gui/arrow_right.png", Arrow(true)) && ok;
    ok = Png(writer, "gui/box.png", BoxGround()) && ok;
    return ok;
}
