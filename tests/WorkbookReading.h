// What a spreadsheet finds in a workbook, read by Python's openpyxl: one line
// per sheet, row, chart and series (see read_workbook.py).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// `rows` < 0: each sheet's rows counted (see --count).
inline std::vector<std::string> ReadWorkbook(const std::string& path, int rows = 20) {
    const std::string arguments =
        rows < 0 ? "--count '" + path + "'" : "'" + path + "' " + std::to_string(rows);
    const std::string command =
        std::string("/usr/bin/python3 '") + DAZOD8O_WORKBOOK_READER + "' " + arguments + " 2>&1";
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

// The lines that start with `prefix`.
inline std::vector<std::string> LinesStarting(const std::vector<std::string>& lines,
                                              const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}
