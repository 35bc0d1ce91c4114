// PDF/A-1b with libharu 2.3: its own PDF/A calls do most of it, with their
// faults worked around — the XMP is written from the Info fields unescaped,
// its stream is marked /SubType instead of /Subtype, the output intent's
// profile goes under the key "DestOutputProfile " (with a space) — and what
// it never writes for an embedded subset CID font (/CIDSet, /CapHeight) is
// added to the saved bytes.
#include "report/PdfA.h"

#include "readings/ReceiptText.h"
#include "report/PdfPatch.h"
#include "report/Report.h"

#include <hpdf.h>
#include <hpdf_encrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

std::string LibraryProblem(HPDF_Doc pdf, HPDF_STATUS status) {
    const HPDF_STATUS error = HPDF_GetError(pdf) ? HPDF_GetError(pdf) : status;
    char code[32];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(error));
    return std::string("Nie można przygotować raportu w formacie PDF/A (błąd biblioteki PDF ") +
           code + ").";
}

// The profile's bytes; false, with a reason, when they are not an ICC
// profile PDF/A-1 takes: version 2 (ISO 19005-1 predates version 4), RGB,
// of a monitor or printer.
bool ReadIccProfile(const fs::path& path, std::string& bytes, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "Nie ma profilu barw " + path.u8string() + ".";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const bool profile = bytes.size() >= 128 && bytes.compare(36, 4, "acsp") == 0;
    if (!profile || bytes[8] != 2 || bytes.compare(16, 4, "RGB ") != 0 ||
        (bytes.compare(12, 4, "mntr") != 0 && bytes.compare(12, 4, "prtr") != 0)) {
        problem = "Plik " + path.u8string() +
                  (profile ? " nie jest profilem barw RGB w wersji 2, jakiego wymaga PDF/A-1."
                           : " nie jest profilem barw ICC.");
        return false;
    }
    return true;
}

// The time as libharu's date: the local time with its offset ('Z' is
// refused by libharu's XMP writer, so UTC is "+00'00'").
bool PdfDate(const ReceiptTime& time, HPDF_Date& date) {
    // "2027-01-02T08:00:05.123+01:00"
    const std::string text = ReceiptIsoText(time);
    int milliseconds = 0;
    char sign = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%d%c%d:%d", &date.year, &date.month, &date.day,
                    &date.hour, &date.minutes, &date.seconds, &milliseconds, &sign, &date.off_hour,
                    &date.off_minutes) != 10 ||
        (sign != '+' && sign != '-'))
        return false;
    date.ind = sign;
    return true;
}

// Info text as the XMP may hold it too: control characters make the XML
// ill-formed, so both get a space instead.
std::string InfoText(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return text;
}

std::string XmlEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

constexpr HPDF_InfoType kTextFields[] = {HPDF_INFO_TITLE,    HPDF_INFO_AUTHOR,  HPDF_INFO_SUBJECT,
                                         HPDF_INFO_KEYWORDS, HPDF_INFO_CREATOR, HPDF_INFO_PRODUCER};

// libharu's XMP copies the Info fields as they are: for the moment it is
// written they hold their XML escaped text, and then their own again.
HPDF_STATUS SetConformance(HPDF_Doc pdf) {
    std::vector<std::pair<HPDF_InfoType, std::string>> plain;
    HPDF_STATUS status = HPDF_OK;
    for (HPDF_InfoType field : kTextFields) {
        const char* value = HPDF_GetInfoAttr(pdf, field);
        if (value && XmlEscaped(value) != value) {
            plain.emplace_back(field, value);
            if (status == HPDF_OK)
                status = HPDF_SetInfoAttr(pdf, field, XmlEscaped(value).c_str());
        }
    }
    if (status == HPDF_OK)
        status = HPDF_PDFA_SetPDFAConformance(pdf, HPDF_PDFA_1B);
    for (const auto& [field, value] : plain)
        if (status == HPDF_OK)
            status = HPDF_SetInfoAttr(pdf, field, value.c_str());
    return status;
}

bool IsSubsetTag(std::string_view name) {
    if (name.size() < 7 || name[6] != '+')
        return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (name[i] < 'A' || name[i] > 'Z')
            return false;
    return true;
}

std::string HexText(const HPDF_BYTE* bytes, std::size_t size) {
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        hex += pair;
    }
    return hex;
}

} // namespace

bool MakePdfA(HPDF_Doc pdf, const PdfAInfo& info, const fs::path& iccProfile,
              std::string& problem) {
    std::string icc;
    if (!ReadIccProfile(iccProfile, icc, problem))
        return false;
    if (!HPDF_HasDoc(pdf)) {
        problem = LibraryProblem(pdf, HPDF_INVALID_DOCUMENT);
        return false;
    }
    if (HPDF_Dict_GetItem(pdf->catalog, "Metadata", HPDF_OCLASS_DICT)) {
        problem = "Dokument PDF ma już opis XMP.";
        return false;
    }
    // Info texts become UTF-16 through the current encoder; without UTF-8
    // the Polish letters would be read as another code page's.
    const HPDF_Encoder previous = HPDF_GetCurrentEncoder(pdf);
    const HPDF_Encoder utf8 = HPDF_Doc_FindEncoder(pdf, "UTF-8");
    if (!utf8) {
        problem = "Dokument PDF nie używa kodowania UTF-8 (HPDF_UseUTFEncodings).";
        return false;
    }
    pdf->cur_encoder = utf8;

    HPDF_Date date{};
    if (!PdfDate(info.created, date)) {
        pdf->cur_encoder = previous;
        problem = "Nieprawidłowa data utworzenia raportu.";
        return false;
    }
    HPDF_STATUS status = HPDF_OK;
    const std::pair<HPDF_InfoType, const std::string*> texts[] = {
        {HPDF_INFO_TITLE, &info.title},
        {HPDF_INFO_AUTHOR, &info.author},
        {HPDF_INFO_SUBJECT, &info.subject},
        {HPDF_INFO_KEYWORDS, &info.keywords},
        {HPDF_INFO_CREATOR, &info.creator}};
    for (const auto& [field, text] : texts)
        if (status == HPDF_OK && !text->empty())
            status = HPDF_SetInfoAttr(pdf, field, InfoText(*text).c_str());
    if (status == HPDF_OK)
        status = HPDF_SetInfoDateAttr(pdf, HPDF_INFO_CREATION_DATE, date);
    if (status == HPDF_OK)
        status = HPDF_SetInfoDateAttr(pdf, HPDF_INFO_MOD_DATE, date);
    if (status == HPDF_OK)
        status = SetConformance(pdf);
    pdf->cur_encoder = previous;

    if (status == HPDF_OK) {
        auto metadata =
            static_cast<HPDF_Dict>(HPDF_Dict_GetItem(pdf->catalog, "Metadata", HPDF_OCLASS_DICT));
        if (metadata) {
            HPDF_Dict_RemoveElement(metadata, "SubType"); // not there once libharu is mended
            status = HPDF_Dict_AddName(metadata, "Subtype", "XML");
        } else {
            status = HPDF_INVALID_OBJECT;
        }
    }
    HPDF_Dict profile = nullptr;
    if (status == HPDF_OK) {
        profile = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
        status = profile ? HPDF_Dict_AddNumber(profile, "N", 3) : HPDF_FAILD_TO_ALLOC_MEM;
    }
    if (status == HPDF_OK)
        status = HPDF_Dict_AddName(profile, "Alternate", "DeviceRGB");
    if (status == HPDF_OK)
        status = HPDF_Stream_Write(profile->stream, reinterpret_cast<const HPDF_BYTE*>(icc.data()),
                                   static_cast<HPDF_UINT>(icc.size()));
    if (status == HPDF_OK)
        status = HPDF_PDFA_AppendOutputIntents(pdf, "sRGB IEC61966-2.1", profile);
    if (status == HPDF_OK) {
        auto intents = static_cast<HPDF_Array>(
            HPDF_Dict_GetItem(pdf->catalog, "OutputIntents", HPDF_OCLASS_ARRAY));
        auto intent = static_cast<HPDF_Dict>(
            intents ? HPDF_Array_GetItem(intents, HPDF_Array_Items(intents) - 1, HPDF_OCLASS_DICT)
                    : nullptr);
        if (intent) {
            HPDF_Dict_RemoveElement(intent, "DestOutputProfile ");
            status = HPDF_Dict_Add(intent, "DestOutputProfile", profile);
        } else {
            status = HPDF_INVALID_OBJECT;
        }
    }
    if (status != HPDF_OK || HPDF_GetError(pdf) != HPDF_OK) {
        problem = LibraryProblem(pdf, status);
        return false;
    }
    return true;
}

fs::path DefaultIccProfile() {
#ifdef _WIN32
    return DefaultReportFontFolder() / L"sRGB.icc";
#else
    return "/usr/share/color/icc/sRGB.icc";
#endif
}

void AddDrawn(std::set<char32_t>& drawn, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            ++i; // a stray continuation byte, or a cut sequence
            continue;
        }
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        drawn.insert(code);
        i += static_cast<std::size_t>(length);
    }
}

bool MendForPdfA(std::string& pdf, const DrawnCharacters& drawn, std::string& problem) {
    const std::string unexpected = "Nie można utworzyć raportu (nieoczekiwana postać pliku PDF).";
    struct Font {
        std::set<char32_t> drawn;
        int capHeight = 0;
        bool found = false;
    };
    // By libharu's name of the font ("DejaVuSans,Book"); one font file
    // loaded once has one descriptor, whatever encodings it is used with.
    std::map<std::string, Font> fonts;
    for (const auto& [handle, characters] : drawn) {
        const char* name = HPDF_Font_GetFontName(handle);
        if (!name) {
            problem = unexpected;
            return false;
        }
        Font& font = fonts[name];
        font.drawn.insert(characters.begin(), characters.end());
        font.capHeight = HPDF_Font_GetCapHeight(handle);
    }

    PdfPatch patch;
    if (!patch.Read(pdf)) {
        problem = unexpected;
        return false;
    }
    std::set<unsigned> described;
    const unsigned size = patch.Size();
    for (unsigned object = 1; object < size; ++object) {
        const std::string body = patch.Object(object);
        if (DictValue(body, "/Type") != "/Font" || DictValue(body, "/Subtype") != "/CIDFontType2")
            continue;
        const std::string base = NameOf(DictValue(body, "/BaseFont"));
        if (!IsSubsetTag(base))
            continue; // a whole font program needs no list of its glyphs
        const auto font = fonts.find(base.substr(7));
        if (font == fonts.end()) {
            problem = "Nie wiadomo, jakie znaki narysowano czcionką " + base.substr(7) + ".";
            return false;
        }
        font->second.found = true;
        const unsigned descriptor = ReferenceOf(DictValue(body, "/FontDescriptor"));
        if (descriptor == 0 || descriptor >= size) {
            problem = unexpected;
            return false;
        }
        if (!described.insert(descriptor).second)
            continue;
        // One bit a CID, the first the highest bit of the first byte; the
        // text's codes are UCS-2 and are the CIDs (Identity-H). CID 0 is
        // .notdef, which every TrueType program holds.
        const char32_t highest = font->second.drawn.empty() ? 0 : *font->second.drawn.rbegin();
        if (highest > 0xFFFF) {
            problem = "Czcionka " + base.substr(7) + " nie ma znaków spoza zakresu U+FFFF.";
            return false;
        }
        std::string bits(highest / 8 + 1, '\0');
        bits[0] = static_cast<char>(0x80);
        for (char32_t cid : font->second.drawn)
            bits[cid / 8] = static_cast<char>(bits[cid / 8] | (0x80 >> (cid % 8)));
        const unsigned cidSet = patch.Add(StreamObject("", bits));
        std::string entries = patch.Object(descriptor);
        if (!SetDictValue(entries, "/CIDSet", ReferenceTo(cidSet))) {
            problem = unexpected;
            return false;
        }
        if (DictValue(entries, "/CapHeight").empty())
            SetDictValue(entries, "/CapHeight", std::to_string(font->second.capHeight));
        patch.Replace(descriptor, std::move(entries));
    }
    for (const auto& [name, font] : fonts)
        if (!font.found) {
            problem = "W pliku PDF nie ma czcionki " + name + ".";
            return false;
        }

    // The same /ID for the same content, another for any other: a digest of
    // every object (the trailer, which the /ID goes in, left out).
    const std::string objects = patch.Write();
    HPDF_MD5_CTX context;
    HPDF_MD5Init(&context);
    HPDF_MD5Update(&context, reinterpret_cast<const HPDF_BYTE*>(objects.data()),
                   static_cast<HPDF_UINT32>(objects.rfind("\nxref\n")));
    HPDF_BYTE digest[HPDF_MD5_KEY_LEN];
    HPDF_MD5Final(digest, &context);
    const std::string id = "<" + HexText(digest, sizeof digest) + ">";
    SetDictValue(patch.Trailer(), "/ID", "[ " + id + " " + id + " ]");
    pdf = patch.Write();
    return true;
}

} // namespace dazod8o
