#include "report/ReportInput.h"

#include "readings/ReceiptText.h"
#include "recording/Recorder.h"
#include "recording/RecordingShelf.h"
#include "store/MeasurementFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

std::vector<std::string> SplitCsv(std::string_view line, char separator) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The CSV's rows made into the device's cells, so the report reads them as
// it reads the table.
bool ReadCsv(const std::string& text, ReportInput& input, std::string& problem,
             const fs::path& path) {
    std::string_view rest = text;
    const bool polish = rest.substr(0, 3) == "\xEF\xBB\xBF";
    if (polish)
        rest.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    const char separator =
        !lines.empty() && lines[0].find(';') != std::string_view::npos ? ';' : ',';
    if (lines.empty() || SplitCsv(lines[0], separator).size() < 10 ||
        SplitCsv(lines[0], separator)[0] != "numer") {
        problem = "Plik " + path.u8string() + " nie jest plikiem CSV z pomiarami.";
        return false;
    }
    const std::vector<std::string> header = SplitCsv(lines[0], separator);
    const auto receiptColumn = std::find(header.begin(), header.end(), "odebrano") - header.begin();
    input.rows.Reserve(lines.size());
    std::array<std::string, MeasurementStore::kColumns> cells;
    std::array<bool, MeasurementStore::kColumns> present;
    present.fill(true);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = SplitCsv(lines[i], separator);
        if (f.size() < 10)
            continue;
        cells[0] = "N:" + f[0];
        cells[1] = "Time:" + f[1];
        for (int n = 0; n < kSensors; ++n) {
            std::string value = f[static_cast<std::size_t>(2 + n)];
            std::replace(value.begin(), value.end(), ',', '.');
            const std::string label = "T" + std::to_string(n + 1) + "=";
            if (value.empty())
                cells[static_cast<std::size_t>(2 + n)] = label + "-----C";
            else
                cells[static_cast<std::size_t>(2 + n)] =
                    label + (value[0] == '-' || value[0] == '+' ? "" : "+") + value + "C";
        }
        const std::size_t row = input.count++;
        input.rows.AppendRows(1);
        input.rows.SetCells(row, cells, present);
        std::int64_t ms;
        if (receiptColumn < static_cast<std::ptrdiff_t>(f.size()) &&
            ReadLocalTime(f[static_cast<std::size_t>(receiptColumn)], ms))
            // The column holds the local time without its zone: kept as
            // such, which is what the report shows and compares.
            input.receipts.Set(row, ReceiptTime{ms, 0});
    }
    return true;
}

} // namespace

bool ReadReportInput(const fs::path& path, ReportInput& input, std::string& problem) {
    input = ReportInput();
    std::string text;
    if (!ReadReportFile(path, text, problem))
        return false;
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool csv = extension == ".csv" || text.compare(0, 5, "numer") == 0 ||
                     text.compare(0, 8, "\xEF\xBB\xBFnumer") == 0;
    if (csv) {
        if (!ReadCsv(text, input, problem, path))
            return false;
    } else {
        LoadedMeasurements loaded = ParseMeasurementFileText(text);
        input.rows = std::move(loaded.table);
        input.count = static_cast<std::size_t>(loaded.count);
        ReadTimesBeside(path, input.count, input.receipts);
        fs::path gaps = path;
        gaps.replace_extension(kGapsExtension);
        std::string ignored;
        std::error_code error;
        if (fs::exists(gaps, error))
            ReadGapFile(gaps, input.gaps, ignored);
    }
    if (input.count == 0) {
        problem = "Plik " + path.u8string() + " nie zawiera żadnego pomiaru.";
        return false;
    }
    return true;
}

} // namespace dazod8o
