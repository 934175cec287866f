#include "level_plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kWidth = 1200, kHeight = 520;
constexpr double kLeft = 70, kRight = 24, kTop = 74, kBottom = 56;

struct Colour {
    double r, g, b;
};
constexpr Colour kInputColour{0.62, 0.64, 0.68};
constexpr Colour kOutputColour{0.16, 0.42, 0.80};
constexpr Colour kReductionColour{0.86, 0.22, 0.16};

void setColour(cairo_t* cr, Colour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// A tick step from 1, 2 or 5 times a power of ten giving at most maxTicks ticks.
double tickStep(double span, int maxTicks) {
    const double raw = span / maxTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= raw) return factor * power;
    return 10.0 * power;
}

void text(cairo_t* cr, double x, double y, const std::string& s, double size, double alignX = 0.0) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    cairo_move_to(cr, x - alignX * extents.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

}  // namespace

bool writeLevelPlot(const std::string& path, const std::string& title, const std::string& subtitle,
                    const std::vector<LevelWindow>& windows, double windowSeconds, std::string& error) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    const double seconds = std::max(windowSeconds * double(windows.size()), windowSeconds);
    double topDb = 0.0;
    for (const LevelWindow& w : windows) topDb = std::max({topDb, w.inputDb, w.outputDb});
    topDb = std::ceil(topDb / 6.0) * 6.0;
    const double bottomDb = -60.0;
    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    auto X = [&](double t) { return kLeft + plotW * t / seconds; };
    auto Y = [&](double db) { return kTop + plotH * (topDb - std::clamp(db, bottomDb, topDb)) / (topDb - bottomDb); };

    // Grid and axes.
    cairo_set_line_width(cr, 1.0);
    for (double db = bottomDb; db <= topDb + 1e-9; db += 6.0) {
        cairo_set_source_rgb(cr, db == 0.0 ? 0.55 : 0.88, db == 0.0 ? 0.55 : 0.88, db == 0.0 ? 0.55 : 0.88);
        cairo_move_to(cr, kLeft, std::round(Y(db)) + 0.5);
        cairo_line_to(cr, kLeft + plotW, std::round(Y(db)) + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        char label[16];
        std::snprintf(label, sizeof(label), "%+.0f", db);
        text(cr, kLeft - 8, Y(db) + 4, db == 0.0 ? "0" : label, 12, 1.0);
    }
    const double step = tickStep(seconds, 12);
    for (double t = 0.0; t <= seconds + 1e-9; t += step) {
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_move_to(cr, std::round(X(t)) + 0.5, kTop);
        cairo_line_to(cr, std::round(X(t)) + 0.5, kTop + plotH);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        char label[16];
        std::snprintf(label, sizeof(label), step < 1.0 ? "%.1f" : "%.0f", t);
        text(cr, X(t), kTop + plotH + 18, label, 12, 0.5);
    }
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    text(cr, kLeft + plotW / 2, kHeight - 12, "time (s)", 13, 0.5);
    cairo_save(cr);
    cairo_translate(cr, 18, kTop + plotH / 2);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, 0, 0, "level (dBFS) / gain reduction (dB)", 13, 0.5);
    cairo_restore(cr);

    // The three series.
    auto series = [&](double LevelWindow::*field, Colour colour, double width, bool fill) {
        if (windows.empty()) return;
        cairo_new_path(cr);
        for (std::size_t i = 0; i < windows.size(); ++i)
            cairo_line_to(cr, X((i + 0.5) * windowSeconds), Y(windows[i].*field));
        if (fill) {
            cairo_line_to(cr, X((windows.size() - 0.5) * windowSeconds), Y(bottomDb));
            cairo_line_to(cr, X(0.5 * windowSeconds), Y(bottomDb));
            cairo_close_path(cr);
            setColour(cr, colour, 0.35);
            cairo_fill(cr);
            return;
        }
        setColour(cr, colour);
        cairo_set_line_width(cr, width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    };
    cairo_save(cr);
    cairo_rectangle(cr, kLeft, kTop, plotW, plotH);
    cairo_clip(cr);
    series(&LevelWindow::inputDb, kInputColour, 1.0, true);
    series(&LevelWindow::outputDb, kOutputColour, 1.3, false);
    series(&LevelWindow::reductionDb, kReductionColour, 1.6, false);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    cairo_rectangle(cr, kLeft + 0.5, kTop + 0.5, plotW - 1, plotH - 1);
    cairo_stroke(cr);

    // Titles and legend.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    text(cr, kLeft, 28, title, 17);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    text(cr, kLeft, 50, subtitle, 12);
    const struct {
        const char* name;
        Colour colour;
    } legend[] = {{"input level", kInputColour}, {"output level", kOutputColour}, {"gain reduction", kReductionColour}};
    double x = kLeft + plotW - 420;
    for (const auto& entry : legend) {
        setColour(cr, entry.colour);
        cairo_rectangle(cr, x, kTop - 16, 22, 8);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, x + 28, kTop - 8, entry.name, 12);
        x += 140;
    }

    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}
