// The report drawn with libharu: A4 pages, DejaVu Sans embedded and every
// text given as UTF-8, so Polish letters stay text a reader can search and
// copy. The chart is vectors, at most a few points per pixel column however
// many rows the period holds.
#include "base/Sha256.h"
#include "report/PdfA.h"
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
#include <map>
#include <memory>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

#ifdef _WIN32
// The system's code page, or nothing when a letter has no place in it.
std::string InCodePage(const std::wstring& wide) {
    // Set by the call when a character has no counterpart in the code page. Without this check
    // such a character would silently become a default one and the path would name another file.
    BOOL lossy = FALSE;
    // With a length of -1 the terminating zero is converted too, so the size counts it: an empty
    // string gives 1 and a failure 0. Both end as an empty result, which FontFileName takes as
    // "try another name".
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                         nullptr, &lossy);
    if (size <= 1 || lossy)
        return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &narrow[0], size, nullptr,
                        nullptr);
    // Drops the terminating zero that the size counted, so the string's length is that of the path
    // alone.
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
        // The first call, without a buffer, returns the length with the terminating zero; the
        // second returns the length without it when it succeeds. That is why success is `got <
        // size`, and why a name that has grown in between is not used.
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
    // May still be empty when neither name fits the code page. The font load in WriteReportOf then
    // fails, and the user gets its message about the font folder.
    return narrow;
#else
    return font.string();
#endif
}

// Sizes are in points (1/72 inch) and y grows upwards from the page's lower edge, so drawing down
// the page means subtracting. The text width is 595.28 - 2 * 40 = 515.28 points, and the page
// number at y = 28 sits below kBottom, which the body's text keeps above.
constexpr float kPageWidth = 595.28f, kPageHeight = 841.89f;
constexpr float kMargin = 40, kBottom = 50;
constexpr float kLeft = kMargin, kRight = kPageWidth - kMargin;

struct Rgb {
    float r, g, b;
};
// Takes 0xRRGGBB and gives the 0 to 1 parts libharu wants: 0xFF8000 becomes 1, 0.502 and 0.
Rgb RgbOf(std::uint32_t colour) {
    return {static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
            static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
            static_cast<float>(colour & 0xFF) / 255.0f};
}
// Paper's colours: the workbook's, whose sensor 8 stands apart from sensor 5.
Rgb SensorRgb(int sensor) {
    return RgbOf(WorkbookColours()[static_cast<std::size_t>(sensor)]);
}

// Rounds, drops the sign of a negative zero and writes a decimal comma. For example -0.04 with one
// decimal prints as "-0.0", which holds nothing but "-", "0" and ".", so it becomes "0,0", while
// -0.06 stays "-0,1".
std::string Decimal(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-')
        s.erase(0, 1); // no "-0,0"
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// Limits are kept as whole tenths of a degree: 85 is written "8,5".
std::string Tenths(int tenths) {
    return Decimal(tenths / 10.0, 1);
}

// Rounded to the nearest second, with hours that run on past 24 instead of turning into days.
// 3661500 ms is 3662 s after rounding, written "1:01:02"; 25 hours are "25:00:00".
std::string Duration(std::int64_t ms) {
    const std::int64_t seconds = (ms + 500) / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

// Expects milliseconds already moved to local time, so it passes an offset of 0 to keep them from
// being moved again. Callers cut the result at fixed places: the date in characters 0 to 9, the
// time from 11.
std::string LocalText(std::int64_t localMs) {
    return ReceiptSpreadsheetText(ReceiptTime{localMs, 0}, false);
}

// The sign is chosen from the whole number and the digits from its absolute value, since -30 / 60
// is 0 and would lose the minus: -30 gives "-00:30", 330 gives "+05:30".
std::string OffsetText(int minutes) {
    char text[16];
    const int a = std::abs(minutes);
    std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', a / 60, a % 60);
    return text;
}

} // namespace

// MomentLines splits this text at character 10, so the date must stay first and ten characters
// long.
std::string ReportTimeText(const ReceiptTime& time) {
    return ReceiptSpreadsheetText(time, false) + " " + OffsetText(time.utcOffsetMinutes);
}

// Where a figure happened, as the report writes it; also for the window.
std::string ReportMomentText(const ReportMoment& moment) {
    // A time of receipt wins. Without one the device's own time is written, if there is one, and
    // then the row, counted from 0 inside and from 1 for the reader: row 4 is "wiersz 5".
    if (moment.received)
        return ReportTimeText(*moment.received);
    std::string text = moment.deviceTime;
    if (!text.empty())
        text += ", ";
    return text + "wiersz " + std::to_string(moment.row + 1);
}

namespace {

// Filled through the pointer given to HPDF_New. It must outlive the document, because libharu may
// call the handler until the document is freed.
struct HpdfErrors {
    HPDF_STATUS error = 0, detail = 0;
};
// Keeps the first error, as those after it are often its consequences. The drawing methods don't
// look at libharu's return values: WriteReportOf checks this record after loading the fonts and
// again before and after saving.
void OnHpdfError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
    auto* errors = static_cast<HpdfErrors*>(data);
    // The end of the saved document's stream is told as an error too.
    if (errors->error == 0 && error != HPDF_STREAM_EOF) {
        errors->error = error;
        errors->detail = detail;
    }
}

// Pages and fonts belong to the document and go with it, so the Writer holds plain handles and
// must not be used after the document is freed.
struct DocDeleter {
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};
using Doc = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocDeleter>;

// Every page's head: the title, device and period, and the report's ID.
constexpr float kBandHeight = 26;

// Draws downwards from a cursor, y_, adding pages as room runs out. Need decides on the page
// break; Text, Line and Box draw where they are told without moving the cursor. Text also records
// the characters used with each font. NewPage must come before anything else, since measuring
// needs a page too, and Decorate after the last drawing, since it writes the number of pages.
class Writer {
public:
    Writer(HPDF_Doc doc, HPDF_Font regular, HPDF_Font bold)
        : doc_(doc), regular_(regular), bold_(bold) {}

    // The cursor starts at 841.89 - 40 - 26 = 775.89, under the band that Decorate fills later.
    void NewPage() {
        page_ = HPDF_AddPage(doc_);
        HPDF_Page_SetSize(page_, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        pages_.push_back(page_);
        y_ = kPageHeight - kMargin - kBandHeight;
    }
    // Room for `height` below the cursor, on a new page when this one is full.
    bool Need(float height) {
        // With the cursor at 120, a height of 80 would end at 40, under the bottom of 50, so a new
        // page starts. Something taller than a whole page also gets just one new page; its caller
        // has to split it. The result tells table code to repeat its header.
        if (y_ - height < kBottom) {
            NewPage();
            return true;
        }
        return false;
    }
    HPDF_Page Page() const { return page_; }
    // A reference to the cursor itself, so callers can move it directly and it stays valid over a
    // page break, when NewPage sets it anew. Moving it this way makes no check for room: call Need
    // first.
    float& Y() { return y_; }

    // libharu measures with the page's current font, so the font is set first. That change stays
    // on the page; Text sets its own font again before drawing. Do not call this between MoveTo
    // and Stroke, where libharu refuses a change of font.
    float Width(const std::string& text, bool bold, float size) {
        HPDF_Page_SetFontAndSize(page_, bold ? bold_ : regular_, size);
        return HPDF_Page_TextWidth(page_, text.c_str());
    }
    // The text in lines that fit `width`, broken between words (inside a
    // word only when it alone is too long).
    std::vector<std::string> Wrap(const std::string& text, bool bold, float size, float width) {
        std::vector<std::string> lines;
        std::string line;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find(' ', at);
            if (end == std::string::npos)
                end = text.size();
            std::string word = text.substr(at, end - at);
            at = end + 1;
            // Each word is tried together with the line so far, so the width of the space counts
            // too. Two spaces in a row give an empty word, which keeps the second space.
            const std::string tried = line.empty() ? word : line + " " + word;
            if (Width(tried, bold, size) <= width) {
                line = tried;
                continue;
            }
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            // A word wider than the line: cut at characters.
            while (Width(word, bold, size) > width) {
                // Goes back from the word's end one character at a time, passing over UTF-8
                // continuation bytes (10xxxxxx), so that "ł" (C5 82) is not cut between its two
                // bytes. It stops at the longest start of the word that fits.
                std::size_t cut = word.size();
                do {
                    do
                        --cut;
                    while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80);
                } while (cut > 1 && Width(word.substr(0, cut), bold, size) > width);
                if (cut == 0)
                    cut = 1;
                lines.push_back(word.substr(0, cut));
                word.erase(0, cut);
            }
            // What is left of a cut word starts the next line, and the words after it can still
            // join it.
            line = word;
        }
        // An empty text gives one empty line, not none. DrawHeader relies on it to show a label
        // without a value, and DrawDays to subtract one from the number of lines.
        if (!line.empty() || lines.empty())
            lines.push_back(line);
        return lines;
    }
    void Text(float x, float y, const std::string& text, bool bold = false, float size = 9,
              Rgb colour = {0, 0, 0}) {
        // An empty string would add operators to the page and draw nothing. Callers may therefore
        // pass missing values without checking them.
        if (text.empty())
            return;
        // Noted here because each text of the report goes through this method. Text sent straight
        // to HPDF_Page_TextOut would be missing from the characters that MendForPdfA is given.
        Note(text, bold);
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
    // Lines of text from the cursor down, wrapped to the page's width.
    void Paragraph(const std::string& text, float size = 8, bool bold = false, float indent = 0) {
        // Wrapped before any room is asked for, since the number of lines decides the height. A
        // line takes its size and 3 points more: 11 at size 8.
        const std::vector<std::string> lines = Wrap(text, bold, size, kRight - kLeft - indent);
        // Its lines together on one page.
        Need((size + 3) * static_cast<float>(std::min<std::size_t>(lines.size(), 20)));
        for (const std::string& line : lines) {
            // Needed for paragraphs of over 20 lines, for which the room above was asked for 20
            // only; the rest go on to another page line by line.
            Need(size + 3);
            y_ -= size + 3;
            Text(kLeft + indent, y_, line, bold, size);
        }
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
    // A heading with a little room above it, kept with the lines after it.
    void Heading(const std::string& text) {
        // The heading uses 16 + 4 = 20 of these 44 points. The other 24 leave room for the first
        // lines under it, so that it does not stand alone at the foot of a page.
        Need(44);
        y_ -= 16;
        Text(kLeft, y_, text, true, 11);
        y_ -= 4;
    }
    // Each page's head and foot, once the pages are known.
    void Decorate(const std::string& title, const std::string& second, const std::string& id) {
        const std::string total = std::to_string(pages_.size());
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            page_ = pages_[i];
            const float top = kPageHeight - kMargin + 6;
            const std::string right = "ID raportu: " + id;
            const float rightWidth = Width(right, false, 7.5f);
            // The title gives way, not the ID: it is cut to what the ID leaves, less a gap of 12
            // points.
            Text(kLeft, top, Fit(title, true, 7.5f, kRight - kLeft - rightWidth - 12), true, 7.5f);
            Text(kRight - rightWidth, top, right, false, 7.5f);
            Text(kLeft, top - 10, Fit(second, false, 7.5f, kRight - kLeft), false, 7.5f);
            // At 841.89 - 40 + 6 - 14 = 793.89, which is 18 points above where NewPage starts the
            // body.
            Line(kLeft, top - 14, kRight, top - 14, 0.4f, {0.5f, 0.5f, 0.5f});
            const std::string text = "Strona " + std::to_string(i + 1) + " z " + total;
            Text((kPageWidth - Width(text, false, 8)) / 2, 28, text, false, 8);
        }
    }
    // The text cut (at a character's start) to fit `width`, "…" marking a cut.
    std::string Fit(const std::string& text, bool bold, float size, float width) {
        if (Width(text, bold, size) <= width)
            return text;
        std::string cut = text;
        while (!cut.empty()) {
            // Removes bytes until the text ends just after a lead byte or a plain character, and
            // the next step removes that one as well. The mark is thus added at a character's
            // boundary, not after half a letter.
            do
                cut.pop_back();
            while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80);
            if (!cut.empty())
                cut.pop_back();
            if (Width(cut + "…", bold, size) <= width)
                return cut + "…";
        }
        // Not even the mark fits, so nothing is drawn, as Text skips an empty string.
        return "";
    }
    // The characters drawn with each font, for the file's font descriptions.
    const std::set<char32_t>& Used(bool bold) const { return bold ? usedBold_ : usedRegular_; }

private:
    // Decodes UTF-8 without checking it; malformed text may note odd codes but does not read past
    // the end. For "ł" the bytes C5 82 give 0x05, then (0x05 << 6) | 0x02 = 0x142.
    void Note(const std::string& text, bool bold) {
        std::set<char32_t>& used = bold ? usedBold_ : usedRegular_;
        for (std::size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            char32_t code = c;
            std::size_t length = 1;
            if (c >= 0xF0)
                code = c & 0x07, length = 4;
            else if (c >= 0xE0)
                code = c & 0x0F, length = 3;
            else if (c >= 0xC0)
                code = c & 0x1F, length = 2;
            for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            used.insert(code);
            i += length;
        }
    }

    HPDF_Doc doc_;
    HPDF_Font regular_, bold_;
    std::vector<HPDF_Page> pages_;
    HPDF_Page page_ = nullptr;
    float y_ = 0;
    std::set<char32_t> usedRegular_, usedBold_;
};

// A sensor without a name of its own is written as "T3", not "T3 czujnik 3": the fallback is
// passed in and then recognised in the result.
std::string SensorLabel(const ReportRequest& request, int n) {
    const std::string fallback = "czujnik " + std::to_string(n + 1);
    const std::string name = request.names.Or(n, fallback);
    return "T" + std::to_string(n + 1) + (name == fallback ? "" : " " + name);
}

// Gives "name, nr 12", "nr 12", the name alone, or nothing. DrawHeader and Decorate leave out
// their label when it is empty.
std::string DeviceText(const ReportRequest& request) {
    std::string device = request.deviceName;
    if (!request.deviceNumber.empty())
        device += (device.empty() ? "nr " : ", nr ") + request.deviceNumber;
    return device;
}

std::string PeriodText(const ReportFigures& figures) {
    return figures.rows == 0
               ? "brak odczytów"
               : "od " + ReportMomentText(figures.first) + " do " + ReportMomentText(figures.last);
}

std::string Title(const ReportRequest& request) {
    return request.title.empty() ? "Raport pomiarów temperatury" : request.title;
}

// "1 odczyt", "3 odczyty", "5 odczytów", as Polish counts them.
std::string Count(std::size_t n, const char* one, const char* few, const char* many) {
    // The two last digits decide for 12 to 14, which take the third form although they end in 2 to
    // 4: 3 and 22 take `few`, 12 and 25 take `many`. 21 takes `many` too, as `one` is for 1 alone.
    const std::size_t tens = n % 100, last = n % 10;
    const char* word = n == 1                                                 ? one
                       : (last >= 2 && last <= 4 && (tens < 12 || tens > 14)) ? few
                                                                              : many;
    return std::to_string(n) + " " + word;
}

std::string Percent(double share) {
    return Decimal(share * 100, 1) + " %";
}

// The offset in force at a moment of the period.
int OffsetAt(const ReportFigures& figures, std::int64_t unixMs) {
    // Starts from the first reading's offset and lets each change up to the moment replace it, so
    // the changes have to be in order of time. Moments before the first reading get the first
    // offset as well; without times of receipt the result is 0.
    int offset = figures.first.received ? figures.first.received->utcOffsetMinutes : 0;
    for (const ReportOffsetChange& change : figures.offsetChanges)
        if (change.at.unixMs <= unixMs)
            offset = change.at.utcOffsetMinutes;
    return offset;
}

void DrawHeader(Writer& w, const ReportRequest& request, const ReportFigures& figures,
                const std::string& id) {
    // A reference, so each subtraction below moves the writer's cursor. Nothing here asks for
    // room: the header is drawn first, on a new page.
    float& y = w.Y();
    const std::vector<std::string> title = w.Wrap(Title(request), true, 15, kRight - kLeft);
    for (const std::string& line : title) {
        y -= 17;
        w.Text(kLeft, y, line, true, 15);
    }
    y -= 6;
    // Draws a value wrapped in a column 110 points from the left, with its label beside the first
    // line only. An empty label, as for the period's note, leaves the text under the value before
    // it.
    auto line = [&](const std::string& label, const std::string& value) {
        const std::vector<std::string> lines = w.Wrap(value, false, 9, kRight - kLeft - 110);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            y -= 12;
            if (i == 0)
                w.Text(kLeft, y, label, true, 9);
            w.Text(kLeft + 110, y, lines[i]);
        }
    };
    if (!DeviceText(request).empty())
        line("Urządzenie:", DeviceText(request));
    line("Okres:", PeriodText(figures));
    // One end is enough to write the chosen period; the open end is shown as "–". Each end gets
    // the offset in force at its own moment, so the two can differ when the clocks changed in
    // between.
    if (request.askedFromMs || request.askedToMs) {
        auto at = [&](const std::optional<std::int64_t>& ms) {
            return ms ? ReportTimeText({*ms, OffsetAt(figures, *ms)}) : std::string("–");
        };
        line("Wybrany okres:", "od " + at(request.askedFromMs) + " do " + at(request.askedToMs));
    }
    if (!request.periodNote.empty())
        line("", request.periodNote);
    if (figures.first.received) {
        std::string zone = "czasy lokalne komputera z przesunięciem względem UTC, UTC" +
                           OffsetText(figures.first.received->utcOffsetMinutes);
        for (const ReportOffsetChange& change : figures.offsetChanges)
            zone += "; od " + ReportTimeText(change.at) + " UTC" +
                    OffsetText(change.at.utcOffsetMinutes);
        line("Strefa czasu:", zone);
    }
    line("Liczba odczytów:", std::to_string(figures.rows));
    if (figures.first.received && figures.last.received) {
        const std::int64_t span = figures.last.received->unixMs - figures.first.received->unixMs;
        line("Czas trwania:", Duration(span) + " (czas rzeczywisty)");
        if (request.askedFromMs && request.askedToMs && *request.askedToMs > *request.askedFromMs) {
            const std::int64_t asked = *request.askedToMs - *request.askedFromMs;
            // Time between the first and last reading, less the gaps, set against the time asked
            // for. With 24 hours asked, 23 between the readings and 2 of gaps, 21 are covered,
            // which is 87,5 %. The two limits keep the share between 0 and 100 %.
            const std::int64_t covered = std::max<std::int64_t>(0, span - figures.gapMs);
            line("Pokrycie okresu:",
                 Percent(std::min(1.0, static_cast<double>(covered) / static_cast<double>(asked))) +
                     " wybranego okresu (" + Duration(covered) + " z " + Duration(asked) +
                     ", bez przerw)");
        }
    }
    line("Sporządzono:", ReportTimeText(request.madeAt) + ", Dazod8O " + request.version);
    if (!request.preparedBy.empty())
        line("Sporządził:", request.preparedBy);
    line("ID raportu:", id);
}

void DrawSources(Writer& w, const ReportRequest& request, const ReportFigures& figures) {
    // Backward rows alone are enough for this section, so that readings left out are told even
    // when no file is listed.
    if (request.sources.empty() && request.sourceNotes.empty() && figures.backwards == 0)
        return;
    w.Heading("Pliki źródłowe");
    for (const ReportSource& s : request.sources) {
        w.Paragraph(s.name, 8, true);
        w.Paragraph(Count(static_cast<std::size_t>(s.bytes), "bajt", "bajty", "bajtów") + ", " +
                        Count(s.rows, "wiersz", "wiersze", "wierszy") + ", SHA-256 " + s.sha256 +
                        (s.chainLast.empty() ? std::string(", bez łańcucha skrótów")
                                             : ", ostatni skrót łańcucha " + s.chainLast),
                    7, false, 10);
    }
    for (const std::string& note : request.sourceNotes)
        w.Paragraph(note, 7.5f);
    if (figures.backwards > 0)
        w.Paragraph("Pominięto " + std::to_string(figures.backwards) +
                        " odczytów z czasem odebrania wcześniejszym niż odczyt przed nimi.",
                    7.5f);
}

// A step of 1, 2 or 5 times a power of ten giving at most `most` steps.
double NiceStep(double span, int most) {
    // The step sought lies between this and ten times it, rounded to 1, 2 or 5 of a power. A span
    // of 23 with at most 7 steps gives 3.29, so the step is 5. The span must be above zero for the
    // logarithm; both callers ensure at least 1.
    const double raw = span / most;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    // Reached only if rounding in the power makes even its tenfold fall short.
    return 10 * power;
}

// The place is in UTC, as the chart's axis is, while the label is local time.
struct Tick {
    std::int64_t unixMs;
    std::string label;
};

// Days from the Unix epoch in the Gregorian calendar. Years are counted from March, so the leap
// day comes last and the month lengths follow one formula. The first of January 1970 becomes month
// 10 of 1969: 4 * 146097 + 369 * 365 + 92 - 3 + 306 - 719468 = 0.
std::int64_t DaysFromCivil(long long year, int month, int day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

// The time axis's ticks: the finest step of local time whose labels do not
// run into each other.
std::vector<Tick> TimeTicks(Writer& w, const ReportFigures& figures, std::int64_t from,
                            std::int64_t to, float plotWidth) {
    struct Step {
        std::int64_t ms; // 0: months
        int months;
    };
    static const Step kSteps[] = {
        {60000, 0},     {120000, 0},    {300000, 0},   {600000, 0},   {900000, 0},   {1800000, 0},
        {3600000, 0},   {7200000, 0},   {10800000, 0}, {21600000, 0}, {43200000, 0}, {86400000, 0},
        {172800000, 0}, {604800000, 0}, {0, 1},        {0, 2},        {0, 3},        {0, 6},
        {0, 12},        {0, 24},        {0, 60},       {0, 120}};
    const double span = static_cast<double>(std::max<std::int64_t>(to - from, 1));
    // Labels leave out the date when both ends fall on one local day. Each end uses its own
    // offset, as the clocks may change within the period.
    const bool oneDay = LocalText(from + OffsetAt(figures, from) * 60000LL).substr(0, 10) ==
                        LocalText(to + OffsetAt(figures, to) * 60000LL).substr(0, 10);
    // Tried from the finest step. Each makes its whole set of ticks, and the first set that passes
    // the test of gaps and of number is used.
    for (const Step& step : kSteps) {
        std::vector<Tick> ticks;
        auto label = [&](std::int64_t local) {
            const std::string all = LocalText(local);
            if (step.months >= 12)
                return all.substr(0, 4);
            if (step.months > 0)
                return all.substr(5, 2) + "." + all.substr(0, 4);
            if (step.ms >= 86400000)
                return all.substr(8, 2) + "." + all.substr(5, 2);
            return oneDay ? all.substr(11, 5)
                          : all.substr(8, 2) + "." + all.substr(5, 2) + " " + all.substr(11, 5);
        };
        const std::int64_t localFrom = from + OffsetAt(figures, from) * 60000LL;
        const std::int64_t localTo = to + OffsetAt(figures, to) * 60000LL;
        if (step.months == 0) {
            // Saves building sets that could not pass: a year in one-minute steps would be 525600
            // ticks, and more than 16 are refused below in any case.
            if (span / static_cast<double>(step.ms) > 200)
                continue;
            // Weeks start on Monday (1970-01-01 was a Thursday).
            const std::int64_t shift = step.ms == 604800000 ? 3 * 86400000LL : 0;
            // Rounds the start up to a whole step of local time: with hourly steps 10:20 gives
            // 11:00 and 10:00 stays. For weeks the multiples are moved back three days, from
            // Thursdays to Mondays.
            for (std::int64_t t = (localFrom + shift + step.ms - 1) / step.ms * step.ms - shift;
                 t <= localTo; t += step.ms) {
                // The offset has to be looked up by a UTC moment, which is not known yet, so the
                // start's offset gives a first estimate. The offset found there then places the
                // tick.
                const std::int64_t unix =
                    t - OffsetAt(figures, t - OffsetAt(figures, from) * 60000LL) * 60000LL;
                // The loop ran over local time. After a change of the clocks a local time inside
                // that range can fall outside the period in UTC.
                if (unix >= from && unix <= to)
                    ticks.push_back({unix, label(t)});
            }
        } else {
            const std::string first = LocalText(localFrom);
            int year = std::atoi(first.substr(0, 4).c_str()),
                month = std::atoi(first.substr(5, 2).c_str());
            // Months differ in length, so they are counted by the calendar and not by adding
            // milliseconds. The guard ends the search after 2000 months; normally the break below
            // does.
            for (int guard = 0; guard < 2000; ++guard) {
                // The first of a month the step counts from January.
                ++month;
                if (month > 12) {
                    month = 1;
                    ++year;
                }
                // Counts months from year 0, so that ticks fall in the same months whatever the
                // start: a step of 3 gives January, April, July and October, one of 24 January of
                // even years, one of 60 January of years divisible by 5.
                if (((year * 12 + month - 1) % step.months) != 0)
                    continue;
                const std::int64_t t = DaysFromCivil(year, month, 1) * 86400000LL;
                if (t > localTo)
                    break;
                ticks.push_back({t - OffsetAt(figures, t) * 60000LL, label(t)});
            }
        }
        bool fits = true;
        for (std::size_t i = 1; i < ticks.size() && fits; ++i) {
            // The distance on paper between neighbours. Labels are centred on their ticks, so half
            // of each lies in the gap, together no more than the wider one; the 8 points keep them
            // visibly apart.
            const float gap = static_cast<float>(ticks[i].unixMs - ticks[i - 1].unixMs) /
                              static_cast<float>(span) * plotWidth;
            fits = gap >= std::max(w.Width(ticks[i].label, false, 7),
                                   w.Width(ticks[i - 1].label, false, 7)) +
                              8;
        }
        if (fits && ticks.size() <= 16 && !ticks.empty())
            return ticks;
    }
    // Shorter than any step: its two ends, to the second.
    auto clock = [&](std::int64_t unix) {
        return LocalText(unix + OffsetAt(figures, unix) * 60000LL).substr(11, 8);
    };
    return {{from, clock(from)}, {to, clock(to)}};
}

// The chart of the period, from the values' cells.
void DrawChart(Writer& w, const ReportRequest& request, const ReportFigures& figures) {
    const float height = 200;
    const float plotLeft = kLeft + 34, plotRight = kRight - 4;
    // 20 above the plot, 200 for it and 40 below: the tick labels, the axis's name and the first
    // row of the legend, which ends 32 + 8 points under the plot. Asked for before any position is
    // taken from the cursor, since a page break would change them.
    w.Need(height + 60);
    const float plotTop = w.Y() - 20, plotBottom = plotTop - height;
    const float plotWidth = plotRight - plotLeft;
    const ReportChart& chart = figures.chart;
    // Without times, or with no time between the first and last, the axis counts rows. In either
    // case x1 is at least one above x0, so xOf does not divide by zero.
    const bool timed = chart.timed && chart.last > chart.origin;
    const double x0 = static_cast<double>(chart.origin);
    const double x1 = static_cast<double>(std::max(chart.last, chart.origin + 1));
    const double xSpan = x1 - x0;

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
        // Limits are tenths of a degree and readings whole degrees, hence the division. A limit
        // far from the readings stretches the axis so that its line stays inside the plot.
        for (const std::optional<int>& limit : {f.limits.low, f.limits.high})
            if (limit) {
                low = std::min(low, *limit / 10.0);
                high = std::max(high, *limit / 10.0);
            }
    }
    // Neither a reading nor a limit was found, so both ends still hold their starting values. The
    // axis then shows 0 to 1.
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
    // The middle of the last cell can lie past the last reading; the clamp keeps it at the plot's
    // edge.
    auto xOf = [&](double x) {
        return plotLeft + static_cast<float>(std::clamp((x - x0) / xSpan, 0.0, 1.0)) * plotWidth;
    };

    // Taken after Need, because a page break would make an earlier handle the wrong page.
    HPDF_Page page = w.Page();
    const Rgb grid{0.85f, 0.85f, 0.85f};
    const double yStep = NiceStep(high - low, 7);
    for (double v = std::ceil(low / yStep) * yStep; v <= high; v += yStep) {
        const float y = yOf(v);
        w.Line(plotLeft, y, plotRight, y, 0.4f, grid);
        // The range is at least 1.1, so a step below 1 is 0.2 or 0.5 and one decimal shows it
        // exactly.
        w.TextRight(plotLeft - 3, y - 2.5f, Decimal(v, yStep < 1 ? 1 : 0), false, 7);
    }
    w.Text(plotLeft - 14, plotTop + 4, "°C", false, 7);
    if (timed) {
        for (const Tick& tick : TimeTicks(w, figures, chart.origin, chart.last, plotWidth)) {
            const float x = xOf(static_cast<double>(tick.unixMs));
            w.Line(x, plotBottom, x, plotTop, 0.4f, grid);
            w.Text(x - w.Width(tick.label, false, 7) / 2, plotBottom - 10, tick.label, false, 7);
        }
        // Where the clock's offset changes.
        const HPDF_UINT16 dots[] = {1, 2};
        for (const ReportOffsetChange& change : figures.offsetChanges) {
            const float x = xOf(static_cast<double>(change.at.unixMs));
            // The dash is part of the page's state and stays until changed. It is taken off right
            // after the line, or the grid and frames drawn later would be dotted too.
            HPDF_Page_SetDash(page, dots, 2, 0);
            w.Line(x, plotBottom, x, plotTop, 0.8f, {0.2f, 0.2f, 0.2f});
            HPDF_Page_SetDash(page, nullptr, 0, 0);
            w.Text(x + 2, plotTop - 8, "UTC" + OffsetText(change.at.utcOffsetMinutes), false, 6.5f);
        }
        w.TextRight(plotRight, plotBottom - 19, "czas lokalny", false, 7);
    } else {
        // Rows are whole, so the step is at least 1: over 4 rows NiceStep alone would give 0.5 and
        // repeat labels.
        const double step = std::max(1.0, NiceStep(xSpan, 8));
        for (double r = std::ceil(x0 / step) * step; r <= x1; r += step) {
            const float x = xOf(r);
            w.Line(x, plotBottom, x, plotTop, 0.4f, grid);
            // The chart counts rows from 0 and the report from 1, as in ReportMomentText.
            const std::string label = std::to_string(static_cast<long long>(r) + 1);
            w.Text(x - w.Width(label, false, 7) / 2, plotBottom - 10, label, false, 7);
        }
        w.TextRight(plotRight, plotBottom - 19, "numer wiersza", false, 7);
    }

    // Saves the state before the clip, the round joins and the dash are set, and the restore below
    // takes them all back. Without that the legend, which lies outside the plot, would be clipped
    // away. libharu needs the path ended after Clip before other drawing.
    HPDF_Page_GSave(page);
    HPDF_Page_Rectangle(page, plotLeft, plotBottom, plotWidth, height);
    HPDF_Page_Clip(page);
    HPDF_Page_EndPath(page);
    HPDF_Page_SetLineJoin(page, HPDF_ROUND_JOIN);
    HPDF_Page_SetLineCap(page, HPDF_ROUND_END);
    const HPDF_UINT16 dash[] = {5, 3};
    HPDF_Page_SetDash(page, dash, 2, 0);
    // The limits go first so that the curves lie over them.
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
        // Width and colour are set before the path begins: between MoveTo and Stroke libharu takes
        // only path operators, and anything else is an error that would fail the whole report.
        HPDF_Page_SetLineWidth(page, 1.2f);
        HPDF_Page_SetRGBStroke(page, colour.r, colour.g, colour.b);
        bool open = false;
        // One path per sensor, stroked once. An empty cell adds nothing, and the line runs on to
        // the next filled cell unless that one has breakBefore, which starts a separate piece.
        for (std::size_t c = 0; c < chart.cells.size(); ++c) {
            const ReportChartCell& cell = chart.cells[c][s];
            if (cell.count == 0)
                continue;
            const float x =
                xOf(x0 + (static_cast<double>(c) + 0.5) * static_cast<double>(chart.width));
            if (!open || cell.breakBefore) {
                HPDF_Page_MoveTo(page, x, yOf(cell.first));
                HPDF_Page_LineTo(page, x + 0.01f, yOf(cell.first)); // a point alone still shows
            } else {
                HPDF_Page_LineTo(page, x, yOf(cell.first));
            }
            // Draws the cell's whole range as an upright line, so a short peak survives however
            // many rows share the cell. With first 4, low 3, high 9 and last 5 the line goes 4, 3,
            // 9, 5 at one x, then on to the next cell.
            if (cell.count > 1) {
                HPDF_Page_LineTo(page, x, yOf(cell.low));
                HPDF_Page_LineTo(page, x, yOf(cell.high));
                HPDF_Page_LineTo(page, x, yOf(cell.last));
            }
            open = true;
        }
        // A sensor without readings began no path, and stroking without one is an error in
        // libharu, which would end in a failed report.
        if (open)
            HPDF_Page_Stroke(page);
    }
    HPDF_Page_GRestore(page);
    // The frame comes after the restore, unclipped and over the curves' ends.
    HPDF_Page_SetLineWidth(page, 0.7f);
    HPDF_Page_SetRGBStroke(page, 0, 0, 0);
    HPDF_Page_Rectangle(page, plotLeft, plotBottom, plotWidth, height);
    HPDF_Page_Stroke(page);

    // The legend: each shown sensor's colour and name, and the limits' dash.
    float x = plotLeft, y = plotBottom - 32;
    // Starts a new row 12 points lower when an entry would pass the right margin.
    auto advance = [&](float width) {
        if (x + width > kRight) {
            x = plotLeft;
            y -= 12;
        }
    };
    for (int n = 0; n < kSensors; ++n) {
        if (!request.sensors[static_cast<std::size_t>(n)] ||
            figures.sensors[static_cast<std::size_t>(n)].readings == 0)
            continue; // no curve: nothing to name
        // Cut so that the entry fits a row by itself: the label takes at most the row less 40, and
        // the box and gaps add 36.
        const std::string label = w.Fit(SensorLabel(request, n), false, 8, kRight - plotLeft - 40);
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
    // Leaves the cursor under the last row of the legend, however many there were.
    w.Y() = y - 8;
}

// A time in two lines: the date, then the time and its offset.
std::pair<std::string, std::string> MomentLines(const ReportMoment& moment) {
    const std::string text = ReportMomentText(moment);
    // With a time of receipt the date fills the first ten characters and a space follows.
    // Otherwise the split is at the comma between device time and row, and a row alone stays in
    // one line.
    if (moment.received)
        return {text.substr(0, 10), text.substr(11)};
    const std::size_t comma = text.find(", ");
    if (comma == std::string::npos)
        return {text, ""};
    return {text.substr(0, comma), text.substr(comma + 2)};
}

void DrawTable(Writer& w, const ReportRequest& request, const ReportFigures& figures) {
    w.Heading("Czujniki");
    const char* heads[] = {"Czujnik", "Odczyty", "Minimum °C",     "Maksimum °C", "Średnia",
                           "MKT",     "Granice", "Poza granicami", "Alarmy"};
    constexpr int kCount = 9;
    const float big = 8, small = 6.5f;
    // Each column as wide as its widest text; the names take what is left.
    float widths[kCount];
    // Starts from the headings, so a column is never narrower than its own; the 6 points are the
    // space between columns.
    for (int i = 0; i < kCount; ++i)
        widths[i] = w.Width(heads[i], true, 7.5f) + 6;
    const bool timed = figures.first.received.has_value();
    for (int n = 0; n < kSensors; ++n) {
        const SensorReportFigures& f = figures.sensors[static_cast<std::size_t>(n)];
        if (!f.shown)
            continue;
        widths[1] = std::max(widths[1], w.Width(std::to_string(f.readings), false, big) + 6);
        for (const ReportMoment* m : {&f.minAt, &f.maxAt}) {
            const auto [a, b] = MomentLines(*m);
            // Both the minimum's and the maximum's moments are measured into this column, and its
            // width is passed on to the maximum's column below.
            widths[2] =
                std::max({widths[2], w.Width(a, false, small) + 6, w.Width(b, false, small) + 6});
        }
        widths[4] = std::max(widths[4], w.Width(Decimal(f.mean, 2), false, big) + 6);
        widths[5] = std::max(widths[5], w.Width(Decimal(f.meanKinetic, 2), false, big) + 6);
        // Measured with a long sample instead of the sensors' own limits.
        widths[6] = std::max(widths[6], w.Width("max -100,0", false, 7.5f) + 6);
        widths[7] = std::max(widths[7], w.Width(Decimal(f.shareBeyond * 100, 1) + " % (" +
                                                    std::to_string(f.readingsBeyond) + ")",
                                                false, small) +
                                            6);
        widths[7] = std::max(widths[7], w.Width(Duration(f.msBeyond), false, big) + 6);
    }
    widths[3] = std::max(widths[3], widths[2]);
    float rest = kRight - kLeft;
    for (int i = 1; i < kCount; ++i)
        rest -= widths[i];
    // The names take what the other columns leave of 515.28 points, but at least 50, so that they
    // can still be wrapped.
    widths[0] = std::max(rest, 50.0f);
    float edges[kCount + 1];
    edges[0] = kLeft;
    for (int i = 0; i < kCount; ++i)
        edges[i + 1] = edges[i] + widths[i];
    // Used again after each page break. Its 16 points are the 12 and 4 it moves the cursor by.
    auto header = [&] {
        w.Need(16);
        float& y = w.Y();
        y -= 12;
        for (int i = 0; i < kCount; ++i)
            w.Text(edges[i] + 2, y, heads[i], true, 7.5f);
        y -= 4;
        w.Line(kLeft, y, kRight, y, 0.6f);
    };
    header();
    for (int n = 0; n < kSensors; ++n) {
        const SensorReportFigures& f = figures.sensors[static_cast<std::size_t>(n)];
        if (!f.shown)
            continue;
        const std::string name = request.names.Name(n);
        const std::vector<std::string> nameLines =
            name.empty() ? std::vector<std::string>{} : w.Wrap(name, false, small, widths[0] - 4);
        const float rowHeight =
            std::max(f.readings > 0 ? 3.0f : 1.0f, 1.0f + static_cast<float>(nameLines.size())) *
                8.5f +
            6;
        // The test is made here and not by Need, so that the header is repeated before the row's
        // positions are taken.
        if (w.Y() - rowHeight < kBottom) {
            w.NewPage();
            header();
        }
        float& y = w.Y();
        const float top = y - 10, second = top - 8.5f, third = second - 8.5f;
        w.Box(edges[0] + 2, top, 8, 6, SensorRgb(n));
        w.Text(edges[0] + 13, top, "T" + std::to_string(n + 1), true, big);
        for (std::size_t i = 0; i < nameLines.size(); ++i)
            w.Text(edges[0] + 2, second - 8.5f * static_cast<float>(i), nameLines[i], false, small);
        w.Text(edges[1] + 2, top, std::to_string(f.readings), false, big);
        if (f.readings > 0) {
            const auto [minDate, minTime] = MomentLines(f.minAt);
            const auto [maxDate, maxTime] = MomentLines(f.maxAt);
            w.Text(edges[2] + 2, top, Decimal(f.min, 1), false, big);
            w.Text(edges[2] + 2, second, minDate, false, small);
            w.Text(edges[2] + 2, third, minTime, false, small);
            w.Text(edges[3] + 2, top, Decimal(f.max, 1), false, big);
            w.Text(edges[3] + 2, second, maxDate, false, small);
            w.Text(edges[3] + 2, third, maxTime, false, small);
            w.Text(edges[4] + 2, top, Decimal(f.mean, 2), false, big);
            w.Text(edges[5] + 2, top, Decimal(f.meanKinetic, 2), false, big);
        } else {
            for (int i = 2; i <= 5; ++i)
                w.Text(edges[i] + 2, top, "–", false, big);
        }
        if (f.limits.On()) {
            w.Text(edges[6] + 2, top, f.limits.low ? "min " + Tenths(*f.limits.low) : "min –",
                   false, 7.5f);
            w.Text(edges[6] + 2, second, f.limits.high ? "max " + Tenths(*f.limits.high) : "max –",
                   false, 7.5f);
            // Time beyond the limits needs times of receipt. The count and share of readings on
            // the next line do not, so they are written either way.
            w.Text(edges[7] + 2, top, timed ? Duration(f.msBeyond) : "–", false, big);
            w.Text(edges[7] + 2, second,
                   Decimal(f.shareBeyond * 100, 1) + " % (" + std::to_string(f.readingsBeyond) +
                       ")",
                   false, small);
        } else {
            w.Text(edges[6] + 2, top, "brak", false, big);
            w.Text(edges[7] + 2, top, "–", false, big);
        }
        // A dash means the alarm log was not given, which is not the same as 0 alarms.
        w.Text(edges[8] + 2, top, request.alarmLogKnown ? std::to_string(f.alarms) : "–", false,
               big);
        y -= rowHeight;
        w.Line(kLeft, y + 2, kRight, y + 2, 0.3f, {0.6f, 0.6f, 0.6f});
    }
    w.Y() -= 2;
    w.Paragraph("MKT: średnia temperatura kinetyczna, ΔH/R = 10000 K. Czasy minimum i maksimum: "
                "pierwszy odczyt z tą wartością.",
                6.5f);
    w.Paragraph("Poza granicami: suma odstępów między kolejnymi odczytami z czasem odebrania, gdy "
                "pierwszy z nich był poza granicami, liczona w czasie rzeczywistym (bez odstępów "
                "będących przerwami w zapisie); w nawiasie liczba odczytów poza granicami i ich "
                "udział.",
                6.5f);
}

void DrawCalibration(Writer& w, const ReportRequest& request) {
    // The heading is drawn only when a chosen sensor has something to list under it.
    bool any = false;
    for (int n = 0; n < kSensors; ++n)
        any = any || (request.sensors[static_cast<std::size_t>(n)] &&
                      !request.calibration[static_cast<std::size_t>(n)].empty());
    if (!any)
        return;
    w.Heading("Wzorcowanie czujników");
    const std::string today = ReceiptSpreadsheetText(request.madeAt, false).substr(0, 10);
    for (int n = 0; n < kSensors; ++n) {
        const std::string& text = request.calibration[static_cast<std::size_t>(n)];
        if (!request.sensors[static_cast<std::size_t>(n)] || text.empty())
            continue;
        // The text holds up to three parts separated by ";": certificate, day of calibration and
        // end of validity. "A;B;C" gives "świadectwo A, wzorcowany B, ważne do C". Parts left out
        // stay empty and are not written, and the third takes the rest of the text, further
        // semicolons included.
        std::vector<std::string> parts(3);
        std::size_t at = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t end = i < 2 ? text.find(';', at) : std::string::npos;
            parts[i] = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        std::string line = SensorLabel(request, n) + ": świadectwo " + parts[0];
        if (!parts[1].empty())
            line += ", wzorcowany " + parts[1];
        if (!parts[2].empty())
            line += ", ważne do " + parts[2];
        // Compares as text, which orders days correctly only when both are year, month, day with
        // leading zeros; the length of 10 filters out other forms. The last valid day itself does
        // not count as overdue.
        const bool overdue = !parts[2].empty() && parts[2].size() == 10 && parts[2] < today;
        if (overdue)
            line += " – UWAGA: termin ważności wzorcowania minął " + parts[2] + ".";
        w.Paragraph(line, 8, overdue);
    }
}

std::string Numbered(std::string text) {
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

void DrawExcursions(Writer& w, const ReportRequest& request, const ReportFigures& figures) {
    // Without a limit nothing was compared, so the section is left out; the sentence that there
    // were no excursions would claim a check that was not made.
    bool anyLimit = false;
    for (const SensorReportFigures& f : figures.sensors)
        anyLimit = anyLimit || (f.shown && f.limits.On());
    if (!anyLimit)
        return;
    w.Heading("Przekroczenia granic (z odczytów)");
    bool any = false;
    for (const ReportExcursion& e : figures.excursions) {
        if (!request.sensors[static_cast<std::size_t>(e.sensor)])
            continue;
        any = true;
        const SensorLimits& limits = figures.sensors[static_cast<std::size_t>(e.sensor)].limits;
        std::string text = SensorLabel(request, e.sensor) + ": " +
                           (e.high ? "powyżej " + Tenths(limits.high.value_or(0))
                                   : "poniżej " + Tenths(limits.low.value_or(0))) +
                           " °C od " + ReportMomentText(e.from) + " do " + ReportMomentText(e.to);
        if (e.atStart)
            text += " (poza granicą już na początku okresu)";
        // An excursion still going on at the period's end is told as such, even when endedByGap is
        // set as well.
        if (e.open)
            text += " (trwa na końcu okresu)";
        else if (e.endedByGap)
            text += " (ostatni odczyt przed przerwą)";
        text += ", " + Duration(e.ms) + ", " + (e.high ? "najwyżej " : "najniżej ") +
                Decimal(e.peak, 1) + " °C, " + Count(e.readings, "odczyt", "odczyty", "odczytów");
        w.Paragraph(text, 7.5f);
        for (const std::string& ack : e.acknowledgements)
            w.Paragraph("potwierdzenie: " + ack, 7, false, 12);
    }
    // The figures list a limited number of excursions for each sensor, and the rest are only
    // counted. This tells the reader that the list is cut, and keeps the sentence of none from
    // appearing.
    for (int n = 0; n < kSensors; ++n)
        if (request.sensors[static_cast<std::size_t>(n)] &&
            figures.excursionsNotListed[static_cast<std::size_t>(n)] > 0) {
            any = true;
            w.Paragraph(
                SensorLabel(request, n) + ": i " +
                    std::to_string(figures.excursionsNotListed[static_cast<std::size_t>(n)]) +
                    " dalszych przekroczeń (wymieniono pierwsze " + std::to_string(kMostListed) +
                    ").",
                7.5f);
        }
    if (!any)
        w.Paragraph("Brak przekroczeń granic w okresie.", 9);
}

void DrawDropouts(Writer& w, const ReportRequest& request, const ReportFigures& figures) {
    w.Heading("Zaniki odczytów czujników");
    bool any = false;
    for (const ReportDropout& d : figures.dropouts) {
        if (!request.sensors[static_cast<std::size_t>(d.sensor)])
            continue;
        any = true;
        // For a dropout that lasts to the period's end, `to` is named as the last row without a
        // value, in brackets; otherwise it is the moment the dropout ended.
        std::string text = SensorLabel(request, d.sensor) + ": bez wartości od " +
                           ReportMomentText(d.from) +
                           (d.open ? " do końca okresu (ostatni wiersz " : " do ") +
                           ReportMomentText(d.to) + (d.open ? ")" : "");
        // An open dropout gets no duration, as its end was not seen, and rows without times of
        // receipt have none to subtract.
        if (d.from.received && d.to.received && !d.open)
            text += ", " + Duration(d.to.received->unixMs - d.from.received->unixMs);
        text += ", " + Count(d.rows, "wiersz", "wiersze", "wierszy");
        w.Paragraph(text, 7.5f);
    }
    for (int n = 0; n < kSensors; ++n)
        if (request.sensors[static_cast<std::size_t>(n)] &&
            figures.dropoutsNotListed[static_cast<std::size_t>(n)] > 0) {
            any = true;
            w.Paragraph(SensorLabel(request, n) + ": i " +
                            std::to_string(figures.dropoutsNotListed[static_cast<std::size_t>(n)]) +
                            " dalszych zaników.",
                        7.5f);
        }
    if (!any)
        w.Paragraph("Brak zaników: każdy czujnik z odczytami podawał wartość w każdym wierszu.", 9);
}

void DrawDays(Writer& w, const ReportRequest& request, const ReportFigures& figures) {
    // One day would only repeat the sensors' table.
    if (figures.days.size() < 2)
        return;
    w.Heading("Dzień po dniu");
    const char* heads[] = {"Dzień",       "Czujnik", "Odczyty",       "Minimum °C",
                           "Maksimum °C", "Średnia", "Poza granicami"};
    // Fixed columns, unlike DrawTable's measured ones; long sensor names are wrapped within
    // theirs, 128 points less 6.
    const float edges[] = {kLeft,       kLeft + 62,  kLeft + 190, kLeft + 245,
                           kLeft + 305, kLeft + 370, kLeft + 425};
    auto header = [&] {
        w.Need(14);
        w.Y() -= 11;
        for (int i = 0; i < 7; ++i)
            w.Text(edges[i] + 2, w.Y(), heads[i], true, 7.5f);
        w.Y() -= 3;
        w.Line(kLeft, w.Y(), kRight, w.Y(), 0.5f);
    };
    header();
    for (const ReportDay& day : figures.days) {
        bool first = true;
        for (int n = 0; n < kSensors; ++n) {
            const auto s = static_cast<std::size_t>(n);
            const ReportDaySensor& d = day.sensors[s];
            if (!request.sensors[s] || d.readings == 0)
                continue;
            const std::vector<std::string> label =
                w.Wrap(SensorLabel(request, n), false, 7.5f, edges[2] - edges[1] - 6);
            // Asks for the whole row at once, so a name of several lines is not split between
            // pages, and repeats the header when that opened a new one.
            if (w.Need(9.5f * static_cast<float>(label.size()) + 1))
                header();
            w.Y() -= 9.5f;
            const float y = w.Y();
            // The date stands in the day's first row only. The day is a count of local days since
            // the epoch, so multiplying by 86400000 gives local milliseconds, as LocalText
            // expects.
            if (first)
                w.Text(edges[0] + 2, y, LocalText(day.day * 86400000LL).substr(0, 10), false, 7.5f);
            first = false;
            for (std::size_t i = 0; i < label.size(); ++i)
                w.Text(edges[1] + 2, y - 9.5f * static_cast<float>(i), label[i], false, 7.5f);
            w.Text(edges[2] + 2, y, std::to_string(d.readings), false, 7.5f);
            w.Text(edges[3] + 2, y, Decimal(d.min, 1), false, 7.5f);
            w.Text(edges[4] + 2, y, Decimal(d.max, 1), false, 7.5f);
            // Sensors without readings that day were skipped above, so this does not divide by
            // zero.
            w.Text(edges[5] + 2, y, Decimal(d.sum / static_cast<double>(d.readings), 2), false,
                   7.5f);
            w.Text(edges[6] + 2, y,
                   figures.sensors[s].limits.On() ? Duration(d.msBeyond) : std::string("–"), false,
                   7.5f);
            // The first line was already taken off before drawing. This takes the others: a name
            // of three lines moves the cursor by 19 more.
            w.Y() -= 9.5f * static_cast<float>(label.size() - 1);
        }
        w.Line(kLeft, w.Y() - 2.5f, kRight, w.Y() - 2.5f, 0.2f, {0.7f, 0.7f, 0.7f});
    }
    w.Paragraph("Dni w czasie lokalnym ich odczytów; czas poza granicami dzielony o północy.",
                6.5f);
}

void DrawAlarms(Writer& w, const ReportRequest& request, const ReportFigures& figures) {
    w.Heading("Alarmy w okresie");
    // An unknown log is told apart from an empty one, so that the report does not say there were
    // no alarms when nobody looked.
    if (!request.alarmLogKnown) {
        w.Paragraph("Alarmy nieznane: nie podano dziennika alarmów. Przekroczenia granic "
                    "wyznaczone z odczytów są wymienione wyżej.",
                    9);
        return;
    }
    if (figures.alarms.empty())
        w.Paragraph("Brak alarmów w okresie.", 9);
    for (const ReportAlarm& a : figures.alarms) {
        std::string text =
            (a.received ? ReportTimeText(*a.received) : a.time.substr(0, 19)) + "   ";
        text += a.sensor >= 0 ? SensorLabel(request, a.sensor) : std::string("–");
        text += "   " + a.kind + "   " + a.event;
        if (!a.value.empty())
            text += "   wartość " + Numbered(a.value) + " °C";
        if (!a.limit.empty())
            text += ", granica " + Numbered(a.limit) + " °C";
        if (!a.number.empty())
            text += "   nr " + a.number;
        w.Paragraph(text, 8);
    }
}

void DrawGaps(Writer& w, const ReportFigures& figures) {
    w.Heading("Przerwy w zapisie");
    if (!figures.first.received) {
        w.Paragraph("Odczyty nie mają czasów odebrania: przerw nie można wyznaczyć.", 9);
        return;
    }
    if (figures.gaps.empty())
        w.Paragraph("Brak przerw w okresie.", 9);
    for (const ReportGap& g : figures.gaps) {
        // An edge gap touches an end of the chosen period. It is at the start when it is the first
        // listed and ends at the first reading; any other edge gap is at the end. The address is
        // compared with the list's first element, so the loop must go by reference and not by
        // copy.
        const bool start = g.edge && &g == &figures.gaps.front() && figures.first.received &&
                           g.to.unixMs == figures.first.received->unixMs;
        std::string text =
            "od " + ReportTimeText(g.from) + (start ? " (początek wybranego okresu)" : "") +
            " do " + ReportTimeText(g.to) + (g.edge && !start ? " (koniec wybranego okresu)" : "") +
            "   (" + Duration(g.to.unixMs - g.from.unixMs) + ")";
        if (g.expected > 0)
            text += "   brak około " +
                    Count(static_cast<std::size_t>(g.expected), "odczytu", "odczytów", "odczytów");
        if (!g.fromData)
            text += "   (port odłączony)";
        if (g.edge)
            text += "   bez odczytów w wybranym okresie";
        w.Paragraph(text, 8);
    }
    // Explains the rule only when a usual interval is known, since the sentence quotes it in
    // seconds.
    if (figures.usualIntervalMs > 0)
        w.Paragraph(
            "Przerwa: odstęp między kolejnymi odczytami dłuższy niż " + std::to_string(kGapFactor) +
                " zwykłe odstępy (mediana ostatnich " + std::to_string(kUsualIntervals) +
                " odstępów; ostatnio " +
                Decimal(static_cast<double>(figures.usualIntervalMs) / 1000.0, 1) +
                " s) i niż granica ciszy alarmów, gdy ustawiona, albo znany z pliku przerw.",
            6.5f);
}

void DrawEvents(Writer& w, const ReportRequest& request, const ReportFigures& figures) {
    if (!request.eventsKnown)
        return;
    w.Heading("Zdarzenia okresu (dziennik zdarzeń)");
    const bool timed = figures.first.received && figures.last.received;
    std::size_t listed = 0;
    for (const AuditLine& line : request.events) {
        ReceiptTime at;
        // The time is read into `at` here; an event whose time cannot be read has no place in the
        // period and is left out.
        if (!IsReportedAuditEvent(line.event) || !ReadReceiptIsoText(line.time, at))
            continue;
        // Both ends count as inside. Without times of receipt the period has no bounds to test, so
        // all reported events are listed.
        if (timed && (at.unixMs < figures.first.received->unixMs ||
                      at.unixMs > figures.last.received->unixMs))
            continue;
        w.Paragraph(ReportTimeText(at) + "   " + line.program + ", " + line.user + "   " +
                        line.event + (line.details.empty() ? "" : ": " + line.details),
                    7.5f);
        ++listed;
    }
    if (listed == 0)
        w.Paragraph("Brak zmian ustawień, potwierdzeń, utrat termometru ani uruchomień programu "
                    "w okresie.",
                    9);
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
        // Fitted to 170 points, so that a long name ends before its line does, at 235, and does
        // not run into "data".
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
    // A range must not cross a change of the high byte, so each high byte gets one of its own:
    // "<01>" becomes "<0100> <01FF> <0100>", each code mapped to itself. Leaving out the eight
    // surrogate bytes makes 248 ranges.
    std::vector<int> highs; // the high bytes, without the surrogates'
    for (int high = 0; high < 256; ++high)
        if (high < 0xD8 || high > 0xDF)
            highs.push_back(high);
    // A block may hold at most 100 ranges, so the 248 are written as 100, 100 and 48.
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

// Works on the bytes of the saved file. It reads the cross-reference table into offsets, cuts the
// table off, replaces each map's object while moving the offsets behind it, and writes the table
// and trailer anew. False when the table is not in the plain form expected; the text may then be
// partly changed and must not be used.
bool MendToUnicodeMaps(std::string& pdf) {
    const std::size_t xref = pdf.rfind("\nxref\n");
    if (xref == std::string::npos)
        return false;
    // The table: "xref", "0 N", then N entries of 20 bytes.
    std::size_t at = xref + 6;
    const std::size_t lineEnd = pdf.find('\n', at);
    unsigned first = 0, count = 0;
    // Expects one section starting from object 0, so that an object's number is its index in the
    // table.
    if (lineEnd == std::string::npos ||
        std::sscanf(pdf.c_str() + at, "%u %u", &first, &count) != 2 || first != 0)
        return false;
    const std::size_t entries = lineEnd + 1;
    if (entries + std::size_t{count} * 20 > pdf.size())
        return false;
    std::vector<long long> offsets(count);
    // Each entry starts with the offset in ten digits and a space, where atoll stops.
    for (unsigned i = 0; i < count; ++i)
        offsets[i] = std::atoll(pdf.c_str() + entries + std::size_t{i} * 20);
    // Holds the trailer, which is written back unchanged; its old startxref is dropped, as the
    // table will have moved.
    const std::string tail = pdf.substr(entries + std::size_t{count} * 20);
    const std::size_t trailer = tail.find("startxref");
    if (trailer == std::string::npos)
        return false;
    // Leaves the objects alone, with the newline before the table, so the new one starts on its
    // own line.
    pdf.resize(xref + 1);

    const std::string map = UnicodeIdentityMap();
    std::size_t search = 0;
    for (;;) {
        const std::size_t ref = pdf.find("/ToUnicode ", search);
        if (ref == std::string::npos)
            break;
        // Steps over the 11 characters of "/ToUnicode " to the object's number: for "/ToUnicode 12
        // 0 R" atoi reads 12. Object 0 heads the list of free entries and cannot be a map.
        search = ref + 11;
        const unsigned object = static_cast<unsigned>(std::atoi(pdf.c_str() + search));
        if (object == 0 || object >= count)
            continue;
        const auto start = static_cast<std::size_t>(offsets[object]);
        const std::string head = std::to_string(object) + " 0 obj";
        const std::size_t end = pdf.find("endobj", start);
        // The offset must really lead to that object. If it does not, the reference is skipped and
        // nothing is overwritten.
        if (pdf.compare(start, head.size(), head) != 0 || end == std::string::npos)
            continue;
        // The stream is written uncompressed, so its dictionary needs no filter, and Length counts
        // the map without the line ends around it. The old "endobj" is kept, as the replaced part
        // stops before it.
        const std::string mended = head + "\n<<\n/Length " + std::to_string(map.size()) +
                                   "\n>>\nstream\r\n" + map + "\r\nendstream\n";
        const long long delta =
            static_cast<long long>(mended.size()) - static_cast<long long>(end - start);
        pdf.replace(start, end - start, mended);
        // The replaced object keeps its own offset; those behind it move by the difference in
        // length. Two fonts sharing one map do no harm: the second replacement writes the same
        // bytes and moves nothing.
        for (long long& offset : offsets)
            if (offset > static_cast<long long>(start))
                offset += delta;
        // The reference was behind the replaced object and has moved with the rest. Without this
        // the search would go on from a wrong place and could miss a font or find one again.
        if (search > start)
            search = static_cast<std::size_t>(static_cast<long long>(search) + delta);
    }
    const std::size_t newXref = pdf.size();
    pdf += "xref\n0 " + std::to_string(count) + "\n";
    for (unsigned i = 0; i < count; ++i) {
        char entry[24];
        // Each entry must be exactly 20 bytes, as readers find them by multiplying: 10 digits, a
        // space, and 9 characters with the line end.
        std::snprintf(entry, sizeof entry, "%010lld %s", offsets[i],
                      i == 0 ? "65535 f\r\n" : "00000 n\r\n");
        pdf += entry;
    }
    pdf += tail.substr(0, trailer) + "startxref\n" + std::to_string(newXref) + "\n%%EOF\n";
    return true;
}

} // namespace

// The first 16 hex digits of a SHA-256 over the title, device, source hashes, period and each
// shown sensor's figures and limits. The same data gives the same ID, whoever makes the report and
// whenever, since the maker and the time of making are not in it. Changing the wording, order or
// decimals here, or in Title, DeviceText and PeriodText, changes the IDs of reports already made.
std::string ReportId(const ReportRequest& request, const ReportFigures& figures) {
    std::string canon = "Dazod8O raport\n" + Title(request) + "\n" + DeviceText(request) + "\n";
    // Sources count by content and size, not by name, so a renamed file leaves the ID as it was.
    for (const ReportSource& s : request.sources)
        canon += s.sha256 + " " + std::to_string(s.bytes) + "\n";
    canon += std::to_string(figures.rows) + " " + PeriodText(figures) + "\n";
    for (int n = 0; n < kSensors; ++n) {
        const SensorReportFigures& f = figures.sensors[static_cast<std::size_t>(n)];
        if (!f.shown)
            continue;
        char line[160];
        // The numbers -99999 and 99999 stand for a missing limit, so that having no limit differs
        // from a limit of 0.
        std::snprintf(line, sizeof line, "T%d %zu %.3f %.3f %.6f %lld %d %d\n", n + 1, f.readings,
                      f.min, f.max, f.mean, static_cast<long long>(f.msBeyond),
                      f.limits.low.value_or(-99999), f.limits.high.value_or(99999));
        canon += line;
    }
    const std::string hex = Sha256Hex(canon);
    return hex.substr(0, 4) + "-" + hex.substr(4, 4) + "-" + hex.substr(8, 4) + "-" +
           hex.substr(12, 4);
}

bool WriteReport(const ReportRequest& request, const fs::path& path, const ReportProgress& progress,
                 std::string& problem) {
    // Rows are counted from 0 and lastRow belongs to the period, so it must be below the number of
    // rows. Checked before the figures are computed from them.
    if (!request.rows || request.rows->RowCount() == 0 || request.firstRow > request.lastRow ||
        request.lastRow >= request.rows->RowCount()) {
        problem = "Brak odczytów w wybranym okresie.";
        return false;
    }
    ReportFigures figures;
    // Computing is given 0.9 of the progress; WriteReportOf goes on from there with 0.95 and 1.
    if (!ComputeFiguresInto(request, figures, progress, 0.9)) {
        problem = "Raport przerwany.";
        return false;
    }
    return WriteReportOf(request, figures, path, progress, problem);
}

// Draws the whole document, saves it to memory, mends the bytes and writes the file last, so a
// failure or a stop before that leaves a report already at `path` as it was. On failure `problem`
// holds a sentence for the user.
bool WriteReportOf(const ReportRequest& request, const ReportFigures& figures, const fs::path& path,
                   const ReportProgress& progress, std::string& problem, bool replaceLink) {
    const std::string given = "Raport przerwany.";
    if (figures.rows == 0) {
        problem = "Brak odczytów w wybranym okresie.";
        return false;
    }
    const fs::path fonts =
        request.fontFolder.empty() ? DefaultReportFontFolder() : request.fontFolder;
    const fs::path regularFile = fonts / "DejaVuSans.ttf", boldFile = fonts / "DejaVuSans-Bold.ttf";
    // Checked before libharu is asked, so the message names the missing file instead of an error
    // number. A folder that cannot be read counts as missing as well, and does not throw.
    for (const fs::path& font : {regularFile, boldFile}) {
        std::error_code error;
        if (!fs::is_regular_file(font, error)) {
            problem = "Nie ma czcionki " + font.u8string() + ".";
            return false;
        }
    }

    // Declared before the document, so it is destroyed after it and the handler's pointer stays
    // valid while the document is being freed.
    HpdfErrors errors;
    Doc doc(HPDF_New(OnHpdfError, &errors));
    if (!doc) {
        problem = "Za mało pamięci na raport.";
        return false;
    }
    HPDF_Doc pdf = doc.get();
    const std::string id = ReportId(request, figures);
    PdfAInfo info;
    info.title = Title(request);
    info.author = request.preparedBy.empty() ? std::string("Dazod8O") : request.preparedBy;
    info.subject = "Raport pomiarów temperatury, " + PeriodText(figures);
    info.keywords = "ID raportu " + id;
    // The sources by their hashes, for dazod8o-raport --sprawdz.
    for (const ReportSource& source : request.sources)
        info.keywords +=
            "; źródło " + source.sha256 + " " + std::to_string(source.bytes) + " " + source.name;
    info.creator = "Dazod8O " + request.version;
    info.created = request.madeAt;
    const fs::path icc = request.iccProfile.empty() ? DefaultIccProfile() : request.iccProfile;
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    // UTF-8 has to be switched on before the encoder can be chosen by that name, here and for both
    // fonts below.
    HPDF_UseUTFEncodings(pdf);
    HPDF_SetCurrentEncoder(pdf, "UTF-8");
    if (!MakePdfA(pdf, info, icc, problem))
        return false;
    // HPDF_TRUE embeds the font in the file, so the text looks the same on a computer without
    // DejaVu. The result is the name under which the document knows the font, or null when it
    // could not be loaded.
    const char* regularName =
        HPDF_LoadTTFontFromFile(pdf, FontFileName(regularFile).c_str(), HPDF_TRUE);
    const char* boldName = HPDF_LoadTTFontFromFile(pdf, FontFileName(boldFile).c_str(), HPDF_TRUE);
    HPDF_Font regular = regularName ? HPDF_GetFont(pdf, regularName, "UTF-8") : nullptr;
    HPDF_Font bold = boldName ? HPDF_GetFont(pdf, boldName, "UTF-8") : nullptr;
    // Looks at the recorded error too: one from an earlier call would spoil the document even when
    // both fonts are there.
    if (!regular || !bold || errors.error) {
        char code[32];
        std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(errors.error));
        problem =
            "Nie można wczytać czcionki z folderu " + fonts.u8string() + " (błąd " + code + ").";
        return false;
    }

    // Everything from here on draws in reading order, one cursor passing from section to section,
    // so moving a call moves the section.
    Writer w(pdf, regular, bold);
    w.NewPage();
    DrawHeader(w, request, figures, id);
    DrawChart(w, request, figures);
    DrawTable(w, request, figures);
    DrawCalibration(w, request);
    DrawExcursions(w, request, figures);
    DrawDropouts(w, request, figures);
    DrawGaps(w, figures);
    DrawAlarms(w, request, figures);
    DrawEvents(w, request, figures);
    DrawDays(w, request, figures);
    DrawSources(w, request, figures);
    DrawSignatures(w, request);
    const std::string device = DeviceText(request);
    w.Decorate(Title(request),
               (device.empty() ? "" : "Urządzenie: " + device + "   ") +
                   "Okres: " + PeriodText(figures),
               id);
    // The last moment at which the user can stop the report; nothing has been written to disk yet.
    if (progress && !progress(0.95)) {
        problem = given;
        return false;
    }

    std::string bytes;
    // An error recorded while drawing ends here without saving, as the drawing methods themselves
    // report nothing.
    if (errors.error == 0 && HPDF_SaveToStream(pdf) == HPDF_OK) {
        bytes.reserve(HPDF_GetStreamSize(pdf));
        HPDF_ResetStream(pdf);
        for (;;) {
            HPDF_BYTE buffer[65536];
            HPDF_UINT32 size = sizeof buffer;
            const HPDF_STATUS status = HPDF_ReadFromStream(pdf, buffer, &size);
            // Appended before the status is looked at, because the last, shorter block can come
            // together with the end of the stream. `size` goes in as the buffer's room and comes
            // back as the bytes read.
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
    // Runs on libharu's output as saved, before MendForPdfA changes the bytes, because it relies
    // on the plain form of the cross-reference table.
    if (!MendToUnicodeMaps(bytes)) {
        problem = "Nie można utworzyć raportu (nieoczekiwana postać pliku PDF).";
        return false;
    }
#endif
    // Read only now, after Decorate, when no more text will be drawn and the sets are complete.
    DrawnCharacters used;
    used[regular] = w.Used(false);
    used[bold] = w.Used(true);
    if (!MendForPdfA(bytes, used, problem))
        return false;
    if (!ReplaceFileContent(path, bytes,
                            replaceLink ? LinkHandling::ReplaceLink : LinkHandling::WriteThrough)) {
        // The reason may end with a full stop of its own, which is taken off, as the sentence adds
        // one.
        std::string reason = FileErrorReason(LastReplaceError());
        while (!reason.empty() && reason.back() == '.')
            reason.pop_back();
        problem = "Nie można zapisać pliku " + path.u8string() +
                  (reason.empty() ? std::string(".") : ": " + reason + ".");
        return false;
    }
    // Set only once the file is written, so a caller does not get the ID of a report that does not
    // exist.
    if (request.madeId)
        *request.madeId = id;
    // The answer is not looked at: the file is already in place and there is nothing left to stop.
    if (progress)
        progress(1.0);
    return true;
}

} // namespace dazod8o
