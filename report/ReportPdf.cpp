// The report drawn with libharu: A4 pages, DejaVu Sans embedded and every
// text given as UTF-8, so Polish letters stay text a reader can search and
// copy. The chart is vectors, at most a few points per pixel column however
// many rows the period holds.
#include "report/Report.h"
#include "report/ReportRows.h"

#include "base/FileReplace.h"
#include "chart/ChartState.h"
#include "readings/ReceiptText.h"

#include <hpdf.h>
#include <hpdf_version.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

#ifdef _WIN32
// The system's code page, or nothing when a letter has no place in it.
std::string InCodePage(const std::wstring& wide) {
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                         nullptr, &lossy);
    if (size <= 1 || lossy)
        return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &narrow[0], size, nullptr,
                        nullptr);
    narrow.resize(static_cast<std::size_t>(size) - 1);
    return narrow;
}
#endif

// libharu opens a font with the C library's narrow fopen, which on Windows
// reads the system's code page: a path it cannot hold (a Polish folder on a
// Western system) goes by its short name instead.
std::string FontFileName(const fs::path& font) {
#ifdef _WIN32
    std::string narrow = InCodePage(font.wstring());
    if (narrow.empty()) {
        const std::wstring wide = font.wstring();
        const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
        if (size > 0) {
            std::wstring shortName(size, L'\0');
            const DWORD got = GetShortPathNameW(wide.c_str(), &shortName[0], size);
            if (got > 0 && got < size) {
                shortName.resize(got);
                narrow = InCodePage(shortName);
            }
        }
    }
    return narrow;
#else
    return font.string();
#endif
}

constexpr float kPageWidth = 595.28f, kPageHeight = 841.89f;
constexpr float kMargin = 40, kBottom = 50;
constexpr float kLeft = kMargin, kRight = kPageWidth - kMargin;

struct Rgb {
    float r, g, b;
};
Rgb RgbOf(std::uint32_t colour) {
    return {static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
            static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
            static_cast<float>(colour & 0xFF) / 255.0f};
}
// Paper's colours: the workbook's, whose sensor 8 stands apart from sensor 5.
Rgb SensorRgb(int sensor) {
    return RgbOf(WorkbookColours()[static_cast<std::size_t>(sensor)]);
}

std::string Decimal(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-')
        s.erase(0, 1); // no "-0,0"
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string Tenths(int tenths) {
    return Decimal(tenths / 10.0, 1);
}

std::string Duration(std::int64_t ms) {
    const std::int64_t seconds = (ms + 500) / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string LocalText(std::int64_t localMs) {
    return ReceiptSpreadsheetText(ReceiptTime{localMs, 0}, false);
}

std::string TimeText(const ReceiptTime& time) {
    return ReceiptSpreadsheetText(time, false);
}

} // namespace

// Where a figure happened, as the report writes it; also for the window.
std::string ReportMomentText(const ReportMoment& moment) {
    if (moment.received)
        return TimeText(*moment.received);
    std::string text = moment.deviceTime;
    if (!text.empty())
        text += ", ";
    return text + "wiersz " + std::to_string(moment.row + 1);
}

namespace {

struct HpdfErrors {
    HPDF_STATUS error = 0, detail = 0;
};
void OnHpdfError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
    auto* errors = static_cast<HpdfErrors*>(data);
    // The end of the saved document's stream is told as an error too.
    if (errors->error == 0 && error != HPDF_STREAM_EOF) {
        errors->error = error;
        errors->detail = detail;
    }
}

struct DocDeleter {
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};
using Doc = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocDeleter>;

class Writer {
public:
    Writer(HPDF_Doc doc, HPDF_Font regular, HPDF_Font bold)
        : doc_(doc), regular_(regular), bold_(bold) {}

    void NewPage() {
        page_ = HPDF_AddPage(doc_);
        HPDF_Page_SetSize(page_, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        pages_.push_back(page_);
        y_ = kPageHeight - kMargin;
    }
    // Room for `height` below the cursor, on a new page when this one is full.
    void Need(float height) {
        if (y_ - height < kBottom)
            NewPage();
    }
    HPDF_Page Page() const { return page_; }
    float& Y() { return y_; }

    float Width(const std::string& text, bool bold, float size) {
        HPDF_Page_SetFontAndSize(page_, bold ? bold_ : regular_, size);
        return HPDF_Page_TextWidth(page_, text.c_str());
    }
    // The text cut (at a character's start) to fit `width`, "…" marking a cut.
    std::string Fit(const std::string& text, bool bold, float size, float width) {
        if (Width(text, bold, size) <= width)
            return text;
        std::string cut = text;
        while (!cut.empty()) {
            do
                cut.pop_back();
            while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80);
            if (!cut.empty())
                cut.pop_back(); // the lead byte, or a plain character
            if (Width(cut + "…", bold, size) <= width)
                return cut + "…";
        }
        return "";
    }
    void Text(float x, float y, const std::string& text, bool bold = false, float size = 9,
              Rgb colour = {0, 0, 0}) {
        if (text.empty())
            return;
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, bold ? bold_ : regular_, size);
        HPDF_Page_SetRGBFill(page_, colour.r, colour.g, colour.b);
        HPDF_Page_TextOut(page_, x, y, text.c_str());
        HPDF_Page_EndText(page_);
    }
    void TextRight(float right, float y, const std::string& text, bool bold = false,
                   float size = 9) {
        Text(right - Width(text, bold, size), y, text, bold, size);
    }
    void Line(float x0, float y0, float x1, float y1, float width = 0.5f, Rgb colour = {0, 0, 0}) {
        HPDF_Page_SetLineWidth(page_, width);
        HPDF_Page_SetRGBStroke(page_, colour.r, colour.g, colour.b);
        HPDF_Page_MoveTo(page_, x0, y0);
        HPDF_Page_LineTo(page_, x1, y1);
        HPDF_Page_Stroke(page_);
    }
    void Box(float x, float y, float w, float h, Rgb colour) {
        HPDF_Page_SetRGBFill(page_, colour.r, colour.g, colour.b);
        HPDF_Page_Rectangle(page_, x, y, w, h);
        HPDF_Page_Fill(page_);
    }
    // A heading with a little room above it, kept with the line after it.
    void Heading(const std::string& text) {
        Need(40);
        y_ -= 16;
        Text(kLeft, y_, text, true, 11);
        y_ -= 6;
    }
    void Footers() {
        const std::string total = std::to_string(pages_.size());
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            page_ = pages_[i];
            const std::string text = "Strona " + std::to_string(i + 1) + " z " + total;
            Text((kPageWidth - Width(text, false, 8)) / 2, 28, text, false, 8);
        }
    }

private:
    HPDF_Doc doc_;
    HPDF_Font regular_, bold_;
    std::vector<HPDF_Page> pages_;
    HPDF_Page page_ = nullptr;
    float y_ = 0;
};

std::string SensorLabel(const ReportRequest& request, int n) {
    const std::string fallback = "czujnik " + std::to_string(n + 1);
    const std::string name = request.names.Or(n, fallback);
    return "T" + std::to_string(n + 1) + (name == fallback ? "" : " " + name);
}

void DrawHeader(Writer& w, const ReportRequest& request, const ReportFigures& figures) {
    float& y = w.Y();
    y -= 14;
    w.Text(kLeft, y,
           w.Fit(request.title.empty() ? "Raport pomiarów temperatury" : request.title, true, 15,
                 kRight - kLeft),
           true, 15);
    y -= 8;
    auto line = [&](const std::string& label, const std::string& value) {
        y -= 13;
        w.Text(kLeft, y, label, true, 9);
        w.Text(kLeft + 110, y, w.Fit(value, false, 9, kRight - kLeft - 110));
    };
    std::string device = request.deviceName;
    if (!request.deviceNumber.empty())
        device += (device.empty() ? "nr " : ", nr ") + request.deviceNumber;
    if (!device.empty())
        line("Urządzenie:", device);
    line("Okres:", figures.rows == 0 ? "brak odczytów"
                                     : "od " + ReportMomentText(figures.first) + " do " +
                                           ReportMomentText(figures.last));
    line("Liczba odczytów:", std::to_string(figures.rows));
    line("Sporządzono:", TimeText(request.madeAt) + ", Dazod8O " + request.version);
}

// A step of 1, 2 or 5 times a power of ten giving at most `most` steps.
double NiceStep(double span, int most) {
    const double raw = span / most;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

struct Column {
    float first = 0, last = 0, low = 0, high = 0;
    std::uint32_t count = 0;
    bool breakBefore = false; // the link was gone since this sensor's point before
};

// The chart of the period; false when `progress` gave up.
bool DrawChart(Writer& w, const ReportRequest& request, const ReportFigures& figures,
               const ReportProgress& progress) {
    const float height = 200;
    const float plotLeft = kLeft + 34, plotRight = kRight - 4;
    const float plotTop = w.Y() - 12, plotBottom = plotTop - height;
    const float plotWidth = plotRight - plotLeft;
    const int columns = static_cast<int>(plotWidth * 2);

    const std::size_t first = request.firstRow, last = request.lastRow;
    const bool timed = figures.first.received && figures.last.received &&
                       LocalMs(*figures.last.received) > LocalMs(*figures.first.received);
    const double x0 =
        timed ? static_cast<double>(LocalMs(*figures.first.received)) : static_cast<double>(first);
    const double x1 =
        timed ? static_cast<double>(LocalMs(*figures.last.received)) : static_cast<double>(last);
    const double xSpan = x1 > x0 ? x1 - x0 : 1;

    // The values' range, with the limits of the shown sensors in view.
    double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
    for (int n = 0; n < kSensors; ++n) {
        const SensorReportFigures& f = figures.sensors[static_cast<std::size_t>(n)];
        if (!f.shown)
            continue;
        if (f.readings > 0) {
            low = std::min(low, f.min);
            high = std::max(high, f.max);
        }
        for (const std::optional<int>& limit : {f.limits.low, f.limits.high})
            if (limit) {
                low = std::min(low, *limit / 10.0);
                high = std::max(high, *limit / 10.0);
            }
    }
    if (low > high) {
        low = 0;
        high = 1;
    }
    if (high - low < 1) {
        low -= 0.5;
        high += 0.5;
    }
    const double pad = (high - low) * 0.05;
    low -= pad;
    high += pad;
    auto yOf = [&](double v) {
        return plotBottom + static_cast<float>((v - low) / (high - low)) * height;
    };

    // Per pixel column of each shown sensor: its first, last, lowest and
    // highest value there.
    std::vector<std::array<Column, kSensors>> cells(static_cast<std::size_t>(columns));
    std::array<bool, kSensors> pendingBreak{};
    RowReader reader(*request.rows);
    GapWalk gaps(figures.gaps);
    std::optional<std::int64_t> previousMs;
    for (std::size_t row = first; row <= last && figures.rows > 0; ++row) {
        if (progress && (row - first) % 65536 == 65535 &&
            !progress(0.5 +
                      0.45 * static_cast<double>(row - first) / static_cast<double>(figures.rows)))
            return false;
        double x;
        std::int64_t ms = 0;
        if (timed) {
            ReceiptTime time;
            if (!request.receipts->Get(row, time))
                continue;
            ms = LocalMs(time);
            if (previousMs && gaps.Between(*previousMs, ms))
                pendingBreak.fill(true);
            previousMs = ms;
            x = static_cast<double>(ms);
        } else {
            x = static_cast<double>(row);
        }
        const int c =
            std::clamp(static_cast<int>((x - x0) / xSpan * (columns - 1) + 0.5), 0, columns - 1);
        reader.Read(row);
        for (int n = 0; n < kSensors; ++n) {
            const auto s = static_cast<std::size_t>(n);
            float v;
            if (!request.sensors[s] || !reader.Value(n, v))
                continue;
            Column& cell = cells[static_cast<std::size_t>(c)][s];
            if (cell.count == 0) {
                cell.first = cell.low = cell.high = v;
                cell.breakBefore = pendingBreak[s];
                pendingBreak[s] = false;
            }
            cell.last = v;
            cell.low = std::min(cell.low, v);
            cell.high = std::max(cell.high, v);
            ++cell.count;
        }
    }

    HPDF_Page page = w.Page();
    const Rgb grid{0.85f, 0.85f, 0.85f};
    // Values.
    const double yStep = NiceStep(high - low, 7);
    for (double v = std::ceil(low / yStep) * yStep; v <= high; v += yStep) {
        const float y = yOf(v);
        w.Line(plotLeft, y, plotRight, y, 0.4f, grid);
        w.TextRight(plotLeft - 3, y - 2.5f, Decimal(v, yStep < 1 ? 1 : 0), false, 7);
    }
    w.Text(kLeft + 12, plotTop - 8, "°C", false, 7);
    // Times, or row numbers.
    if (timed) {
        static const std::int64_t kSteps[] = {60000,    120000,   300000,    600000,   900000,
                                              1800000,  3600000,  7200000,   10800000, 21600000,
                                              43200000, 86400000, 172800000, 604800000};
        const bool long_ = xSpan > 2 * 86400000.0;
        const int most = long_ ? 6 : 8;
        std::int64_t step = kSteps[std::size(kSteps) - 1];
        for (std::int64_t s : kSteps)
            if (xSpan / static_cast<double>(s) <= most) {
                step = s;
                break;
            }
        const auto start = static_cast<std::int64_t>(x0);
        for (std::int64_t t = (start + step - 1) / step * step; t <= x1; t += step) {
            const float x = plotLeft + static_cast<float>((t - x0) / xSpan) * plotWidth;
            w.Line(x, plotBottom, x, plotTop, 0.4f, grid);
            const std::string all = LocalText(t);
            const std::string label = !long_            ? all.substr(11, 5)
                                      : step < 86400000 ? all.substr(0, 16)
                                                        : all.substr(0, 10);
            w.Text(x - w.Width(label, false, 7) / 2, plotBottom - 10, label, false, 7);
        }
    } else {
        const double step = std::max(1.0, NiceStep(xSpan, 8));
        for (double r = std::ceil(x0 / step) * step; r <= x1; r += step) {
            const float x = plotLeft + static_cast<float>((r - x0) / xSpan) * plotWidth;
            w.Line(x, plotBottom, x, plotTop, 0.4f, grid);
            const std::string label = std::to_string(static_cast<long long>(r) + 1);
            w.Text(x - w.Width(label, false, 7) / 2, plotBottom - 10, label, false, 7);
        }
        w.TextRight(plotRight, plotBottom - 19, "numer wiersza", false, 7);
    }

    HPDF_Page_GSave(page);
    HPDF_Page_Rectangle(page, plotLeft, plotBottom, plotWidth, height);
    HPDF_Page_Clip(page);
    HPDF_Page_EndPath(page);
    HPDF_Page_SetLineJoin(page, HPDF_ROUND_JOIN);
    HPDF_Page_SetLineCap(page, HPDF_ROUND_END);
    // The alarm limits, dashed in their sensor's colour.
    const HPDF_UINT16 dash[] = {5, 3};
    HPDF_Page_SetDash(page, dash, 2, 0);
    for (int n = 0; n < kSensors; ++n) {
        const SensorReportFigures& f = figures.sensors[static_cast<std::size_t>(n)];
        if (!f.shown)
            continue;
        for (const std::optional<int>& limit : {f.limits.low, f.limits.high})
            if (limit)
                w.Line(plotLeft, yOf(*limit / 10.0), plotRight, yOf(*limit / 10.0), 1.0f,
                       SensorRgb(n));
    }
    HPDF_Page_SetDash(page, nullptr, 0, 0);
    for (int n = 0; n < kSensors; ++n) {
        const auto s = static_cast<std::size_t>(n);
        if (!request.sensors[s])
            continue;
        const Rgb colour = SensorRgb(n);
        HPDF_Page_SetLineWidth(page, 1.2f);
        HPDF_Page_SetRGBStroke(page, colour.r, colour.g, colour.b);
        bool open = false;
        for (int c = 0; c < columns; ++c) {
            const Column& cell = cells[static_cast<std::size_t>(c)][s];
            if (cell.count == 0)
                continue;
            const float x = plotLeft + plotWidth * static_cast<float>(c) / (columns - 1);
            if (!open || cell.breakBefore) {
                HPDF_Page_MoveTo(page, x, yOf(cell.first));
                // A point alone still shows.
                HPDF_Page_LineTo(page, x + 0.01f, yOf(cell.first));
            } else {
                HPDF_Page_LineTo(page, x, yOf(cell.first));
            }
            if (cell.count > 1) {
                HPDF_Page_LineTo(page, x, yOf(cell.low));
                HPDF_Page_LineTo(page, x, yOf(cell.high));
                HPDF_Page_LineTo(page, x, yOf(cell.last));
            }
            open = true;
        }
        if (open)
            HPDF_Page_Stroke(page);
    }
    HPDF_Page_GRestore(page);
    HPDF_Page_SetLineWidth(page, 0.7f);
    HPDF_Page_SetRGBStroke(page, 0, 0, 0);
    HPDF_Page_Rectangle(page, plotLeft, plotBottom, plotWidth, height);
    HPDF_Page_Stroke(page);

    // The legend: each shown sensor's colour and name, and the limits' dash.
    float x = plotLeft, y = plotBottom - (timed ? 24 : 32);
    auto advance = [&](float width) {
        if (x + width > kRight) {
            x = plotLeft;
            y -= 12;
        }
    };
    for (int n = 0; n < kSensors; ++n) {
        if (!request.sensors[static_cast<std::size_t>(n)])
            continue;
        const std::string label = w.Fit(SensorLabel(request, n), false, 8, 150);
        const float width = 22 + w.Width(label, false, 8) + 14;
        advance(width);
        w.Box(x, y, 16, 5, SensorRgb(n));
        w.Text(x + 20, y, label, false, 8);
        x += width;
    }
    const std::string limits = "granice alarmów";
    advance(22 + w.Width(limits, false, 8));
    HPDF_Page_SetDash(page, dash, 2, 0);
    w.Line(x, y + 2.5f, x + 16, y + 2.5f, 1.0f, {0.3f, 0.3f, 0.3f});
    HPDF_Page_SetDash(page, nullptr, 0, 0);
    w.Text(x + 20, y, limits, false, 8);
    w.Y() = y - 8;
    return true;
}

void DrawTable(Writer& w, const ReportRequest& request, const ReportFigures& figures) {
    w.Heading("Czujniki");
    // Column edges.
    const float widths[] = {74, 40, 78, 78, 42, 42, 54, 75, 32};
    const char* heads[] = {"Czujnik", "Odczyty", "Minimum °C",     "Maksimum °C", "Średnia",
                           "MKT",     "Granice", "Poza granicami", "Alarmy"};
    float edges[10];
    edges[0] = kLeft;
    for (int i = 0; i < 9; ++i)
        edges[i + 1] = edges[i] + widths[i];
    auto header = [&] {
        w.Need(16);
        float& y = w.Y();
        y -= 12;
        for (int i = 0; i < 9; ++i)
            w.Text(edges[i] + 2, y, heads[i], true, 7.5f);
        y -= 4;
        w.Line(kLeft, y, kRight, y, 0.6f);
    };
    header();
    for (int n = 0; n < kSensors; ++n) {
        const SensorReportFigures& f = figures.sensors[static_cast<std::size_t>(n)];
        if (!f.shown)
            continue;
        if (w.Y() - 26 < kBottom) {
            w.NewPage();
            header();
        }
        float& y = w.Y();
        const float top = y - 10, below = y - 20;
        w.Box(edges[0] + 2, top, 8, 6, SensorRgb(n));
        w.Text(edges[0] + 13, top, "T" + std::to_string(n + 1), true, 8);
        const std::string name = request.names.Name(n);
        w.Text(edges[0] + 2, below, w.Fit(name, false, 6.5f, widths[0] - 4), false, 6.5f);
        w.Text(edges[1] + 2, top, std::to_string(f.readings), false, 8);
        if (f.readings > 0) {
            w.Text(edges[2] + 2, top, Decimal(f.min, 1), false, 8);
            w.Text(edges[2] + 2, below, ReportMomentText(f.minAt), false, 6.5f);
            w.Text(edges[3] + 2, top, Decimal(f.max, 1), false, 8);
            w.Text(edges[3] + 2, below, ReportMomentText(f.maxAt), false, 6.5f);
            w.Text(edges[4] + 2, top, Decimal(f.mean, 2), false, 8);
            w.Text(edges[5] + 2, top, Decimal(f.meanKinetic, 2), false, 8);
        } else {
            for (int i = 2; i <= 5; ++i)
                w.Text(edges[i] + 2, top, "–", false, 8);
        }
        if (f.limits.On()) {
            w.Text(edges[6] + 2, top, f.limits.low ? "min " + Tenths(*f.limits.low) : "min –",
                   false, 7.5f);
            w.Text(edges[6] + 2, below, f.limits.high ? "max " + Tenths(*f.limits.high) : "max –",
                   false, 7.5f);
            const bool timed = request.receipts != nullptr && figures.first.received;
            w.Text(edges[7] + 2, top, timed ? Duration(f.msBeyond) : "–", false, 8);
            w.Text(edges[7] + 2, below,
                   Decimal(f.shareBeyond * 100, 1) + " % (" + std::to_string(f.readingsBeyond) +
                       ")",
                   false, 6.5f);
        } else {
            w.Text(edges[6] + 2, top, "brak", false, 8);
            w.Text(edges[7] + 2, top, "–", false, 8);
        }
        w.Text(edges[8] + 2, top, request.alarmLogKnown ? std::to_string(f.alarms) : "–", false, 8);
        y -= 26;
        w.Line(kLeft, y + 2, kRight, y + 2, 0.3f, {0.6f, 0.6f, 0.6f});
    }
    float& y = w.Y();
    const char* notes[] = {
        "MKT: średnia temperatura kinetyczna, ΔH/R = 10000 K.",
        "Poza granicami: suma odstępów między kolejnymi odczytami z czasem odebrania, gdy pierwszy "
        "z nich był poza granicami",
        "(bez odstępów obejmujących przerwę w zapisie); w nawiasie liczba odczytów poza "
        "granicami i ich udział."};
    y -= 4;
    for (const char* note : notes) {
        w.Need(10);
        y -= 9;
        w.Text(kLeft, y, note, false, 6.5f);
    }
}

std::string Numbered(std::string text) {
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

void DrawAlarms(Writer& w, const ReportRequest& request, const ReportFigures& figures) {
    w.Heading("Alarmy w okresie");
    float& y = w.Y();
    if (!request.alarmLogKnown) {
        w.Need(12);
        y -= 12;
        w.Text(kLeft, y, "Nie podano dziennika alarmów: alarmy okresu nie są znane.");
    } else if (figures.alarms.empty()) {
        w.Need(12);
        y -= 12;
        w.Text(kLeft, y, "Brak alarmów w okresie.");
    }
    for (const ReportAlarm& a : figures.alarms) {
        std::string text = a.time.substr(0, 19) + "   ";
        text += a.sensor >= 0 ? SensorLabel(request, a.sensor) : std::string("termometr");
        text += "   " + a.kind + "   " + a.event;
        if (!a.value.empty())
            text += "   wartość " + Numbered(a.value) + " °C";
        if (!a.limit.empty())
            text += ", granica " + Numbered(a.limit) + " °C";
        if (!a.number.empty())
            text += "   nr " + a.number;
        w.Need(12);
        y -= 11;
        w.Text(kLeft, y, w.Fit(text, false, 8, kRight - kLeft), false, 8);
    }
}

void DrawGaps(Writer& w, const ReportFigures& figures) {
    w.Heading("Przerwy w zapisie");
    float& y = w.Y();
    if (figures.gaps.empty()) {
        w.Need(12);
        y -= 12;
        w.Text(kLeft, y, "Brak przerw w okresie.");
    }
    for (const ReportGap& g : figures.gaps) {
        std::string text = "od " + TimeText(g.from) + " do " + TimeText(g.to) + "   (" +
                           Duration(g.to.unixMs - g.from.unixMs) + ")";
        if (g.expected > 0)
            text += "   brak około " + std::to_string(g.expected) + " odczytów";
        w.Need(12);
        y -= 11;
        w.Text(kLeft, y, text, false, 8);
    }
}

void DrawSignatures(Writer& w, const ReportRequest& request) {
    w.Need(70);
    float& y = w.Y();
    y -= 8;
    for (const auto& [label, who] :
         {std::pair<std::string, std::string>{"Sporządził:", request.preparedBy},
          {"Sprawdził:", request.checkedBy}}) {
        y -= 28;
        w.Text(kLeft, y, label, true, 9);
        w.Text(kLeft + 62, y, w.Fit(who, false, 9, 170));
        w.Line(kLeft + 60, y - 3, kLeft + 235, y - 3, 0.5f);
        w.Text(kLeft + 250, y, "data", false, 8);
        w.Line(kLeft + 272, y - 3, kLeft + 350, y - 3, 0.5f);
        w.Text(kLeft + 365, y, "podpis", false, 8);
        w.Line(kLeft + 395, y - 3, kRight, y - 3, 0.5f);
    }
}

// libharu 2.3 gives its UTF-8 fonts a ToUnicode map written as a CID map
// (begincidrange), which readers reject; some then cannot copy the text. The
// text's codes are the characters' own (UCS-2, a CIDToGIDMap finds the
// glyphs), so each such map is replaced by the identity map in the form
// ToUnicode takes, and the cross-reference table moved to match.
std::string UnicodeIdentityMap() {
    std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<int> highs; // the high bytes, without the surrogates'
    for (int high = 0; high < 256; ++high)
        if (high < 0xD8 || high > 0xDF)
            highs.push_back(high);
    for (std::size_t at = 0; at < highs.size(); at += 100) {
        const std::size_t count = std::min<std::size_t>(100, highs.size() - at);
        map += std::to_string(count) + " beginbfrange\n";
        for (std::size_t i = at; i < at + count; ++i) {
            char line[40];
            std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", highs[i], highs[i],
                          highs[i]);
            map += line;
        }
        map += "endbfrange\n";
    }
    return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

bool MendToUnicodeMaps(std::string& pdf) {
    const std::size_t xref = pdf.rfind("\nxref\n");
    if (xref == std::string::npos)
        return false;
    // The table: "xref", "0 N", then N entries of 20 bytes.
    std::size_t at = xref + 6;
    const std::size_t lineEnd = pdf.find('\n', at);
    unsigned first = 0, count = 0;
    if (lineEnd == std::string::npos ||
        std::sscanf(pdf.c_str() + at, "%u %u", &first, &count) != 2 || first != 0)
        return false;
    const std::size_t entries = lineEnd + 1;
    if (entries + std::size_t{count} * 20 > pdf.size())
        return false;
    std::vector<long long> offsets(count);
    for (unsigned i = 0; i < count; ++i)
        offsets[i] = std::atoll(pdf.c_str() + entries + std::size_t{i} * 20);
    const std::string tail = pdf.substr(entries + std::size_t{count} * 20);
    const std::size_t trailer = tail.find("startxref");
    if (trailer == std::string::npos)
        return false;
    pdf.resize(xref + 1);

    const std::string map = UnicodeIdentityMap();
    std::size_t search = 0;
    for (;;) {
        const std::size_t ref = pdf.find("/ToUnicode ", search);
        if (ref == std::string::npos)
            break;
        search = ref + 11;
        const unsigned object = static_cast<unsigned>(std::atoi(pdf.c_str() + search));
        if (object == 0 || object >= count)
            continue;
        const auto start = static_cast<std::size_t>(offsets[object]);
        const std::string head = std::to_string(object) + " 0 obj";
        const std::size_t end = pdf.find("endobj", start);
        if (pdf.compare(start, head.size(), head) != 0 || end == std::string::npos)
            continue;
        const std::string mended = head + "\n<<\n/Length " + std::to_string(map.size()) +
                                   "\n>>\nstream\r\n" + map + "\r\nendstream\n";
        const long long delta =
            static_cast<long long>(mended.size()) - static_cast<long long>(end - start);
        pdf.replace(start, end - start, mended);
        for (long long& offset : offsets)
            if (offset > static_cast<long long>(start))
                offset += delta;
        if (search > start)
            search = static_cast<std::size_t>(static_cast<long long>(search) + delta);
    }
    const std::size_t newXref = pdf.size();
    pdf += "xref\n0 " + std::to_string(count) + "\n";
    for (unsigned i = 0; i < count; ++i) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010lld %s", offsets[i],
                      i == 0 ? "65535 f\r\n" : "00000 n\r\n");
        pdf += entry;
    }
    pdf += tail.substr(0, trailer) + "startxref\n" + std::to_string(newXref) + "\n%%EOF\n";
    return true;
}

} // namespace

bool WriteReport(const ReportRequest& request, const fs::path& path, const ReportProgress& progress,
                 std::string& problem) {
    if (!request.rows || request.rows->RowCount() == 0 || request.firstRow > request.lastRow ||
        request.lastRow >= request.rows->RowCount()) {
        problem = "Brak odczytów w wybranym okresie.";
        return false;
    }
    const std::string given = "Raport przerwany.";
    ReportFigures figures;
    if (!ComputeFiguresInto(request, figures, progress, 0.5)) {
        problem = given;
        return false;
    }

    const fs::path fonts =
        request.fontFolder.empty() ? DefaultReportFontFolder() : request.fontFolder;
    const fs::path regularFile = fonts / "DejaVuSans.ttf", boldFile = fonts / "DejaVuSans-Bold.ttf";
    for (const fs::path& font : {regularFile, boldFile}) {
        std::error_code error;
        if (!fs::is_regular_file(font, error)) {
            problem = "Nie ma czcionki " + font.u8string() + ".";
            return false;
        }
    }

    HpdfErrors errors;
    Doc doc(HPDF_New(OnHpdfError, &errors));
    if (!doc) {
        problem = "Za mało pamięci na raport.";
        return false;
    }
    HPDF_Doc pdf = doc.get();
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_UseUTFEncodings(pdf);
    HPDF_SetCurrentEncoder(pdf, "UTF-8");
    const char* regularName =
        HPDF_LoadTTFontFromFile(pdf, FontFileName(regularFile).c_str(), HPDF_TRUE);
    const char* boldName = HPDF_LoadTTFontFromFile(pdf, FontFileName(boldFile).c_str(), HPDF_TRUE);
    HPDF_Font regular = regularName ? HPDF_GetFont(pdf, regularName, "UTF-8") : nullptr;
    HPDF_Font bold = boldName ? HPDF_GetFont(pdf, boldName, "UTF-8") : nullptr;
    if (!regular || !bold || errors.error) {
        char code[32];
        std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(errors.error));
        problem =
            "Nie można wczytać czcionki z folderu " + fonts.u8string() + " (błąd " + code + ").";
        return false;
    }
    HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE,
                     request.title.empty() ? "Raport pomiarów temperatury" : request.title.c_str());
    HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, ("Dazod8O " + request.version).c_str());

    Writer w(pdf, regular, bold);
    w.NewPage();
    DrawHeader(w, request, figures);
    if (!DrawChart(w, request, figures, progress)) {
        problem = given;
        return false;
    }
    DrawTable(w, request, figures);
    DrawAlarms(w, request, figures);
    DrawGaps(w, figures);
    DrawSignatures(w, request);
    w.Footers();
    if (progress && !progress(0.95)) {
        problem = given;
        return false;
    }

    std::string bytes;
    if (errors.error == 0 && HPDF_SaveToStream(pdf) == HPDF_OK) {
        bytes.reserve(HPDF_GetStreamSize(pdf));
        HPDF_ResetStream(pdf);
        for (;;) {
            HPDF_BYTE buffer[65536];
            HPDF_UINT32 size = sizeof buffer;
            const HPDF_STATUS status = HPDF_ReadFromStream(pdf, buffer, &size);
            bytes.append(reinterpret_cast<const char*>(buffer), size);
            if (status == HPDF_STREAM_EOF)
                break;
            if (status != HPDF_OK) {
                errors.error = status;
                break;
            }
        }
    }
    if (errors.error) {
        char code[32];
        std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(errors.error));
        problem = std::string("Nie można utworzyć raportu (błąd biblioteki PDF ") + code + ").";
        return false;
    }
#if HPDF_MAJOR_VERSION == 2 && HPDF_MINOR_VERSION < 4
    if (!MendToUnicodeMaps(bytes)) {
        problem = "Nie można utworzyć raportu (nieoczekiwana postać pliku PDF).";
        return false;
    }
#endif
    if (!ReplaceFileContent(path, bytes)) {
        const std::string reason = FileErrorReason(LastReplaceError());
        problem = "Nie można zapisać pliku " + path.u8string() +
                  (reason.empty() ? std::string(".") : ": " + reason + ".");
        return false;
    }
    if (progress)
        progress(1.0);
    return true;
}

} // namespace dazod8o
