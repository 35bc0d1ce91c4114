// A one-page PDF written with libharu and the fonts in "fonty" beside the
// program, as the Windows zip lays them out, found also when the folder's name
// has letters the system's code page lacks.
//   pdf_fonts_windows.exe OUTPUT.pdf
#include <hpdf.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void OnHaruError(HPDF_STATUS error, HPDF_STATUS detail, void*) {
    std::fprintf(stderr, "libharu error 0x%04X (%u)\n", static_cast<unsigned>(error),
                 static_cast<unsigned>(detail));
}

// The system's code page, or nothing when a letter of the path has no place in it.
std::string InCodePage(const std::wstring& path) {
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, nullptr, 0,
                                         nullptr, &lossy);
    if (size <= 0 || lossy)
        return {};
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, &narrow[0], size, nullptr,
                        nullptr);
    narrow.resize(static_cast<size_t>(size) - 1);
    return narrow;
}

// libharu opens files with the C library's narrow fopen, which reads the
// system's code page: a folder whose name does not fit it (a Polish name on a
// Western system) goes by its short name instead.
std::string FontFolder() {
    wchar_t exe[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe, n);
    dir.erase(dir.find_last_of(L"\\/") + 1);
    dir += L"fonty\\";
    std::string narrow = InCodePage(dir);
    if (narrow.empty()) {
        wchar_t shortName[MAX_PATH];
        const DWORD m = GetShortPathNameW(dir.c_str(), shortName, MAX_PATH);
        if (m > 0 && m < MAX_PATH)
            narrow = InCodePage(std::wstring(shortName, m));
    }
    return narrow;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdf_fonts_windows OUTPUT.pdf\n");
        return 2;
    }
    HPDF_Doc pdf = HPDF_New(OnHaruError, nullptr);
    if (!pdf)
        return 1;
    HPDF_UseUTFEncodings(pdf);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    const std::string folder = FontFolder();
    const char* regular =
        HPDF_LoadTTFontFromFile(pdf, (folder + "DejaVuSans.ttf").c_str(), HPDF_TRUE);
    const char* bold =
        HPDF_LoadTTFontFromFile(pdf, (folder + "DejaVuSans-Bold.ttf").c_str(), HPDF_TRUE);
    if (!regular || !bold) {
        std::fprintf(stderr, "no fonts in %s\n", folder.c_str());
        HPDF_Free(pdf);
        return 1;
    }
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, HPDF_GetFont(pdf, bold, "UTF-8"), 18);
    HPDF_Page_TextOut(page, 60, 760, "Raport pomiarów");
    HPDF_Page_SetFontAndSize(page, HPDF_GetFont(pdf, regular, "UTF-8"), 12);
    HPDF_Page_TextOut(page, 60, 730, "Zażółć gęślą jaźń");
    HPDF_Page_TextOut(page, 60, 710, "ZAŻÓŁĆ GĘŚLĄ JAŹŃ 21,5 °C");
    HPDF_Page_EndText(page);
    const HPDF_STATUS saved = HPDF_SaveToFile(pdf, argv[1]);
    HPDF_Free(pdf);
    if (saved != HPDF_OK) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
