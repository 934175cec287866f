/*
 * Draws a track of level windows as a cairo picture and saves it as a PNG. writeLevelPlot checks
 * the window length, has drawLevelPlot paint an image surface and hands that surface to writePng.
 * drawLevelPlot finds the extremes of the track, builds the three axes from them and pairs each
 * with a pixel range in a Scale, through which both the grid and the curves are placed.
 * levelColumns condenses the track first, so that the curves hold at most one point per pixel
 * column. Font face, colour and path live in the shared cairo context, so the order of the drawing
 * calls matters.
 */
#include "level_plot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "output_destination.h"

namespace fs = std::filesystem;

namespace {

// The margins hold the labels, captions and titles. They are tied to the header's sizes: 1200 - 70
// - 70 leaves 1060 columns, which the assertion below compares with kLevelPlotColumns, and 520 -
// 74 - 56 leaves a height of 390.
constexpr double kLeft = 70, kRight = 70, kTop = 74, kBottom = 56;
constexpr double kPlotWidth = kLevelPlotWidth - kLeft - kRight;
constexpr double kPlotHeight = kLevelPlotHeight - kTop - kBottom;
static_assert(kPlotWidth == kLevelPlotColumns, "one column per pixel of the plotting area");

constexpr double kLevelFloorDb = -60.0;
constexpr double kLevelCeilingDb = 60.0;      // keeps a track of nonsense levels to a readable axis
constexpr double kDeepestReductionDb = 200.0;  // likewise for the reduction axis
constexpr int kMaxTimeIntervals = 12, kMaxReductionIntervals = 8;

struct Colour {
    double r, g, b;
};
constexpr Colour kInputColour{0.62, 0.64, 0.68};
constexpr Colour kOutputColour{0.16, 0.42, 0.80};
constexpr Colour kReductionColour{0.86, 0.22, 0.16};
constexpr Colour kReductionTextColour{0.70, 0.16, 0.12};  // the series colour, dark enough for text

void setColour(cairo_t* cr, Colour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// The smallest 1, 2 or 5 times a power of ten that is at least raw.
double step125(double raw) {
    // Written as a negated comparison so that NaN is caught together with zero and negative
    // values. Callers divide by the step, so it must come out positive and finite.
    if (!(raw > 0.0) || !std::isfinite(raw)) return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // For example, 0.3 has the power 0.1 and gives 0.5. The small tolerance keeps a value that
    // rounding left just above a candidate from jumping to the next one.
    for (double factor : {1.0, 2.0, 5.0})
        if (factor * power >= raw * (1.0 - 1e-9)) return factor * power;
    // Reached when raw lies above 5 times its power: 7 gives 10.
    return 10.0 * power;
}

// A step that reads well on a clock: seconds, minutes and hours that divide
// the next unit, then 1-2-5 hours.
double clockStep(double raw) {
    // Ten minutes in 12 intervals ask for 50 s and get 60 s. Past 12 hours the 1-2-5 rule takes
    // over in whole hours: 50000 s is 13.9 hours and becomes 20 hours.
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0,
                        10800.0, 21600.0, 43200.0})
        if (step >= raw) return step;
    return step125(raw / 3600.0) * 3600.0;
}

// Decimals that show every multiple of step exactly.
int decimalsFor(double step) {
    for (int decimals = 0; decimals < 9; ++decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        // The tolerance is relative to the scaled step. With an absolute one, a tiny step would
        // pass as the whole number zero and be labelled without decimals. A step of 0.5 fails at 0
        // decimals and passes at 1, where it scales to 5.
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return decimals;
    }
    return 9;
}

std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

enum class TimeFormat { kSeconds, kMinutes, kHours };

// The limits belong to the shorter format: a length of exactly 60 s is still labelled in seconds,
// and exactly 3600 s in minutes.
TimeFormat timeFormatFor(double lengthSeconds) {
    if (lengthSeconds > 3600.0) return TimeFormat::kHours;
    if (lengthSeconds > 60.0) return TimeFormat::kMinutes;
    return TimeFormat::kSeconds;
}

std::string clockLabel(double seconds, TimeFormat format) {
    // Rounds instead of truncating, so that a tick a hair below a whole second keeps its label.
    // 3725 s reads 1:02:05 in hours; in the minutes format the minutes are not wrapped, so 3600 s
    // reads 60:00.
    const long long whole = std::llround(seconds);
    char text[48];
    if (format == TimeFormat::kHours)
        std::snprintf(text, sizeof(text), "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof(text), "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// Summarises one field of count windows, chosen by a member pointer so that input, output and
// reduction share the loop. The caller keeps first + count within the track.
ValueSpan spanOf(const std::vector<LevelWindow>& windows, std::size_t first, std::size_t count,
                 double LevelWindow::*field) {
    // Opposite infinities, so that the first counted value replaces both bounds.
    ValueSpan span{HUGE_VAL, -HUGE_VAL, 0.0};
    double sum = 0.0;
    std::size_t counted = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        const double value = windows[i].*field;
        if (std::isnan(value)) continue;
        span.low = std::min(span.low, value);
        span.high = std::max(span.high, value);
        sum += value;
        ++counted;
    }
    // With nothing but NaN in the run there is no mean to divide out. The NaN result is later
    // drawn at the far end of the axis by Scale.
    if (counted == 0) return {NAN, NAN, NAN};
    span.mean = sum / double(counted);
    return span;
}

// Maps values of an axis onto pixels, clamped to the axis; what cannot be
// placed (NaN) sits at its far end.
struct Scale {
    PlotAxis axis;
    double pixelFrom, pixelTo;
    double operator()(double value) const {
        // An axis may run downwards, as the level axis does from its loudest value to -60, but
        // std::clamp needs its bounds in rising order.
        const double low = std::min(axis.from, axis.to), high = std::max(axis.from, axis.to);
        // NaN has to be singled out before the clamp, which would let it through into the path
        // coordinates.
        value = std::isnan(value) ? axis.to : std::clamp(value, low, high);
        // With a level axis from 0 to -60 on pixels 74 to 464, -30 lands at 74 + 390 * 0.5 = 269.
        // The two ends of the axis must differ, which the axis builders ensure for a positive
        // length.
        return pixelFrom + (pixelTo - pixelFrom) * (value - axis.from) / (axis.to - axis.from);
    }
};

// Cairo's whole coordinates fall between pixels, so a line at one would be smeared over two rows
// or columns.
double crisp(double pixel) { return std::round(pixel) + 0.5; }  // a 1-pixel line on the pixel grid

void text(cairo_t* cr, double x, double y, const std::string& s, double size, double alignX = 0.0) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    cairo_move_to(cr, x - alignX * extents.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

// Turns the coordinate system a quarter turn anticlockwise about (x, y), so that the text reads
// upwards and is centred there. The save and restore keep the rotation from reaching later
// drawing.
void verticalText(cairo_t* cr, double x, double y, const std::string& s, double size) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, 0, 0, s, size, 0.5);
    cairo_restore(cr);
}

// The series of a track, one point per column.
class SeriesPainter {
public:
    // Keeps references to the columns and the time scale, so both must outlive the painter.
    SeriesPainter(cairo_t* cr, const std::vector<LevelColumn>& columns, const Scale& time, double windowSeconds)
        : cr(cr), columns(columns), time(time), windowSeconds(windowSeconds) {}

    // The point sits at the middle of the column's time: 5 windows of 0.01 s starting at window 10
    // give (10 + 2.5) * 0.01 = 0.125 s.
    double x(const LevelColumn& column) const {
        return time((double(column.firstWindow) + 0.5 * double(column.windowCount)) * windowSeconds);
    }

    // Only builds the path and leaves it current, so that the caller can stroke it or extend it
    // into an area. On the emptied path the first cairo_line_to acts as a move.
    void line(ValueSpan LevelColumn::*series, double ValueSpan::*value, const Scale& y) const {
        cairo_new_path(cr);
        for (const LevelColumn& column : columns) cairo_line_to(cr, x(column), y((column.*series).*value));
    }

    // The area between each column's lowest and highest value.
    void band(ValueSpan LevelColumn::*series, const Scale& y, Colour colour, double alpha) const {
        if (columns.empty()) return;
        cairo_new_path(cr);
        // Goes out along the highs and comes back along the lows in reverse, which makes a single
        // outline that does not cross itself.
        for (const LevelColumn& column : columns) cairo_line_to(cr, x(column), y((column.*series).high));
        for (auto column = columns.rbegin(); column != columns.rend(); ++column)
            cairo_line_to(cr, x(*column), y(((*column).*series).low));
        cairo_close_path(cr);
        setColour(cr, colour, alpha);
        cairo_fill(cr);
    }

    // Uses up the current path, so each call needs a fresh line() before it.
    void stroke(Colour colour, double width) const {
        setColour(cr, colour);
        cairo_set_line_width(cr, width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }

private:
    cairo_t* cr;
    const std::vector<LevelColumn>& columns;
    const Scale& time;
    double windowSeconds;
};

void drawSeries(cairo_t* cr, const std::vector<LevelWindow>& windows, double windowSeconds, const Scale& time,
                const Scale& level, const Scale& reduction) {
    const std::vector<LevelColumn> columns = levelColumns(windows, kLevelPlotColumns);
    // The closing of the input area below takes the first and last column, which an empty track
    // does not have.
    if (columns.empty()) return;
    // A column of one window has no spread to show.
    const bool decimated = windows.size() > columns.size();
    const SeriesPainter paint(cr, columns, time, windowSeconds);

    // The mean curve is extended down to the floor at both ends and closed, which turns it into a
    // filled area. It is painted first so that the output and reduction curves stay visible on
    // top.
    paint.line(&LevelColumn::input, &ValueSpan::mean, level);
    cairo_line_to(cr, paint.x(columns.back()), level(kLevelFloorDb));
    cairo_line_to(cr, paint.x(columns.front()), level(kLevelFloorDb));
    cairo_close_path(cr);
    setColour(cr, kInputColour, 0.35);
    cairo_fill(cr);
    if (decimated) paint.band(&LevelColumn::input, level, kInputColour, 0.2);

    if (decimated) paint.band(&LevelColumn::output, level, kOutputColour, 0.22);
    paint.line(&LevelColumn::output, &ValueSpan::mean, level);
    paint.stroke(kOutputColour, 1.3);

    // The deepest reduction in each column: the envelope that matters.
    if (decimated) paint.band(&LevelColumn::reduction, reduction, kReductionColour, 0.12);
    // Reductions are zero or negative, so the low of the span is the deepest one.
    paint.line(&LevelColumn::reduction, &ValueSpan::low, reduction);
    paint.stroke(kReductionColour, 1.6);
}

void drawAxes(cairo_t* cr, const Scale& time, const Scale& level, const Scale& reduction,
              const std::string& caption) {
    cairo_set_line_width(cr, 1.0);
    for (const AxisTick& tick : level.axis.ticks) {
        // The line at 0 dBFS is darker than the rest. The exact comparison holds because the ticks
        // are whole multiples of 6, which a double represents without error.
        const double grey = tick.value == 0.0 ? 0.55 : 0.88;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_move_to(cr, kLeft, crisp(level(tick.value)));
        cairo_line_to(cr, kLeft + kPlotWidth, crisp(level(tick.value)));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        // Text is placed by its baseline; 4 pixels down centres it roughly on its grid line.
        text(cr, kLeft - 8, level(tick.value) + 4, tick.label, 12, 1.0);
    }
    for (const AxisTick& tick : time.axis.ticks) {
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_move_to(cr, crisp(time(tick.value)), kTop);
        cairo_line_to(cr, crisp(time(tick.value)), kTop + kPlotHeight);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        text(cr, time(tick.value), kTop + kPlotHeight + 18, tick.label, 12, 0.5);
    }
    // The reduction's own scale on the right, marked on the frame only so
    // that its ticks are not read against the level grid.
    const double right = kLeft + kPlotWidth;
    for (const AxisTick& tick : reduction.axis.ticks) {
        setColour(cr, kReductionTextColour);
        cairo_move_to(cr, right, crisp(reduction(tick.value)));
        cairo_line_to(cr, right + 5, crisp(reduction(tick.value)));
        cairo_stroke(cr);
        text(cr, right + 8, reduction(tick.value) + 4, tick.label, 12);
    }

    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    text(cr, kLeft + kPlotWidth / 2, kLevelPlotHeight - 12, time.axis.caption, 13, 0.5);
    verticalText(cr, 18, kTop + kPlotHeight / 2, level.axis.caption, 13);
    setColour(cr, kReductionTextColour);
    verticalText(cr, kLevelPlotWidth - 14, kTop + kPlotHeight / 2, reduction.axis.caption, 13);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    text(cr, right, kLevelPlotHeight - 12, caption, 12, 1.0);
}

void drawTitles(cairo_t* cr, const std::string& title, const std::string& subtitle) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    text(cr, kLeft, 28, title, 17);
    // Goes back to the normal weight, which the subtitle and the legend use.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    text(cr, kLeft, 50, subtitle, 12);
    const struct {
        const char* name;
        Colour colour;
    } legend[] = {{"input level", kInputColour}, {"output level", kOutputColour}, {"gain reduction", kReductionColour}};
    // Three entries of 140 pixels each fill the 420 up to the right edge of the plot; another
    // entry needs a larger offset.
    double x = kLeft + kPlotWidth - 420;
    for (const auto& entry : legend) {
        setColour(cr, entry.colour);
        cairo_rectangle(cr, x, kTop - 16, 22, 8);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, x + 28, kTop - 8, entry.name, 12);
        x += 140;
    }
}

// --- Writing the file ---

std::string systemError(const std::string& path, int error) { return "cannot write " + path + ": " + std::strerror(error); }

// The name needs something before the extension, so a bare ".png" is refused.
bool hasPngName(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    if (name.size() <= 4) return false;
    std::string extension = name.substr(name.size() - 4);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes outside ASCII can have as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

// The state behind cairo's write callback. The callback can return only a cairo status, so the
// errno of a failed write is kept here for the message.
struct PngSink {
    int fd;
    int error = 0;
};

// write may take only part of the data, so the loop moves on by what was written, and a call
// interrupted by a signal is repeated. Returning the error status makes cairo give up on the
// picture.
cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<PngSink*>(closure);
    while (length > 0) {
        const ssize_t written = write(sink->fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            sink->error = errno;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
}

// The order is fixed: prepare, then createTemporary, then the picture, then commit. A failure at
// any step returns before commit.
bool writePng(cairo_surface_t* surface, const std::string& path, std::string& error) {
    OutputDestination destination;
    if (!destination.prepare(path, false, error)) return false;
    PngSink sink{destination.createTemporary(error)};
    if (sink.fd < 0) return false;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, writeToSink, &sink);
    if (status != CAIRO_STATUS_SUCCESS) {
        // The system's reason, when one was recorded, says more than cairo's general write error.
        error = sink.error ? systemError(path, sink.error) : "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return destination.commit(error);
}

}  // namespace

std::vector<AxisTick> timeTicks(double lengthSeconds) {
    if (!(lengthSeconds > 0.0) || !std::isfinite(lengthSeconds)) return {{0.0, "0"}};
    const TimeFormat format = timeFormatFor(lengthSeconds);
    const double raw = lengthSeconds / kMaxTimeIntervals;
    const double step = format == TimeFormat::kSeconds ? step125(raw) : clockStep(raw);
    const int decimals = decimalsFor(step);
    // The small addition keeps the last tick when the quotient falls a hair below a whole number.
    // For 45 s the raw step of 3.75 becomes 5, count is 9 and there are 10 ticks, from 0 to 45.
    const long long count = static_cast<long long>(std::floor(lengthSeconds / step + 1e-9));
    std::vector<AxisTick> ticks;
    for (long long i = 0; i <= count; ++i) {
        // Multiplied out each time, since adding the step repeatedly would accumulate rounding
        // errors.
        const double t = double(i) * step;
        ticks.push_back({t, format == TimeFormat::kSeconds ? fixed(t, decimals) : clockLabel(t, format)});
    }
    return ticks;
}

// The axis ends at the exact length, not at the last tick, so the curves fill the width. The
// caption uses the same timeFormatFor as the tick labels, which keeps the two in agreement.
PlotAxis timeAxis(double lengthSeconds) {
    PlotAxis axis;
    axis.from = 0.0;
    axis.to = lengthSeconds;
    axis.ticks = timeTicks(lengthSeconds);
    switch (timeFormatFor(lengthSeconds)) {
        case TimeFormat::kSeconds: axis.caption = "time (s)"; break;
        case TimeFormat::kMinutes: axis.caption = "time (m:ss)"; break;
        case TimeFormat::kHours: axis.caption = "time (h:mm:ss)"; break;
    }
    return axis;
}

PlotAxis levelAxis(double loudestDb) {
    // A track without any finite level arrives as minus infinity and gets the plain 0 to -60 axis.
    const double loudest = std::isfinite(loudestDb) ? std::clamp(loudestDb, 0.0, kLevelCeilingDb) : 0.0;
    PlotAxis axis;
    // 7.2 dB gives 1.2 steps, rounded up to 12 dB. The tolerance keeps a level of exactly 6 dB, or
    // a hair above, from adding another step.
    axis.from = std::ceil(loudest / 6.0 - 1e-9) * 6.0;
    axis.to = kLevelFloorDb;
    // Zero is written out because the rounding above can yield a negative zero, which would print
    // as "-0".
    for (double db = axis.from; db >= axis.to - 1e-9; db -= 6.0) axis.ticks.push_back({db, db == 0.0 ? "0" : fixed(db, 0)});
    for (AxisTick& tick : axis.ticks)
        if (tick.value > 0.0) tick.label = "+" + tick.label;
    axis.caption = "level (dBFS)";
    return axis;
}

PlotAxis reductionAxis(double deepestDb) {
    // Turns the reduction into a positive depth. The lower limit of 1 dB keeps the axis from
    // collapsing when nothing was reduced.
    const double depth = std::isnan(deepestDb) ? 1.0 : std::clamp(-deepestDb, 1.0, kDeepestReductionDb);
    const double step = step125(depth / kMaxReductionIntervals);
    // A depth of 13.5 dB asks for steps of 1.69 and gets 2, so 7 intervals take the axis to -14.
    const long long count = static_cast<long long>(std::ceil(depth / step - 1e-9));
    const int decimals = decimalsFor(step);
    PlotAxis axis;
    axis.from = 0.0;
    axis.to = -double(count) * step;
    // The first tick would be a negative zero, hence its fixed label.
    for (long long i = 0; i <= count; ++i)
        axis.ticks.push_back({-double(i) * step, i == 0 ? "0" : fixed(-double(i) * step, decimals)});
    axis.caption = "gain reduction (dB)";
    return axis;
}

// Whole milliseconds are shown plainly, and others with up to three significant digits: 0.0025 s
// reads 2.5 ms.
std::string windowCaption(double windowSeconds) {
    const double ms = windowSeconds * 1000.0;
    char text[64];
    if (std::fabs(ms - std::round(ms)) < 1e-6)
        std::snprintf(text, sizeof(text), "RMS over %.0f ms windows", ms);
    else
        std::snprintf(text, sizeof(text), "RMS over %.3g ms windows", ms);
    return text;
}

std::vector<LevelColumn> levelColumns(const std::vector<LevelWindow>& windows, int columns) {
    const std::size_t total = windows.size();
    const std::size_t count = std::min(total, std::size_t(std::max(columns, 1)));
    std::vector<LevelColumn> result;
    result.reserve(count);
    for (std::size_t c = 0; c < count; ++c) {
        // Each run ends where the next begins, so no window is skipped or used twice. Ten windows
        // in 4 columns are cut at 0, 2, 5, 7 and 10. As count is never more than total, no run is
        // empty.
        const std::size_t first = c * total / count, end = (c + 1) * total / count;
        result.push_back({first, end - first, spanOf(windows, first, end - first, &LevelWindow::inputDb),
                          spanOf(windows, first, end - first, &LevelWindow::outputDb),
                          spanOf(windows, first, end - first, &LevelWindow::reductionDb)});
    }
    return result;
}

void drawLevelPlot(cairo_t* cr, const std::string& title, const std::string& subtitle,
                   const std::vector<LevelWindow>& windows, double windowSeconds) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    // Infinite and NaN levels are passed over here, as a single one would otherwise decide the
    // range of an axis.
    double loudestDb = -HUGE_VAL, deepestDb = 0.0;
    for (const LevelWindow& w : windows) {
        for (double db : {w.inputDb, w.outputDb})
            if (std::isfinite(db)) loudestDb = std::max(loudestDb, db);
        if (std::isfinite(w.reductionDb)) deepestDb = std::min(deepestDb, w.reductionDb);
    }
    // An empty track still gets an axis one window long, which keeps the time scale from dividing
    // by zero.
    const double seconds = std::max(windowSeconds * double(windows.size()), windowSeconds);
    const Scale time{timeAxis(seconds), kLeft, kLeft + kPlotWidth};
    const Scale level{levelAxis(loudestDb), kTop, kTop + kPlotHeight};
    const Scale reduction{reductionAxis(deepestDb), kTop, kTop + kPlotHeight};

    drawAxes(cr, time, level, reduction, windowCaption(windowSeconds));
    // The axes come before the clip, because their labels lie in the margins. The clip cuts off
    // strokes that would run over the frame, and the restore lifts it again for the titles.
    cairo_save(cr);
    cairo_rectangle(cr, kLeft, kTop, kPlotWidth, kPlotHeight);
    cairo_clip(cr);
    drawSeries(cr, windows, windowSeconds, time, level, reduction);
    cairo_restore(cr);
    // Drawn after the series so that the frame stays whole where curves touch it.
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, kLeft + 0.5, kTop + 0.5, kPlotWidth - 1, kPlotHeight - 1);
    cairo_stroke(cr);
    drawTitles(cr, title, subtitle);
}

bool checkPlotPath(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "no plot file named";
        return false;
    }
    std::error_code failed;
    // The overload with an error code does not throw; a path that does not exist simply counts as
    // no folder. Testing this before the name gives a folder called "x.png" the fitting message.
    if (fs::is_directory(path, failed)) {
        error = path + " is a folder; the plot needs a file name ending in .png";
        return false;
    }
    if (!hasPngName(path)) {
        error = path + ": the plot is a PNG picture; give it a name ending in .png";
        return false;
    }
    // The temporary object serves the check alone and is gone when the statement ends.
    return OutputDestination().prepare(path, false, error);
}

bool writeLevelPlot(const std::string& path, const std::string& title, const std::string& subtitle,
                    const std::vector<LevelWindow>& windows, double windowSeconds, std::string& error) {
    if (!(windowSeconds > 0.0) || !std::isfinite(windowSeconds)) {
        error = "cannot plot " + path + ": the level windows have no length";
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kLevelPlotWidth, kLevelPlotHeight);
    cairo_t* cr = cairo_create(surface);
    drawLevelPlot(cr, title, subtitle, windows, windowSeconds);
    // Cairo keeps the first error in the context and turns later calls into no-ops, so one check
    // after all the drawing is enough. It has to be read before the context is destroyed.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    bool written = false;
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        error = "cannot draw " + path + ": " + cairo_status_to_string(status);
    else
        written = writePng(surface, path, error);
    // Reached on success and failure alike, so the surface is released exactly once.
    cairo_surface_destroy(surface);
    return written;
}
