// What a spreadsheet finds in a workbook, read by Python's openpyxl: one line
// per sheet, row, chart and series (see read_workbook.py).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// What a command printed, one string a line.
inline std::vector<std::string> OutputLines(const std::string& command) {
    std::vector<std::string> lines;
    if (std::FILE* out = popen(command.c_str(), "r")) {
        std::string line;
        for (int c; (c = std::fgetc(out)) != EOF;) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty())
            lines.push_back(line);
        pclose(out);
    }
    return lines;
}

// `rows` < 0: each sheet's rows counted (see --count).
inline std::vector<std::string> ReadWorkbook(const std::string& path, int rows = 20) {
    const std::string arguments =
        rows < 0 ? "--count '" + path + "'" : "'" + path + "' " + std::to_string(rows);
    return OutputLines(std::string("/usr/bin/python3 '") + DAZOD8O_WORKBOOK_READER + "' " +
                       arguments + " 2>&1");
}

// The lines that start with `prefix`.
inline std::vector<std::string> LinesStarting(const std::vector<std::string>& lines,
                                              const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// What a spreadsheet with Polish settings finds in a CSV file: LibreOffice
// when installed, else the same rules (see read_polish_csv.py).
inline std::vector<std::string> ReadPolishCsv(const std::string& path) {
    std::string reader = DAZOD8O_WORKBOOK_READER;
    reader = reader.substr(0, reader.rfind('/') + 1) + "read_polish_csv.py";
    return OutputLines("/usr/bin/python3 '" + reader + "' '" + path + "' 2>&1");
}
