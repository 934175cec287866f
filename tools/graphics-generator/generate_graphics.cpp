// dvq-graphics DIR: draws the editor's bitmaps into DIR at 100 %, and the
// same pictures drawn at 150, 200 and 300 % into DIR/150, DIR/200 and
// DIR/300. The pictures follow the panel layout the editor uses, at each size
// by the same scaled() rule the editor blits with, and every run gives the
// same bytes.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "bmp_writer.h"
#include "editor/control_layout.h"
#include "editor/panel_scale.h"

using namespace dvq;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r, g, b;
};
constexpr Colour kPanelTop{0.235, 0.240, 0.255};
constexpr Colour kPanelBottom{0.165, 0.168, 0.180};
constexpr Colour kInk{0.87, 0.85, 0.79};       // engraved labels
constexpr Colour kInkDim{0.62, 0.61, 0.57};
constexpr Colour kRecess{0.055, 0.055, 0.060};
constexpr Colour kAmber{1.00, 0.62, 0.10};
constexpr Colour kRed{0.95, 0.16, 0.06};

void setColour(cairo_t* cr, Colour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// One panel size. Whatever sits on the pixel grid (LEDs, recesses, bevels,
// the brushing, the pixel fonts) is placed in device pixels by px(), the rule
// the editor blits with; free-form art is drawn in the 100 % layout's units
// under artSpace(), which at 100 % is the identity.
struct Scaling {
    int scale;
    double factor;  // device pixels per layout unit
    explicit Scaling(int scale) : scale(scale), factor(kScaleHalves[scale] / 2.0) {}
    int px(int length) const { return scaled(length, scale); }
    void artSpace(cairo_t* cr) const { cairo_scale(cr, factor, factor); }
    double art(int devicePixels) const { return devicePixels / factor; }  // a device position in layout units
};

// A cairo drawing turned into an RGB image.
class Canvas {
public:
    Canvas(int width, int height)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr(cairo_create(surface)) {
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_t* context() { return cr; }
    RgbImage image() {
        cairo_surface_flush(surface);
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        RgbImage out(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t p;
                std::memcpy(&p, data + y * stride + x * 4, 4);
                std::uint8_t* q = out.at(x, y);
                q[0] = (p >> 16) & 0xFF;
                q[1] = (p >> 8) & 0xFF;
                q[2] = p & 0xFF;
            }
        return out;
    }

private:
    cairo_surface_t* surface;
    cairo_t* cr;
};

void text(cairo_t* cr, const char* s, double x, double y, double size, bool bold = true, double alignX = 0.5) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    cairo_move_to(cr, x - alignX * e.x_advance, y);
    cairo_show_text(cr, s);
}

// Light text with a dark shadow below it, as if engraved.
void engraved(cairo_t* cr, const char* s, double x, double y, double size, Colour ink = kInk, bool bold = true,
              double alignX = 0.5) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    text(cr, s, x, y + 0.8, size, bold, alignX);
    setColour(cr, ink);
    text(cr, s, x, y, size, bold, alignX);
}

// Paints a region of an image onto a canvas, as the starting picture.
void paintImage(cairo_t* cr, const RgbImage& image, int fromX, int fromY, int width, int height) {
    cairo_surface_t* under = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(under);
    const int stride = cairo_image_surface_get_stride(under);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = image.at(fromX + x, fromY + y);
            const std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            std::memcpy(data + y * stride + x * 4, &v, 4);
        }
    cairo_surface_mark_dirty(under);
    cairo_set_source_surface(cr, under, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(under);
}

void copyRegion(RgbImage& to, int toX, int toY, const RgbImage& from, int fromX, int fromY, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(to.at(toX + x, toY + y), from.at(fromX + x, fromY + y), 3);
}

// ---- The pieces every picture shares --------------------------------------

// An unlit or lit gain-reduction LED at (x, y) in device pixels, with
// brightness 0..1.
void drawLed(cairo_t* cr, const Scaling& sc, int x, int y, double brightness) {
    const int width = sc.px(kLedWidth), height = sc.px(kLedHeight), inset = sc.px(1);
    cairo_pattern_t* glow = cairo_pattern_create_linear(0, y, 0, y + height);
    const Colour dark{0.20, 0.07, 0.03};
    cairo_pattern_add_color_stop_rgb(glow, 0.0, mix(dark, kAmber, brightness).r, mix(dark, kAmber, brightness).g,
                                     mix(dark, kAmber, brightness).b);
    const Colour bottom = mix({0.16, 0.05, 0.03}, kRed, brightness);
    cairo_pattern_add_color_stop_rgb(glow, 1.0, bottom.r, bottom.g, bottom.b);
    cairo_rectangle(cr, x, y, width, height);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    // A highlight across the lens.
    cairo_rectangle(cr, x + inset, y + inset, width - 2 * inset, sc.px(2));
    cairo_set_source_rgba(cr, 1, 1, 1, 0.10 + 0.25 * brightness);
    cairo_fill(cr);
}

void drawClipLed(cairo_t* cr, const Scaling& sc, int x, int y, double brightness) {
    const int width = sc.px(kClipWidth), height = sc.px(kClipHeight), inset = sc.px(1);
    const Colour c = mix({0.22, 0.05, 0.04}, {1.0, 0.18, 0.10}, brightness);
    cairo_rectangle(cr, x, y, width, height);
    setColour(cr, c);
    cairo_fill(cr);
    cairo_rectangle(cr, x + inset, y + inset, width - 2 * inset, sc.px(1));
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12 + 0.3 * brightness);
    cairo_fill(cr);
}

// The dark recess an LED sits in: its rectangle in device pixels, grown by
// one scaled pixel on every side.
void drawRecess(cairo_t* cr, const Scaling& sc, int x, int y, int width, int height) {
    const int border = sc.px(1);
    cairo_rectangle(cr, x - border, y - border, width + 2 * border, height + 2 * border);
    setColour(cr, kRecess);
    cairo_fill(cr);
}

// In layout units.
void drawScrew(cairo_t* cr, double cx, double cy) {
    cairo_pattern_t* metal = cairo_pattern_create_radial(cx - 1.5, cy - 1.5, 0.5, cx, cy, 4.5);
    cairo_pattern_add_color_stop_rgb(metal, 0, 0.85, 0.85, 0.84);
    cairo_pattern_add_color_stop_rgb(metal, 1, 0.38, 0.38, 0.40);
    cairo_arc(cr, cx, cy, 4.0, 0, 2 * kPi);
    cairo_set_source(cr, metal);
    cairo_fill(cr);
    cairo_pattern_destroy(metal);
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.9);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, cx - 2.6, cy + 1.4);
    cairo_line_to(cr, cx + 2.6, cy - 1.4);
    cairo_stroke(cr);
}

// The panel itself: brushed metal, a bevel and the screws.
void drawPanel(cairo_t* cr, const Scaling& sc) {
    const int width = sc.px(kPanelWidth), height = sc.px(kPanelHeight);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(face, 0, kPanelTop.r, kPanelTop.g, kPanelTop.b);
    cairo_pattern_add_color_stop_rgb(face, 1, kPanelBottom.r, kPanelBottom.g, kPanelBottom.b);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // Fine horizontal brushing, one line a device row, from a fixed sequence.
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        seed = seed * 1664525u + 1013904223u;
        const double shade = (double(seed >> 24) / 255.0 - 0.5) * 0.05;
        cairo_rectangle(cr, 0, y, width, 1);
        cairo_set_source_rgba(cr, shade > 0 ? 1 : 0, shade > 0 ? 1 : 0, shade > 0 ? 1 : 0, std::fabs(shade));
        cairo_fill(cr);
    }
    // The bevel: lines one scaled pixel wide along the edges.
    const double edge = sc.px(1) / 2.0;
    cairo_set_line_width(cr, sc.px(1));
    cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
    cairo_move_to(cr, edge, height);
    cairo_line_to(cr, edge, edge);
    cairo_line_to(cr, width, edge);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_move_to(cr, width - edge, 0);
    cairo_line_to(cr, width - edge, height - edge);
    cairo_line_to(cr, 0, height - edge);
    cairo_stroke(cr);
    cairo_save(cr);
    sc.artSpace(cr);
    for (double x : {8.0, kPanelWidth - 8.0})
        for (double y : {8.0, kPanelHeight - 8.0}) drawScrew(cr, x, y);
    cairo_restore(cr);
}

// The pointer angle of knob frame f (1..80), clockwise from straight up.
double knobAngle(int frame) { return (frame - 1) * 4.5 * kPi / 180.0; }

// The centre of a knob's disc as the editor places its picture, in layout units.
struct Point {
    double x, y;
};
Point knobCentre(const KnobLayout& knob, const Scaling& sc) {
    const int size = sc.px(knob.size);
    return {sc.art(sc.px(knob.x)) + sc.art(size) / 2.0, sc.art(sc.px(knob.y)) + sc.art(size) / 2.0};
}

// In layout units.
void drawKnobScale(cairo_t* cr, const Scaling& sc, const KnobLayout& knob) {
    const Point centre = knobCentre(knob, sc);
    const double cx = centre.x, cy = centre.y;
    const double a0 = knobAngle(knob.offset + 1), a1 = knobAngle((knob.scale + knob.offset) % kKnobFrames + 1);
    // An arc over the range (cairo measures from the x axis, clockwise on screen).
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, 27.0, a0 - kPi / 2, a1 + 2 * kPi - kPi / 2);
    cairo_set_source_rgba(cr, kInkDim.r, kInkDim.g, kInkDim.b, 0.55);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    // Ticks at every tenth of the range, from value 0 to 1.
    for (int i = 0; i <= 10; ++i) {
        const int position = (knob.scale * i) / 10 + knob.offset;
        const double a = knobAngle(position % kKnobFrames + 1);
        const double outer = i % 5 == 0 ? 30.5 : 29.0;
        cairo_move_to(cr, cx + 25.5 * std::sin(a), cy - 25.5 * std::cos(a));
        cairo_line_to(cr, cx + outer * std::sin(a), cy - outer * std::cos(a));
        setColour(cr, i % 5 == 0 ? kInk : kInkDim);
        cairo_set_line_width(cr, i % 5 == 0 ? 1.4 : 1.0);
        cairo_stroke(cr);
    }
    engraved(cr, "0", cx + 33 * std::sin(a0) - 3, cy - 33 * std::cos(a0) + 5, 7.0);
    engraved(cr, "100", cx + 33 * std::sin(a1) + 6, cy - 33 * std::cos(a1) + 5, 7.0);
    engraved(cr, "50", cx, sc.art(sc.px(knob.y)) - 8.5, 7.0);
}

void drawLedColumn(cairo_t* cr, const Scaling& sc) {
    drawRecess(cr, sc, sc.px(kLedX), sc.px(kLedY), sc.px(kLedWidth), sc.px(kColumnHeight));
    for (int row = 0; row < kLedRows; ++row) drawLed(cr, sc, sc.px(kLedX), sc.px(kLedY + row * kLedPitch), 0.0);
    cairo_save(cr);
    sc.artSpace(cr);
    const char* marks[kLedRows] = {"1", "2", "3", "5", "7", "10", "12", "24", "40"};
    for (int row = 0; row < kLedRows; ++row)
        engraved(cr, marks[row], kMarkRightX + 6, sc.art(sc.px(kLedY + row * kLedPitch)) + 10.5, 7.0, kInk, true, 0.0);
    engraved(cr, "dB", kLedX + 3, kLedY - 5, 7.0);
    engraved(cr, "GR", kLedX + 3, kLedY + kColumnHeight + 10, 7.0, kInkDim);
    cairo_restore(cr);
}

void drawLogo(cairo_t* cr, const Scaling& sc) {
    // A darker box with a line one scaled pixel wide on its edge.
    const int left = sc.px(kSplashLeft + 4), right = sc.px(kSplashRight - 4);
    const int top = sc.px(kSplashTop + 8), bottom = sc.px(kSplashTop + 53);
    const double edge = sc.px(1) / 2.0;
    cairo_rectangle(cr, left + edge, top + edge, right - left - 2 * edge, bottom - top - 2 * edge);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_set_line_width(cr, sc.px(1));
    cairo_stroke(cr);
    cairo_save(cr);
    sc.artSpace(cr);
    const double cx = sc.art(left + right) / 2.0;
    engraved(cr, "Gmk-5804", cx, kSplashTop + 22, 8.5, kInkDim);
    engraved(cr, "DVQ", cx, kSplashTop + 43, 20.0, kAmber);
    cairo_restore(cr);
}

// ---- The pictures ------------------------------------------------------------

RgbImage background(const Scaling& sc) {
    Canvas canvas(sc.px(kPanelWidth), sc.px(kPanelHeight));
    cairo_t* cr = canvas.context();
    drawPanel(cr, sc);
    cairo_save(cr);
    sc.artSpace(cr);
    for (const KnobLayout* k = KnobLayouts; k->x != -1; ++k) drawKnobScale(cr, sc, *k);
    engraved(cr, "Reduction", knobCentre(KnobLayouts[0], sc).x, KnobLayouts[0].y + 73, 9.0);
    engraved(cr, "Gain", knobCentre(KnobLayouts[1], sc).x, KnobLayouts[1].y + 73, 9.0);
    const SwitchLayout& mode = SwitchLayouts[0];
    engraved(cr, "Comp", mode.x + mode.width / 2.0, mode.y - 3, 8.0);
    engraved(cr, "Limit", mode.x + mode.width / 2.0, mode.y + mode.height + 9, 8.0);
    const SwitchLayout& boost = SwitchLayouts[1];
    engraved(cr, "Boost", boost.x + boost.width / 2.0, boost.y - 3, 8.0);
    const SwitchLayout& gate = SwitchLayouts[2];
    engraved(cr, "Noise gate", gate.x + gate.width / 2.0, gate.y + gate.height + 10, 7.5);
    const SwitchLayout& link = SwitchLayouts[3];
    engraved(cr, "Stereo link", link.x + link.width / 2.0, link.y + link.height + 10, 7.5);
    cairo_restore(cr);
    drawRecess(cr, sc, sc.px(kClipX), sc.px(kClipY), sc.px(kClipWidth), sc.px(kClipHeight));
    drawClipLed(cr, sc, sc.px(kClipX), sc.px(kClipY), 0.0);
    cairo_save(cr);
    sc.artSpace(cr);
    engraved(cr, "clip", kClipX + kClipWidth / 2.0, kClipY + 15, 7.5);
    cairo_restore(cr);
    drawLedColumn(cr, sc);
    drawLogo(cr, sc);
    return canvas.image();
}

// Draws a switch in one of its states, in layout units, on a frame of the
// given size in layout units.
using SwitchArt = std::function<void(cairo_t*, int frame, double width, double height)>;

// Renders one frame per state over the background's pixels, side by side.
RgbImage switchStrip(const RgbImage& panel, const Scaling& sc, const SwitchLayout& s, const SwitchArt& draw) {
    const int width = sc.px(s.width), height = sc.px(s.height);
    RgbImage strip(width * 2, height);
    for (int frame = 0; frame < 2; ++frame) {
        Canvas canvas(width, height);
        cairo_t* cr = canvas.context();
        paintImage(cr, panel, sc.px(s.x), sc.px(s.y), width, height);  // the panel under it: seamless
        sc.artSpace(cr);
        draw(cr, frame, sc.art(width), sc.art(height));
        copyRegion(strip, frame * width, 0, canvas.image(), 0, 0, width, height);
    }
    return strip;
}

// A chrome toggle lever on a hex nut; down when frame is 1.
void drawLever(cairo_t* cr, int frame, double width, double height) {
    const double cx = width / 2.0, cy = height / 2.0;
    cairo_save(cr);
    // Mounting plate.
    cairo_rectangle(cr, cx - 13.5, cy - 21.5, 27, 43);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Hex nut.
    cairo_new_path(cr);
    for (int i = 0; i < 6; ++i) cairo_line_to(cr, cx + 9 * std::cos(i * kPi / 3), cy + 9 * std::sin(i * kPi / 3));
    cairo_close_path(cr);
    cairo_pattern_t* nut = cairo_pattern_create_linear(cx - 9, cy - 9, cx + 9, cy + 9);
    cairo_pattern_add_color_stop_rgb(nut, 0, 0.86, 0.86, 0.86);
    cairo_pattern_add_color_stop_rgb(nut, 1, 0.36, 0.36, 0.38);
    cairo_set_source(cr, nut);
    cairo_fill(cr);
    cairo_pattern_destroy(nut);
    cairo_arc(cr, cx, cy, 5, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.13);
    cairo_fill(cr);
    // The bat, pointing up or down, with its tip larger and lit from above.
    const double direction = frame == 0 ? -1.0 : 1.0;
    const double tipY = cy + direction * 24;
    cairo_move_to(cr, cx - 2.5, cy);
    cairo_line_to(cr, cx - 4, tipY);
    cairo_line_to(cr, cx + 4, tipY);
    cairo_line_to(cr, cx + 2.5, cy);
    cairo_close_path(cr);
    cairo_pattern_t* bat = cairo_pattern_create_linear(cx - 4, 0, cx + 4, 0);
    cairo_pattern_add_color_stop_rgb(bat, 0, 0.55, 0.55, 0.57);
    cairo_pattern_add_color_stop_rgb(bat, 0.4, 0.97, 0.97, 0.97);
    cairo_pattern_add_color_stop_rgb(bat, 1, 0.45, 0.45, 0.47);
    cairo_set_source(cr, bat);
    cairo_fill(cr);
    cairo_arc(cr, cx, tipY, 4.5, 0, 2 * kPi);
    cairo_set_source(cr, bat);
    cairo_fill(cr);
    cairo_pattern_destroy(bat);
    cairo_arc(cr, cx - 1.2, tipY - 1.2, 1.6, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_fill(cr);
    cairo_restore(cr);
}

// A square push button with an LED in its top edge; lit when frame is 1.
void drawButton(cairo_t* cr, int frame, double width, double height) {
    const double x = 6.5, y = 4.5, w = width - 13, h = height - 9;
    cairo_rectangle(cr, x - 2, y - 2, w + 4, h + 4);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    cairo_pattern_t* cap = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.42, 0.43, 0.46);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.20, 0.21, 0.23);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source(cr, cap);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(cap);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    const double lx = width / 2.0, ly = y + 8;
    if (frame == 1) {
        cairo_pattern_t* glow = cairo_pattern_create_radial(lx, ly, 0, lx, ly, 8);
        cairo_pattern_add_color_stop_rgba(glow, 0, 1.0, 0.55, 0.1, 0.55);
        cairo_pattern_add_color_stop_rgba(glow, 1, 1.0, 0.55, 0.1, 0.0);
        cairo_arc(cr, lx, ly, 8, 0, 2 * kPi);
        cairo_set_source(cr, glow);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    }
    cairo_arc(cr, lx, ly, 3.2, 0, 2 * kPi);
    if (frame == 1)
        cairo_set_source_rgb(cr, 1.0, 0.72, 0.22);
    else
        cairo_set_source_rgb(cr, 0.25, 0.12, 0.05);
    cairo_fill(cr);
    cairo_arc(cr, lx - 1, ly - 1, 1.0, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 1, 1, 1, frame == 1 ? 0.9 : 0.3);
    cairo_fill(cr);
    // Grip lines on the cap.
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, x + 8, y + h - 8.5 - 3 * i);
        cairo_line_to(cr, x + w - 8, y + h - 8.5 - 3 * i);
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_stroke(cr);
}

// Frame 0 the mask (black inside the disc, white outside), frames 1..80 the
// knob turned in steps of 4.5 degrees, black outside the disc.
RgbImage knobStrip(const Scaling& sc) {
    const int size = sc.px(Graphics[kGraphicKnob].height);
    const double centre = size / 2.0, radius = 23.0 * sc.factor;  // in device pixels
    auto insideDisc = [&](int x, int y) {
        const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
        return dx * dx + dy * dy <= radius * radius;
    };
    RgbImage strip(size * (kKnobFrames + 1), size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) std::memset(strip.at(x, y), insideDisc(x, y) ? 0x00 : 0xFF, 3);
    const double c = sc.art(size) / 2.0, r = 23.0;  // in layout units
    for (int frame = 1; frame <= kKnobFrames; ++frame) {
        Canvas canvas(size, size);
        cairo_t* cr = canvas.context();
        sc.artSpace(cr);
        // Skirt with knurling, then the cap; the light stays put as it turns.
        cairo_arc(cr, c, c, r - 0.3, 0, 2 * kPi);
        cairo_set_source_rgb(cr, 0.07, 0.07, 0.08);
        cairo_fill(cr);
        const double a = knobAngle(frame);
        for (int i = 0; i < 36; ++i) {
            const double g = a + i * 2 * kPi / 36;
            cairo_move_to(cr, c + 19.5 * std::sin(g), c - 19.5 * std::cos(g));
            cairo_line_to(cr, c + 22.3 * std::sin(g), c - 22.3 * std::cos(g));
        }
        cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        cairo_pattern_t* cap = cairo_pattern_create_radial(c - 5, c - 7, 1, c, c, 18);
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.58, 0.59, 0.62);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.16, 0.16, 0.18);
        cairo_arc(cr, c, c, 17.5, 0, 2 * kPi);
        cairo_set_source(cr, cap);
        cairo_fill(cr);
        cairo_pattern_destroy(cap);
        cairo_arc(cr, c, c, 17.5, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        // The pointer from near the centre to the rim.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, c + 6 * std::sin(a), c - 6 * std::cos(a));
        cairo_line_to(cr, c + 21 * std::sin(a), c - 21 * std::cos(a));
        cairo_set_source_rgb(cr, 0.98, 0.96, 0.90);
        cairo_set_line_width(cr, 2.6);
        cairo_stroke(cr);
        const RgbImage image = canvas.image();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                std::uint8_t* p = strip.at(frame * size + x, y);
                if (insideDisc(x, y))
                    std::memcpy(p, image.at(x, y), 3);
                else
                    std::memset(p, 0, 3);
            }
    }
    return strip;
}

RgbImage ledStrip(const RgbImage& panel, const Scaling& sc) {
    const int width = sc.px(kLedWidth), height = sc.px(kLedHeight);
    RgbImage strip(width * kLedFrames, height);
    for (int frame = 0; frame < kLedFrames; ++frame) {
        Canvas canvas(width, height);
        drawLed(canvas.context(), sc, 0, 0, frame / double(kLedFrames - 1));
        copyRegion(strip, frame * width, 0, canvas.image(), 0, 0, width, height);
    }
    copyRegion(strip, 0, 0, panel, sc.px(kLedX), sc.px(kLedY), width, height);  // unlit: exactly the panel's
    return strip;
}

RgbImage clipStrip(const RgbImage& panel, const Scaling& sc) {
    const int width = sc.px(kClipWidth), height = sc.px(kClipHeight);
    RgbImage strip(width, height * kClipFrames);
    for (int frame = 0; frame < kClipFrames; ++frame) {
        Canvas canvas(width, height);
        drawClipLed(canvas.context(), sc, 0, 0, frame / double(kClipFrames - 1));
        copyRegion(strip, 0, frame * height, canvas.image(), 0, 0, width, height);
    }
    copyRegion(strip, 0, 0, panel, sc.px(kClipX), sc.px(kClipY), width, height);
    return strip;
}

// Paints pixel (x, y) of a 100 % pixel drawing whose top left corner is at
// device column originX: the block between the scaled edges of its column
// and row, so that every size stays whole pixels.
void paintCell(RgbImage& image, const Scaling& sc, int originX, int x, int y, const std::uint8_t (&rgb)[3]) {
    for (int dy = sc.px(y); dy < sc.px(y + 1); ++dy)
        for (int dx = sc.px(x); dx < sc.px(x + 1); ++dx) std::memcpy(image.at(originX + dx, dy), rgb, 3);
}

// A small bright wedge pointing at the column from one side.
RgbImage outputMark(const RgbImage& panel, const Scaling& sc, int x, bool pointsRight) {
    static constexpr std::uint8_t kLit[3] = {0xB8, 0xF0, 0x70};
    RgbImage mark(sc.px(kMarkWidth), sc.px(kMarkHeight));
    copyRegion(mark, 0, 0, panel, sc.px(x), sc.px(kMarkY), mark.width, mark.height);
    for (int y = 1; y < kMarkHeight - 1; ++y) {
        const int reach = y < kMarkHeight / 2 ? y : kMarkHeight - 1 - y;  // widest in the middle
        for (int i = 0; i < kMarkWidth; ++i) {
            const int column = pointsRight ? i : kMarkWidth - 1 - i;
            if (column <= reach / 2) paintCell(mark, sc, 0, pointsRight ? i : kMarkWidth - 1 - i, y, kLit);
        }
    }
    return mark;
}

RgbImage splash(const RgbImage& panel, const Scaling& sc) {
    const int width = sc.px(kPanelWidth), height = sc.px(kPanelHeight);
    Canvas canvas(width, height);
    cairo_t* cr = canvas.context();
    RgbImage dark = panel;
    for (std::uint8_t& v : dark.pixels) v = static_cast<std::uint8_t>(v * 0.22);
    paintImage(cr, dark, 0, 0, width, height);
    // A rule one scaled pixel high between the name and the credits.
    cairo_move_to(cr, sc.px(40), sc.px(144) + sc.px(1) / 2.0);
    cairo_line_to(cr, sc.px(kPanelWidth - 40), sc.px(144) + sc.px(1) / 2.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_set_line_width(cr, sc.px(1));
    cairo_stroke(cr);
    sc.artSpace(cr);
    const double cx = kPanelWidth / 2.0;
    setColour(cr, kAmber);
    text(cr, "Gmk-5804-DVQ", cx, 108, 19.0);
    setColour(cr, kInk);
    text(cr, "Stereo compressor / limiter", cx, 128, 9.0, false);
    setColour(cr, kInk);
    text(cr, "Orv v1.0", cx, 166, 11.0);
    setColour(cr, kInkDim);
    text(cr, "Designed and built by the Orv team", cx, 184, 7.5, false);
    text(cr, "click anywhere to return", cx, 226, 7.5, false);
    return canvas.image();
}

// 5 x 7 glyphs: 0-9 . d b % : - and a blank, one bit per pixel, top row first.
RgbImage numberStrip(const Scaling& sc) {
    static const char* const glyphs[17][7] = {
        {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
        {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
        {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
        {"####.", "....#", "....#", ".###.", "....#", "....#", "####."},
        {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
        {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
        {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."},
        {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
        {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
        {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."},
        {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."},
        {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"},
        {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####."},
        {"##..#", "##..#", "...#.", "..#..", ".#...", "#..##", "#..##"},
        {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."},
        {".....", ".....", ".....", "#####", ".....", ".....", "....."},
        {".....", ".....", ".....", ".....", ".....", ".....", "....."},
    };
    static constexpr std::uint8_t kOn[3] = {0xDE, 0xD8, 0xC9}, kOff[3] = {0x18, 0x18, 0x1A};
    const GraphicInfo& info = Graphics[kGraphicNumbers];
    const int glyphWidth = info.width / info.framesAcross, glyphHeight = info.height;
    const int width = sc.px(glyphWidth);
    RgbImage strip(width * info.framesAcross, sc.px(glyphHeight));
    for (int g = 0; g < info.framesAcross; ++g)
        for (int y = 0; y < glyphHeight; ++y)
            for (int x = 0; x < glyphWidth; ++x)
                paintCell(strip, sc, g * width, x, y, glyphs[g][y][x] == '#' ? kOn : kOff);
    return strip;
}

// The panel-size menu: frame 0 shows every row plain, frame 1 every row as
// chosen. The editor draws frame 0 whole and the chosen row's rectangle from
// frame 1 over it, so both frames share everything outside the rows' marks.
RgbImage scaleMenu(const Scaling& sc) {
    static const char* const rows[kMenuRows] = {"Follow host", "100 %", "150 %", "200 %", "300 %"};
    const int width = sc.px(kMenuWidth), height = sc.px(kMenuHeight), line = sc.px(1);
    RgbImage strip(width * 2, height);
    for (int frame = 0; frame < 2; ++frame) {
        const bool chosen = frame == 1;
        Canvas canvas(width, height);
        cairo_t* cr = canvas.context();
        cairo_rectangle(cr, 0, 0, width, height);
        setColour(cr, kRecess);
        cairo_fill(cr);
        // The edge, one scaled pixel wide.
        cairo_rectangle(cr, line / 2.0, line / 2.0, width - line, height - line);
        setColour(cr, mix(kPanelTop, kInkDim, 0.35));
        cairo_set_line_width(cr, line);
        cairo_stroke(cr);
        // Following the host apart from the fixed sizes.
        cairo_rectangle(cr, 2 * line, sc.px(kMenuRowHeight), width - 4 * line, line);
        setColour(cr, mix(kRecess, kInkDim, 0.25));
        cairo_fill(cr);
        for (int row = 0; row < kMenuRows; ++row) {
            const int top = sc.px(row * kMenuRowHeight), rowHeight = sc.px(kMenuRowHeight);
            if (chosen) {  // a lit bar
                const int barTop = top + 2 * line, barHeight = rowHeight - 4 * line;
                cairo_pattern_t* bar = cairo_pattern_create_linear(0, barTop, 0, barTop + barHeight);
                const Colour upper = mix(kPanelTop, kAmber, 0.14), lower = mix(kPanelBottom, kAmber, 0.06);
                cairo_pattern_add_color_stop_rgb(bar, 0, upper.r, upper.g, upper.b);
                cairo_pattern_add_color_stop_rgb(bar, 1, lower.r, lower.g, lower.b);
                cairo_rectangle(cr, 2 * line, barTop, width - 4 * line, barHeight);
                cairo_set_source(cr, bar);
                cairo_fill(cr);
                cairo_pattern_destroy(bar);
            }
            // A small square lamp before the name, lit when chosen.
            cairo_rectangle(cr, sc.px(5), top + sc.px(5), sc.px(4), sc.px(4));
            setColour(cr, chosen ? kAmber : Colour{0.20, 0.07, 0.03});
            cairo_fill(cr);
            cairo_save(cr);
            sc.artSpace(cr);
            engraved(cr, rows[row], 13, sc.art(top) + 10, 7.5, chosen ? kAmber : kInk, true, 0.0);
            cairo_restore(cr);
        }
        copyRegion(strip, frame * width, 0, canvas.image(), 0, 0, width, height);
    }
    return strip;
}

// Every picture at one size, in graphics slot order.
std::vector<RgbImage> drawSet(const Scaling& sc) {
    const RgbImage panel = background(sc);
    std::vector<RgbImage> images;
    images.reserve(kNumGraphics);
    images.push_back(panel);
    images.push_back(numberStrip(sc));
    images.push_back(knobStrip(sc));
    images.push_back(switchStrip(panel, sc, SwitchLayouts[0], drawLever));
    images.push_back(switchStrip(panel, sc, SwitchLayouts[1], drawLever));
    images.push_back(switchStrip(panel, sc, SwitchLayouts[2], drawButton));
    images.push_back(switchStrip(panel, sc, SwitchLayouts[3], drawButton));
    images.push_back(clipStrip(panel, sc));
    images.push_back(ledStrip(panel, sc));
    images.push_back(splash(panel, sc));
    images.push_back(outputMark(panel, sc, kMarkLeftX, true));
    images.push_back(outputMark(panel, sc, kMarkRightX, false));
    images.push_back(scaleMenu(sc));
    return images;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("dvq-graphics %s\n", DVQ_VERSION);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: dvq-graphics DIR\n");
        return 2;
    }
    for (int scale = kScale100; scale < kPanelScaleCount; ++scale) {
        // 100 % in DIR itself, each other size in a folder named by its percentage.
        std::string dir = argv[1];
        if (scale != kScale100) dir += "/" + std::to_string(kScalePercent[scale]);
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) {
            std::fprintf(stderr, "dvq-graphics: cannot create %s: %s\n", dir.c_str(), error.message().c_str());
            return 1;
        }
        const std::vector<RgbImage> images = drawSet(Scaling(scale));
        for (int i = 0; i < kNumGraphics; ++i) {
            if (images[i].width != graphicWidth(i, scale) || images[i].height != graphicHeight(i, scale)) {
                std::fprintf(stderr, "dvq-graphics: %s at %d %% came out %dx%d\n", Graphics[i].fileName,
                             kScalePercent[scale], images[i].width, images[i].height);
                return 1;
            }
            const std::string path = dir + "/" + Graphics[i].fileName;
            if (!writeBmp(path, images[i])) {
                std::fprintf(stderr, "dvq-graphics: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
