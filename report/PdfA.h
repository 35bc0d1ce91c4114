// A report an archive can keep as PDF/A-1b (ISO 19005-1, level B): the
// document's description also as XMP metadata, colours tied to sRGB by an
// output intent, and what libharu 2.3 leaves out of its embedded fonts added
// to the saved bytes. No toolkit.
#pragma once

#include "readings/Reading.h"

#include <hpdf.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace dazod8o {

struct PdfAInfo {
    // Empty ones are left out (an Info entry set before stays as it is).
    std::string title, author, subject, keywords, creator;
    // Creation and modification date, in the offset it was taken in.
    ReceiptTime created;
};

// Makes `pdf` a PDF/A-1b document: sets the Info fields and dates, writes
// the XMP metadata that must match them and names the conformance, and adds
// an sRGB output intent with the ICC profile (version 2, RGB) from
// `iccProfile`. Call it once, after HPDF_UseUTFEncodings and before the
// first page; do not change the Info fields afterwards. False, with a
// Polish reason, when the profile will not do or libharu fails.
bool MakePdfA(HPDF_Doc pdf, const PdfAInfo& info, const std::filesystem::path& iccProfile,
              std::string& problem);

// The sRGB profile: icc-profiles-free's on Linux, "sRGB.icc" in the fonts'
// folder beside the program on Windows.
std::filesystem::path DefaultIccProfile();

// The characters drawn with each font, as the font's subset must list them.
using DrawnCharacters = std::map<HPDF_Font, std::set<char32_t>>;
// Adds the characters of UTF-8 `text` (as given to HPDF_Page_ShowText or
// TextOut) to `drawn`.
void AddDrawn(std::set<char32_t>& drawn, std::string_view text);

// Mends the saved bytes of a document made by MakePdfA where libharu falls
// short of PDF/A-1: each embedded subset font gets the /CIDSet of the
// characters drawn with it and its /CapHeight, and the trailer an /ID made
// from the content. Every font of the document must be in `drawn` (an
// unused one with an empty set); the document must not have been freed.
// False, with a Polish reason, when the bytes are not libharu's or a font
// is not accounted for.
bool MendForPdfA(std::string& pdf, const DrawnCharacters& drawn, std::string& problem);

} // namespace dazod8o
