#include "tools/content/SkierTextures.h"

#include "platform/foundation/math/Math.h"
#include "tools/content/Canvas.h"
#include "tools/content/ContentWriter.h"

#include <string>

namespace {

// Every dress layer has this size (the composed race dress needs them equal).
constexpr int kDress = 256;

const ColorRGBA kOpaque(1, 1, 1, 1);
const ColorRGBA kClear(1, 1, 1, 0);

bool Jpeg(const ContentWriter& writer, const std::string& file, const Canvas& canvas)
{
    return writer.WriteJpeg("textures/skier/" + file, canvas.GetWidth(), canvas.GetHeight(), 3, canvas.ToRGB());
}

// The alpha of a canvas as a grey PNG.
bool Alpha(const ContentWriter& writer, const std::string& file, const Canvas& canvas)
{
    return writer.WritePicture("textures/skier/" + file, canvas.GetWidth(), canvas.GetHeight(), 1, canvas.ToChannel(3));
}

bool Png(const ContentWriter& writer, const std::string& file, const Canvas& canvas)
{
    return writer.WritePicture("textures/skier/" + file, canvas.GetWidth(), canvas.GetHeight(), 4, canvas.ToRGBA());
}

// Where the detail colour replaces the suit colour (white): a yoke over the shoulders, panels on
// the torso's sides, stripes along the arms and legs. The atlas: torso top left, arms top right,
// legs below (see SkierModel).
Canvas ColourBlend(int style)
{
    Canvas canvas(kDress, kDress, ColorRGBA(0, 0, 0, 1));
    const ColorRGBA white = kOpaque;
    if (style == 0) {
        canvas.FillRect(0, 0, 128, 46, white);
        canvas.FillRect(26, 40, 38, 128, white);
        canvas.FillRect(90, 40, 102, 128, white);
        canvas.FillRect(128, 0, 256, 22, white);
        canvas.FillRect(150, 0, 162, 128, white);
        canvas.FillRect(214, 0, 226, 128, white);
        canvas.FillRect(22, 128, 36, 256, white);
        canvas.FillRect(150, 128, 164, 256, white);
    } else {
        for (int k = 0; k < 4; ++k) {
            canvas.FillPolygon({0, 30.0f + 24.0f * float(k), 64, 12.0f + 24.0f * float(k), 128, 30.0f + 24.0f * float(k),
                                128, 40.0f + 24.0f * float(k), 64, 22.0f + 24.0f * float(k), 0, 40.0f + 24.0f * float(k)},
                               white);
        }
        canvas.FillRect(128, 96, 256, 128, white);
        canvas.FillRect(0, 200, 256, 256, white);
    }
    return canvas;
}

// Piping and patches drawn over the colours, opaque where they are.
Canvas DressDetail(int style)
{
    Canvas canvas(kDress, kDress, kClear);
    const ColorRGBA piping(0.97f, 0.97f, 0.97f, 1), dark(0.12f, 0.12f, 0.14f, 1);
    if (style == 0) {
        canvas.FillRect(0, 44, 128, 48, piping);
        canvas.FillRect(36, 48, 40, 128, piping);
        canvas.FillRect(88, 48, 92, 128, piping);
        canvas.FillRect(0, 118, 128, 128, dark);
        canvas.FillRect(128, 120, 256, 128, dark);
        canvas.FillRect(0, 124, 128, 136, dark);
    } else if (style == 1) {
        canvas.FillRect(0, 0, 128, 6, dark);
        for (int k = 0; k < 3; ++k) {
            canvas.FillRect(128, 40.0f + 8.0f * float(k), 256, 43.0f + 8.0f * float(k), piping);
        }
        canvas.FillRect(0, 196, 256, 200, piping);
    } else {
        // The named suit: a whole suit of its own, deep red with stars on the chest and the legs.
        // The race lays its picture over the dress without an alpha image (a named dress has
        // none), so it is opaque everywhere: the menus' preview, which reads its alpha, shows
        // the same suit.
        canvas.FillRect(0, 0, float(kDress), float(kDress), ColorRGBA(0.85f, 0.08f, 0.1f, 1));
        for (int k = 0; k < 6; ++k) {
            const float cx = 20.0f + 18.0f * float(k), cy = 70.0f + 10.0f * float(k % 2);
            canvas.FillCircle(cx, cy, 4.0f, ColorRGBA(1, 0.85f, 0.2f, 1));
        }
        canvas.FillRect(0, 160, 256, 166, ColorRGBA(1, 0.85f, 0.2f, 1));
    }
    return canvas;
}

// The shirt: the sponsor's name on the chest and the back, and a start number bib.
Canvas Shirt()
{
    Canvas canvas(kDress, kDress, kClear);
    canvas.FillRect(44, 56, 84, 92, ColorRGBA(0.97f, 0.97f, 0.97f, 1));
    canvas.Text(64, 64, 1.0f, "TOLVIK", ColorRGBA(0.1f, 0.1f, 0.3f, 1), true);
    canvas.Text(64, 80, 2.0f, "7", ColorRGBA(0.1f, 0.1f, 0.3f, 1), true);
    canvas.Text(2, 64, 1.0f, "TOL", ColorRGBA(0.97f, 0.97f, 0.97f, 1));
    canvas.Text(108, 64, 1.0f, "VIK", ColorRGBA(0.97f, 0.97f, 0.97f, 1));
    return canvas;
}

// The ski's top (and the pole's): the tip, a band and the maker's name; clear where the
// equipment colour shows. Columns across the ski, rows from the tip down.
Canvas Equipment(int style)
{
    Canvas canvas(64, 256, kClear);
    const ColorRGBA ink = style == 0 ? ColorRGBA(0.95f, 0.95f, 0.95f, 1)
                                     : (style == 1 ? ColorRGBA(0.1f, 0.1f, 0.1f, 1) : ColorRGBA(0.95f, 0.8f, 0.1f, 1));
    canvas.FillRect(0, 0, 64, 24, ink);
    canvas.FillRect(0, 120, 64, 136, ink);
    canvas.FillPolygon({0, 60, 64, 40, 64, 50, 0, 70}, ink);
    canvas.Text(32, 200, 1.5f, style == 2 ? "SKI" : "TOL", ink, true);
    return canvas;
}

// The equipment colour chart: across, from speed (left) to carve (right) through the hues;
// down, from grip 100 (top, vivid) to grip 0 (bottom, pale).
Canvas EquipColours()
{
    Canvas canvas(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float hue = float(x) / 63.0f * 4.0f;
            const int sector = int(hue);
            const float f = hue - float(sector);
            ColorRGBA c;
            switch (sector) {
            case 0: c = ColorRGBA(0.1f, 0.3f + 0.5f * f, 0.9f, 1); break;
            case 1: c = ColorRGBA(0.1f, 0.8f, 0.9f - 0.7f * f, 1); break;
            case 2: c = ColorRGBA(0.1f + 0.8f * f, 0.8f, 0.2f, 1); break;
            default: c = ColorRGBA(0.9f, 0.8f - 0.65f * f, 0.2f - 0.1f * f, 1); break;
            }
            const float pale = float(y) / 63.0f * 0.5f;
            canvas.Set(x, y, ColorRGBA(c.r + (1 - c.r) * pale, c.g + (1 - c.g) * pale, c.b + (1 - c.b) * pale, 1));
        }
    }
    return canvas;
}

// The helmet around its dome (u around from the back, v from the crown down): white with a
// coloured band and the sponsor's letter at the front.
Canvas Helmet()
{
    Canvas canvas(128, 64, ColorRGBA(0.95f, 0.95f, 0.97f, 1));
    canvas.FillRect(0, 0, 128, 6, ColorRGBA(0.8f, 0.1f, 0.1f, 1));
    canvas.FillRect(0, 24, 128, 32, ColorRGBA(0.1f, 0.2f, 0.7f, 1));
    canvas.Text(64, 16, 1.2f, "T", ColorRGBA(0.8f, 0.1f, 0.1f, 1), true);
    return canvas;
}

// A face around the head (u from the back round to the front at the middle, v from the top).
Canvas Face(bool female)
{
    const ColorRGBA skin = female ? ColorRGBA(0.96f, 0.8f, 0.7f, 1) : ColorRGBA(0.9f, 0.72f, 0.6f, 1);
    Canvas canvas(128, 128, skin);
    const ColorRGBA dark(0.25f, 0.15f, 0.1f, 1);
    canvas.FillCircle(56, 66, 3.0f, dark);
    canvas.FillCircle(72, 66, 3.0f, dark);
    canvas.FillEllipse(64, 76, 3.0f, 5.0f, ColorRGBA(skin.r * 0.9f, skin.g * 0.85f, skin.b * 0.85f, 1));
    canvas.FillEllipse(64, 88, 8.0f, 2.0f, female ? ColorRGBA(0.75f, 0.25f, 0.3f, 1) : ColorRGBA(0.6f, 0.35f, 0.3f, 1));
    // Hair at the back below the helmet.
    canvas.FillRect(0, 40, 24, 90, female ? ColorRGBA(0.55f, 0.35f, 0.15f, 1) : ColorRGBA(0.3f, 0.2f, 0.12f, 1));
    canvas.FillRect(104, 40, 128, 90, female ? ColorRGBA(0.55f, 0.35f, 0.15f, 1) : ColorRGBA(0.3f, 0.2f, 0.12f, 1));
    return canvas;
}

// Small parts: clear where their colour shows, with a few seams and marks.
Canvas Gloves()
{
    Canvas canvas(64, 64, ColorRGBA(0.1f, 0.1f, 0.1f, 0));
    canvas.FillRect(0, 28, 64, 34, ColorRGBA(0.1f, 0.1f, 0.1f, 1));
    return canvas;
}

Canvas Shoes()
{
    Canvas canvas(64, 64, ColorRGBA(0.2f, 0.2f, 0.2f, 0));
    for (int k = 0; k < 4; ++k) {
        canvas.FillRect(0, 8.0f + 14.0f * float(k), 64, 12.0f + 14.0f * float(k), ColorRGBA(0.25f, 0.25f, 0.28f, 1));
    }
    return canvas;
}

Canvas GlassFrame()
{
    Canvas canvas(64, 64, ColorRGBA(0.1f, 0.1f, 0.1f, 0));
    canvas.FillRect(0, 0, 64, 10, ColorRGBA(0.1f, 0.1f, 0.1f, 1));
    canvas.FillRect(0, 54, 64, 64, ColorRGBA(0.1f, 0.1f, 0.1f, 1));
    return canvas;
}

Canvas Glass()
{
    Canvas canvas(64, 32);
    canvas.VerticalGradient(ColorRGBA(1.0f, 0.85f, 0.4f, 0.6f), ColorRGBA(0.9f, 0.35f, 0.05f, 0.3f));
    canvas.Line(8, 4, 20, 28, 3.0f, ColorRGBA(1, 1, 1, 0.9f));
    return canvas;
}

} // namespace

bool WriteSkierTextures(const ContentWriter& writer)
{
    bool ok = true;
    for (int style = 0; style < 2; ++style) {
        const std::string n = std::to_string(style);
        ok = Jpeg(writer, "dress_colorblend" + n + ".jpg", ColourBlend(style)) && ok;
        const Canvas detail = DressDetail(style);
        ok = Jpeg(writer, "dress_detail" + n + "_color.jpg", detail) && ok;
        ok = Alpha(writer, "dress_detail" + n + "_alpha.png", detail) && ok;
        const Canvas equipment = Equipment(style);
        ok = Jpeg(writer, "equip" + n + "_color.jpg", equipment) && ok;
        ok = Alpha(writer, "equip" + n + "_alpha.png", equipment) && ok;
    }
    const Canvas suit = DressDetail(2);
    ok = Jpeg(writer, "dress_detail_suit_color.jpg", suit) && ok;
    ok = Alpha(writer, "dress_detail_suit_alpha.png", suit) && ok;
    const Canvas shirt = Shirt();
    ok = Jpeg(writer, "shirt_tolvik_color.jpg", shirt) && ok;
    ok = Alpha(writer, "shirt_alpha.png", shirt) && ok;
    const Canvas skis = Equipment(2);
    ok = Jpeg(writer, "equip_ski_color.jpg", skis) && ok;
    ok = Alpha(writer, "equip_ski_alpha.png", skis) && ok;
    const Canvas helmet = Helmet();
    ok = writer.WriteDds("textures/skier/helmet_tolvik.dds", helmet.GetWidth(), helmet.GetHeight(), helmet.ToRGBA()) && ok;
    ok = Jpeg(writer, "equipcolors.jpg", EquipColours()) && ok;
    ok = Jpeg(writer, "face_male.jpg", Face(false)) && ok;
    ok = Jpeg(writer, "face_female.jpg", Face(true)) && ok;
    ok = Png(writer, "gloves.png", Gloves()) && ok;
    ok = Png(writer, "shoes.png", Shoes()) && ok;
    ok = Png(writer, "glassframe.png", GlassFrame()) && ok;
    ok = Png(writer, "glass.png", Glass()) && ok;
    // The physics test mode's DDS layers, with their alpha inside.
    ok = writer.WriteDds("textures/skier/dress_colorblend0.dds", kDress, kDress, ColourBlend(0).ToRGBA()) && ok;
    ok = writer.WriteDds("textures/skier/dress_detail0.dds", kDress, kDress, DressDetail(0).ToRGBA()) && ok;
    ok = writer.WriteDds("textures/skier/shirt_tolvik.dds", kDress, kDress, shirt.ToRGBA()) && ok;
    return ok;
}
