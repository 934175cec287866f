// dvq-graphics DIR: draws the editor's twelve bitmaps into DIR. The pictures
// follow the panel layout the editor uses, and every run gives the same bytes.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "bmp_writer.h"
#include "editor/control_layout.h"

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

// An unlit or lit gain-reduction LED, 6 x 15, with brightness 0..1.
void drawLed(cairo_t* cr, double x, double y, double brightness) {
    cairo_pattern_t* glow = cairo_pattern_create_linear(0, y, 0, y + kLedHeight);
    const Colour dark{0.20, 0.07, 0.03};
    cairo_pattern_add_color_stop_rgb(glow, 0.0, mix(dark, kAmber, brightness).r, mix(dark, kAmber, brightness).g,
                                     mix(dark, kAmber, brightness).b);
    const Colour bottom = mix({0.16, 0.05, 0.03}, kRed, brightness);
    cairo_pattern_add_color_stop_rgb(glow, 1.0, bottom.r, bottom.g, bottom.b);
    cairo_rectangle(cr, x, y, kLedWidth, kLedHeight);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    // A highlight across the lens.
    cairo_rectangle(cr, x + 1, y + 1, kLedWidth - 2, 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.10 + 0.25 * brightness);
    cairo_fill(cr);
}

void drawClipLed(cairo_t* cr, double x, double y, double brightness) {
    const Colour c = mix({0.22, 0.05, 0.04}, {1.0, 0.18, 0.10}, brightness);
    cairo_rectangle(cr, x, y, kClipWidth, kClipHeight);
    setColour(cr, c);
    cairo_fill(cr);
    cairo_rectangle(cr, x + 1, y + 1, kClipWidth - 2, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12 + 0.3 * brightness);
    cairo_fill(cr);
}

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
void drawPanel(cairo_t* cr) {
    cairo_pattern_t* face = cairo_pattern_create_linear(0, 0, 0, kPanelHeight);
    cairo_pattern_add_color_stop_rgb(face, 0, kPanelTop.r, kPanelTop.g, kPanelTop.b);
    cairo_pattern_add_color_stop_rgb(face, 1, kPanelBottom.r, kPanelBottom.g, kPanelBottom.b);
    cairo_rectangle(cr, 0, 0, kPanelWidth, kPanelHeight);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // Fine horizontal brushing, from a fixed sequence.
    std::uint32_t seed = 12345;
    for (int y = 0; y < kPanelHeight; ++y) {
        seed = seed * 1664525u + 1013904223u;
        const double shade = (double(seed >> 24) / 255.0 - 0.5) * 0.05;
        cairo_rectangle(cr, 0, y, kPanelWidth, 1);
        cairo_set_source_rgba(cr, shade > 0 ? 1 : 0, shade > 0 ? 1 : 0, shade > 0 ? 1 : 0, std::fabs(shade));
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
    cairo_move_to(cr, 0.5, kPanelHeight);
    cairo_line_to(cr, 0.5, 0.5);
    cairo_line_to(cr, kPanelWidth, 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_move_to(cr, kPanelWidth - 0.5, 0);
    cairo_line_to(cr, kPanelWidth - 0.5, kPanelHeight - 0.5);
    cairo_line_to(cr, 0, kPanelHeight - 0.5);
    cairo_stroke(cr);
    for (double x : {8.0, kPanelWidth - 8.0})
        for (double y : {8.0, kPanelHeight - 8.0}) drawScrew(cr, x, y);
}

// The pointer angle of knob frame f (1..80), clockwise from straight up.
double knobAngle(int frame) { return (frame - 1) * 4.5 * kPi / 180.0; }

void drawKnobScale(cairo_t* cr, const KnobLayout& knob) {
    const double cx = knob.x + knob.size / 2.0, cy = knob.y + knob.size / 2.0;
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
    engraved(cr, "50", cx, knob.y - 8.5, 7.0);
}

void drawLedColumn(cairo_t* cr) {
    cairo_rectangle(cr, kLedX - 1, kLedY - 1, kLedWidth + 2, kColumnHeight + 2);
    setColour(cr, kRecess);
    cairo_fill(cr);
    for (int row = 0; row < kLedRows; ++row) drawLed(cr, kLedX, kLedY + row * kLedPitch, 0.0);
    const char* marks[kLedRows] = {"1", "2", "3", "5", "7", "10", "12", "24", "40"};
    for (int row = 0; row < kLedRows; ++row)
        engraved(cr, marks[row], kMarkRightX + 6, kLedY + row * kLedPitch + 10.5, 7.0, kInk, true, 0.0);
    engraved(cr, "dB", kLedX + 3, kLedY - 5, 7.0);
    engraved(cr, "GR", kLedX + 3, kLedY + kColumnHeight + 10, 7.0, kInkDim);
}

void drawLogo(cairo_t* cr) {
    const double cx = (kSplashLeft + kSplashRight) / 2.0;
    cairo_rectangle(cr, kSplashLeft + 4.5, kSplashTop + 8.5, kSplashRight - kSplashLeft - 9, 44);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    engraved(cr, "Gmk-5804", cx, kSplashTop + 22, 8.5, kInkDim);
    engraved(cr, "DVQ", cx, kSplashTop + 43, 20.0, kAmber);
}

// ---- The twelve pictures ---------------------------------------------------

RgbImage background() {
    Canvas canvas(kPanelWidth, kPanelHeight);
    cairo_t* cr = canvas.context();
    drawPanel(cr);
    for (const KnobLayout* k = KnobLayouts; k->x != -1; ++k) drawKnobScale(cr, *k);
    engraved(cr, "Reduction", KnobLayouts[0].x + 24, KnobLayouts[0].y + 73, 9.0);
    engraved(cr, "Gain", KnobLayouts[1].x + 24, KnobLayouts[1].y + 73, 9.0);
    const SwitchLayout& mode = SwitchLayouts[0];
    engraved(cr, "Comp", mode.x + mode.width / 2.0, mode.y - 3, 8.0);
    engraved(cr, "Limit", mode.x + mode.width / 2.0, mode.y + mode.height + 9, 8.0);
    const SwitchLayout& boost = SwitchLayouts[1];
    engraved(cr, "Boost", boost.x + boost.width / 2.0, boost.y - 3, 8.0);
    const SwitchLayout& gate = SwitchLayouts[2];
    engraved(cr, "Noise gate", gate.x + gate.width / 2.0, gate.y + gate.height + 10, 7.5);
    const SwitchLayout& link = SwitchLayouts[3];
    engraved(cr, "Stereo link", link.x + link.width / 2.0, link.y + link.height + 10, 7.5);
    cairo_rectangle(cr, kClipX - 1, kClipY - 1, kClipWidth + 2, kClipHeight + 2);
    setColour(cr, kRecess);
    cairo_fill(cr);
    drawClipLed(cr, kClipX, kClipY, 0.0);
    engraved(cr, "clip", kClipX + kClipWidth / 2.0, kClipY + 15, 7.5);
    drawLedColumn(cr);
    drawLogo(cr);
    return canvas.image();
}

// Renders one frame per state over the background's pixels, side by side.
RgbImage switchStrip(const RgbImage& panel, const SwitchLayout& s, const std::function<void(cairo_t*, int)>& draw) {
    RgbImage strip(s.width * 2, s.height);
    for (int frame = 0; frame < 2; ++frame) {
        Canvas canvas(s.width, s.height);
        cairo_t* cr = canvas.context();
        paintImage(cr, panel, s.x, s.y, s.width, s.height);  // the panel under it: seamless
        draw(cr, frame);
        copyRegion(strip, frame * s.width, 0, canvas.image(), 0, 0, s.width, s.height);
    }
    return strip;
}

// A chrome toggle lever on a hex nut; down when frame is 1.
void drawLever(cairo_t* cr, const SwitchLayout& s, int frame) {
    const double cx = s.width / 2.0, cy = s.height / 2.0;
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
void drawButton(cairo_t* cr, const SwitchLayout& s, int frame) {
    const double x = 6.5, y = 4.5, w = s.width - 13, h = s.height - 9;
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
    const double lx = s.width / 2.0, ly = y + 8;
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
RgbImage knobStrip() {
    const int size = 48;
    const double centre = size / 2.0, radius = 23.0;
    auto insideDisc = [&](int x, int y) {
        const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
        return dx * dx + dy * dy <= radius * radius;
    };
    RgbImage strip(size * (kKnobFrames + 1), size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) std::memset(strip.at(x, y), insideDisc(x, y) ? 0x00 : 0xFF, 3);
    for (int frame = 1; frame <= kKnobFrames; ++frame) {
        Canvas canvas(size, size);
        cairo_t* cr = canvas.context();
        // Skirt with knurling, then the cap; the light stays put as it turns.
        cairo_arc(cr, centre, centre, radius - 0.3, 0, 2 * kPi);
        cairo_set_source_rgb(cr, 0.07, 0.07, 0.08);
        cairo_fill(cr);
        const double a = knobAngle(frame);
        for (int i = 0; i < 36; ++i) {
            const double g = a + i * 2 * kPi / 36;
            cairo_move_to(cr, centre + 19.5 * std::sin(g), centre - 19.5 * std::cos(g));
            cairo_line_to(cr, centre + 22.3 * std::sin(g), centre - 22.3 * std::cos(g));
        }
        cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        cairo_pattern_t* cap = cairo_pattern_create_radial(centre - 5, centre - 7, 1, centre, centre, 18);
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.58, 0.59, 0.62);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.16, 0.16, 0.18);
        cairo_arc(cr, centre, centre, 17.5, 0, 2 * kPi);
        cairo_set_source(cr, cap);
        cairo_fill(cr);
        cairo_pattern_destroy(cap);
        cairo_arc(cr, centre, centre, 17.5, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        // The pointer from near the centre to the rim.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, centre + 6 * std::sin(a), centre - 6 * std::cos(a));
        cairo_line_to(cr, centre + 21 * std::sin(a), centre - 21 * std::cos(a));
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

RgbImage ledStrip(const RgbImage& panel) {
    RgbImage strip(kLedWidth * kLedFrames, kLedHeight);
    for (int frame = 0; frame < kLedFrames; ++frame) {
        Canvas canvas(kLedWidth, kLedHeight);
        drawLed(canvas.context(), 0, 0, frame / double(kLedFrames - 1));
        copyRegion(strip, frame * kLedWidth, 0, canvas.image(), 0, 0, kLedWidth, kLedHeight);
    }
    copyRegion(strip, 0, 0, panel, kLedX, kLedY, kLedWidth, kLedHeight);  // unlit: exactly the panel's
    return strip;
}

RgbImage clipStrip(const RgbImage& panel) {
    RgbImage strip(kClipWidth, kClipHeight * kClipFrames);
    for (int frame = 0; frame < kClipFrames; ++frame) {
        Canvas canvas(kClipWidth, kClipHeight);
        drawClipLed(canvas.context(), 0, 0, frame / double(kClipFrames - 1));
        copyRegion(strip, 0, frame * kClipHeight, canvas.image(), 0, 0, kClipWidth, kClipHeight);
    }
    copyRegion(strip, 0, 0, panel, kClipX, kClipY, kClipWidth, kClipHeight);
    return strip;
}

// A small bright wedge pointing at the column from one side.
RgbImage outputMark(const RgbImage& panel, int x, bool pointsRight) {
    RgbImage mark(kMarkWidth, kMarkHeight);
    copyRegion(mark, 0, 0, panel, x, kMarkY, kMarkWidth, kMarkHeight);
    for (int y = 1; y < kMarkHeight - 1; ++y) {
        const int reach = y < kMarkHeight / 2 ? y : kMarkHeight - 1 - y;  // widest in the middle
        for (int i = 0; i < kMarkWidth; ++i) {
            const int column = pointsRight ? i : kMarkWidth - 1 - i;
            if (column <= reach / 2) {
                std::uint8_t* p = mark.at(pointsRight ? i : kMarkWidth - 1 - i, y);
                p[0] = 0xB8;
                p[1] = 0xF0;
                p[2] = 0x70;
            }
        }
    }
    return mark;
}

RgbImage splash(const RgbImage& panel) {
    Canvas canvas(kPanelWidth, kPanelHeight);
    cairo_t* cr = canvas.context();
    RgbImage dark = panel;
    for (std::uint8_t& v : dark.pixels) v = static_cast<std::uint8_t>(v * 0.22);
    paintImage(cr, dark, 0, 0, kPanelWidth, kPanelHeight);
    const double cx = kPanelWidth / 2.0;
    setColour(cr, kAmber);
    text(cr, "Gmk-5804-DVQ", cx, 108, 19.0);
    setColour(cr, kInk);
    text(cr, "Stereo compressor / limiter", cx, 128, 9.0, false);
    cairo_move_to(cr, 40, 144.5);
    cairo_line_to(cr, kPanelWidth - 40, 144.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    setColour(cr, kInk);
    text(cr, "Orv v1.0", cx, 166, 11.0);
    setColour(cr, kInkDim);
    text(cr, "Designed and built by the Orv team", cx, 184, 7.5, false);
    text(cr, "click anywhere to return", cx, 226, 7.5, false);
    return canvas.image();
}

// 5 x 7 glyphs: 0-9 . d b % : - and a blank, one bit per pixel, top row first.
RgbImage numberStrip() {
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
    RgbImage strip(85, 7);
    for (int g = 0; g < 17; ++g)
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x) {
                std::uint8_t* p = strip.at(g * 5 + x, y);
                const bool on = glyphs[g][y][x] == '#';
                p[0] = on ? 0xDE : 0x18;
                p[1] = on ? 0xD8 : 0x18;
                p[2] = on ? 0xC9 : 0x1A;
            }
    return strip;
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
    const std::string dir = argv[1];
    const RgbImage panel = background();
    const RgbImage images[kNumGraphics] = {
        panel,
        numberStrip(),
        knobStrip(),
        switchStrip(panel, SwitchLayouts[0], [](cairo_t* cr, int f) { drawLever(cr, SwitchLayouts[0], f); }),
        switchStrip(panel, SwitchLayouts[1], [](cairo_t* cr, int f) { drawLever(cr, SwitchLayouts[1], f); }),
        switchStrip(panel, SwitchLayouts[2], [](cairo_t* cr, int f) { drawButton(cr, SwitchLayouts[2], f); }),
        switchStrip(panel, SwitchLayouts[3], [](cairo_t* cr, int f) { drawButton(cr, SwitchLayouts[3], f); }),
        clipStrip(panel),
        ledStrip(panel),
        splash(panel),
        outputMark(panel, kMarkLeftX, true),
        outputMark(panel, kMarkRightX, false),
    };
    for (int i = 0; i < kNumGraphics; ++i) {
        if (images[i].width != Graphics[i].width || images[i].height != Graphics[i].height) {
            std::fprintf(stderr, "dvq-graphics: %s came out %dx%d\n", Graphics[i].fileName, images[i].width,
                         images[i].height);
            return 1;
        }
        const std::string path = dir + "/" + Graphics[i].fileName;
        if (!writeBmp(path, images[i])) {
            std::fprintf(stderr, "dvq-graphics: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
