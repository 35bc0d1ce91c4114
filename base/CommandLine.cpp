/*
 * Gets the program's arguments as UTF-8, on Windows by splitting the wide command line anew and
 * converting each piece, and switches the console's output to match.
 */
#include "base/CommandLine.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace dazod8o {

#ifdef _WIN32
namespace {

std::string Utf8(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], size, nullptr, nullptr);
    // The size includes the terminating null: "ab" gives 3, cut back to 2.
    text.resize(static_cast<std::size_t>(size) - 1);
    return text;
}

} // namespace
#endif

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    // If the split fails, argv below serves instead.
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> arguments;
        for (int i = 1; i < count; ++i)
            arguments.push_back(Utf8(wide[i]));
        LocalFree(wide);
        return arguments;
    }
#endif
    // With argc 0 there is no program name to skip, and the range is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseUtf8Console() {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
}

} // namespace dazod8o
