// PDF/A-1b: a two-page document in DejaVu Sans and its bold, made with
// MakePdfA and mended with MendForPdfA, read back by poppler and qpdf and
// judged by PDFBox's PDF/A-1b validator (Debian's libpdfbox2-java).
#include "report/PdfA.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sys/wait.h>

using namespace dazod8o;
namespace fs = std::filesystem;

namespace {

// A scratch directory for one test, removed with everything in it when the object goes out of
// scope, also when an ASSERT leaves the test early.
struct Folder {
    fs::path path;
    Folder() {
        // mkdtemp writes the directory's real name over the six X's, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/dazod8o-pdfa-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        // The overload with an error code does not throw, which matters in a destructor: a failed
        // removal just leaves the directory behind.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a command left: its exit code, or -1 when it did not exit by itself, and all it wrote to
// either stream.
struct Ran {
    int code = -1;
    std::string out, err;
};
// Runs the command through the shell with both streams sent to files in the folder. The next run
// in the same folder overwrites those files, so they are read into the result before returning.
// Arguments within the command must already be quoted by the caller.
Ran RunCommand(const std::string& command, const fs::path& folder) {
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string line = command + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(line.c_str());
    Ran ran;
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = ReadAll(out);
    ran.err = ReadAll(err);
    return ran;
}

// What poppler says of libharu's ToUnicode maps (the report mends them
// apart from PDF/A); anything else it says is a fault.
std::string WithoutToUnicodeWarnings(const std::string& err) {
    return std::regex_replace(
        err, std::regex("Syntax Warning: Invalid 'begincidrange' operator in ToUnicode CMap\n"),
        "");
}

const std::string kRegularText = "Zażółć gęślą jaźń";
const std::string kBoldText = "ZAŻÓŁĆ GĘŚLĄ JAŹŃ – 25,0 °C";
const fs::path kFonts = "/usr/share/fonts/truetype/dejavu";

// Keeps the last error in the variable whose address was given to HPDF_New. The end of the stream
// is left out because Make reads until it gets exactly that status. The handler returns normally,
// so libharu's calls carry on and Make looks at the variable at the end.
void OnError(HPDF_STATUS error, HPDF_STATUS, void* data) {
    if (error != HPDF_STREAM_EOF)
        *static_cast<HPDF_STATUS*>(data) = error;
}

PdfAInfo Info() {
    PdfAInfo info;
    // The ampersand and angle brackets are there to show that the XMP escapes them while the Info
    // dictionary keeps them as they are.
    info.title = "Raport: Zażółć & <gęślą> jaźń";
    info.author = "Jan Kowalski";
    info.subject = "Raport pomiarów temperatury";
    info.keywords = "ID raportu 0123";
    info.creator = "Dazod8O 2.3.0";
    // The first number is milliseconds in UTC, 07:00:05, and the second the offset in minutes that
    // turns it into 08:00:05.
    info.created = {1798873205000, 60}; // 2027-01-02 08:00:05 +01:00
    return info;
}

// The document, its first page in the regular font, the second in bold:
// the saved and mended bytes, or the reason it failed. Without `tellBold`
// MendForPdfA is not told what the bold font drew.
struct Document {
    std::string bytes, problem;
    bool made = false;
};
// Sets the document up through MakePdfA, draws, saves to memory and hands the bytes to
// MendForPdfA. A refusal by MakePdfA skips the drawing and leaves `bytes` empty, `made` false and
// the reason in `problem`; the document is freed either way.
Document Make(const fs::path& icc, bool tellBold = true) {
    Document d;
    HPDF_STATUS error = HPDF_OK;
    HPDF_Doc pdf = HPDF_New(OnError, &error);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    // libharu knows the name "UTF-8" only after this call, so it comes before the encoder is set
    // and before the fonts are fetched with it.
    HPDF_UseUTFEncodings(pdf);
    HPDF_SetCurrentEncoder(pdf, "UTF-8");
    if (MakePdfA(pdf, Info(), icc, d.problem)) {
        // HPDF_TRUE embeds the font program, which PDF/A demands of every font used.
        const char* regularName =
            HPDF_LoadTTFontFromFile(pdf, (kFonts / "DejaVuSans.ttf").string().c_str(), HPDF_TRUE);
        const char* boldName = HPDF_LoadTTFontFromFile(
            pdf, (kFonts / "DejaVuSans-Bold.ttf").string().c_str(), HPDF_TRUE);
        HPDF_Font regular = HPDF_GetFont(pdf, regularName, "UTF-8");
        HPDF_Font bold = HPDF_GetFont(pdf, boldName, "UTF-8");
        // Filled per font handle while drawing, so that MendForPdfA learns which characters each
        // font was used for.
        DrawnCharacters drawn;
        for (const auto& [font, text] : {std::pair{regular, kRegularText}, {bold, kBoldText}}) {
            HPDF_Page page = HPDF_AddPage(pdf);
            HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, font, 14);
            HPDF_Page_SetRGBFill(page, 0.2f, 0.4f, 0.6f);
            HPDF_Page_TextOut(page, 50, 700, text.c_str());
            HPDF_Page_EndText(page);
            if (font == regular || tellBold)
                AddDrawn(drawn[font], text);
        }
        EXPECT_EQ(HPDF_SaveToStream(pdf), HPDF_OK);
        // Goes back to the start of the saved stream, so that the loop below reads the file whole.
        HPDF_ResetStream(pdf);
        for (HPDF_STATUS status = HPDF_OK; status == HPDF_OK;) {
            HPDF_BYTE buffer[65536];
            // Goes in as the room in the buffer and comes out as the bytes read. A file of 150000
            // bytes takes three rounds: 65536, 65536 and 18928, the last with HPDF_STREAM_EOF. The
            // append comes before the status is tested, so that this short last piece is kept.
            HPDF_UINT32 size = sizeof buffer;
            status = HPDF_ReadFromStream(pdf, buffer, &size);
            d.bytes.append(reinterpret_cast<const char*>(buffer), size);
        }
        d.made = MendForPdfA(d.bytes, drawn, d.problem);
    }
    // Holds for refused documents too: a refusal must come as a reason in `problem`, not as an
    // error inside libharu.
    EXPECT_EQ(error, HPDF_OK);
    HPDF_Free(pdf);
    return d;
}

// The CIDs expected in a font's set. They can be compared with CidSets directly because a
// character's CID in these fonts is its code point.
std::set<char32_t> CodePoints(const std::string& text) {
    std::set<char32_t> codes{0}; // .notdef, in every font program
    AddDrawn(codes, text);
    return codes;
}

// Each embedded font's /CIDSet as the CIDs its bits name, by font name
// without the subset tag, from qpdf's plain rewrite of the file.
std::map<std::string, std::set<char32_t>> CidSets(const fs::path& pdf, const fs::path& folder) {
    const fs::path plain = folder / "plain.pdf";
    // The rewrite uncompresses the streams, and with object streams disabled every descriptor
    // stands as plain text between "obj" and "endobj", where the search below can find it.
    EXPECT_EQ(RunCommand("qpdf --qdf --object-streams=disable '" + pdf.string() + "' '" +
                             plain.string() + "'",
                         folder)
                  .code,
              0);
    const std::string text = ReadAll(plain);
    std::map<std::string, std::set<char32_t>> sets;
    const std::regex descriptor("/Type /FontDescriptor");
    const std::regex cidSet("/CIDSet ([0-9]+) 0 R"), name("/FontName /[A-Z]{6}\\+([^\\s/]+)");
    for (std::size_t at = text.find(" obj\n"); at != std::string::npos;
         at = text.find(" obj\n", at + 1)) {
        // The matches below point into this string, so it has to live as long as they are used.
        const std::string object = text.substr(at, text.find("endobj", at) - at);
        std::smatch set, font;
        if (!std::regex_search(object, descriptor))
            continue;
        EXPECT_TRUE(std::regex_search(object, set, cidSet)) << object;
        EXPECT_TRUE(std::regex_search(object, font, name)) << object;
        // The EXPECTs above do not stop the function; without this, an unmatched group would be
        // used to build the qpdf command.
        if (set.empty() || font.empty())
            continue;
        const Ran bits = RunCommand("qpdf --show-object=" + set[1].str() +
                                        " --filtered-stream-data '" + plain.string() + "'",
                                    folder);
        EXPECT_EQ(bits.code, 0) << bits.err;
        std::set<char32_t>& cids = sets[font[1].str()];
        // The highest bit of each byte comes first. For "A", 65, that is byte 65 / 8 = 8 and bit
        // 65 % 8 = 1, so the mask is 0x80 >> 1 = 0x40.
        for (std::size_t i = 0; i < bits.out.size() * 8; ++i)
            if (static_cast<unsigned char>(bits.out[i / 8]) & (0x80 >> (i % 8)))
                cids.insert(static_cast<char32_t>(i));
    }
    return sets;
}

TEST(PdfA, ADocumentPassesTheValidatorAndReadsBackWithItsDescriptionAndFonts) {
    Folder folder;
    const Document d = Make(DefaultIccProfile());
    ASSERT_TRUE(d.made) << d.problem;
    const fs::path pdf = folder.path / "pdfa.pdf";
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before any tool opens it.
    std::ofstream(pdf, std::ios::binary) << d.bytes;
    const std::string file = "'" + pdf.string() + "'";

    // PDFBox's own PDF/A-1b validator.
    const Ran preflight =
        RunCommand("java -cp /usr/share/java/preflight.jar:/usr/share/java/pdfbox2.jar:"
                   "/usr/share/java/fontbox2.jar:/usr/share/java/xmpbox.jar:"
                   "/usr/share/java/commons-logging.jar:/usr/share/java/javax.activation.jar:"
                   "/usr/share/java/jaxb-api.jar org.apache.pdfbox.preflight.Validator_A1b " +
                       file,
                   folder.path);
    EXPECT_EQ(preflight.code, 0) << preflight.out << preflight.err;
    EXPECT_NE(preflight.out.find("is a valid PDF/A-1b file"), std::string::npos) << preflight.out;

    const Ran check = RunCommand("qpdf --check " + file, folder.path);
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos)
        << check.out;

    // The Info dictionary and the XMP say the same, the XMP escaped.
    const Ran info = RunCommand("pdfinfo -isodates " + file, folder.path);
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.err, "");
    for (const char* line : {"Title:           Raport: Zażółć & <gęślą> jaźń\n",
                             "Author:          Jan Kowalski\n", "Creator:         Dazod8O 2.3.0\n",
                             "CreationDate:    2027-01-02T08:00:05+01\n", "Metadata Stream: yes\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
    const Ran meta = RunCommand("pdfinfo -meta " + file, folder.path);
    EXPECT_EQ(meta.err, "");
    for (const char* part :
         {"pdfaid:part='1' pdfaid:conformance='B'",
          "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Raport: Zażółć &amp; &lt;gęślą&gt; "
          "jaźń</rdf:li>",
          "<dc:creator><rdf:Seq><rdf:li>Jan Kowalski</rdf:li>",
          "<xmp:CreateDate>2027-01-02T08:00:05+01:00</xmp:CreateDate>"})
        EXPECT_NE(meta.out.find(part), std::string::npos) << part << "\n" << meta.out;

    const Ran fonts = RunCommand("pdffonts " + file, folder.path);
    EXPECT_EQ(WithoutToUnicodeWarnings(fonts.err), "");
    // The two "yes" columns are pdffonts' "emb" and "sub": the font is embedded, and as a subset.
    // The leading newline ties the match to the start of a row.
    const std::regex font("\n(HPDF[A-Z]{2}\\+DejaVuSans[^ ]*) +CID TrueType +Identity-H +yes yes");
    EXPECT_EQ(std::distance(std::sregex_iterator(fonts.out.begin(), fonts.out.end(), font),
                            std::sregex_iterator()),
              2)
        << fonts.out;

    const Ran text = RunCommand("pdftotext -enc UTF-8 " + file + " -", folder.path);
    EXPECT_EQ(WithoutToUnicodeWarnings(text.err), "");
    // pdftotext ends each page with a form feed, so this also checks that each text is on its own
    // page, in order.
    EXPECT_EQ(text.out, kRegularText + "\n\n\f" + kBoldText + "\n\n\f");

    // Each font lists exactly the characters drawn with it.
    const auto sets = CidSets(pdf, folder.path);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets.at("DejaVuSans,Book"), CodePoints(kRegularText));
    EXPECT_EQ(sets.at("DejaVuSans-Bold,Bold"), CodePoints(kBoldText));

    const Ran trailer = RunCommand("qpdf --show-object=trailer " + file, folder.path);
    // Two identifiers of 16 bytes each, written as 32 hexadecimal digits; PDF/A requires the entry
    // in the trailer.
    EXPECT_TRUE(
        std::regex_search(trailer.out, std::regex("/ID \\[ ?<[0-9a-f]{32}> ?<[0-9a-f]{32}> ?\\]")))
        << trailer.out;
}

TEST(PdfA, AProfileOtherThanVersion2RgbOrAFontNotAccountedForIsRefusedInPolish) {
    Folder folder;
    // colord's sRGB is version 4, which PDF/A-1 does not take.
    std::string v4 = ReadAll(DefaultIccProfile());
    // An ICC header is 128 bytes long, so byte 8 surely exists.
    ASSERT_GT(v4.size(), 128u);
    // Byte 8 of the header is the profile's major version. The rest stays as in the accepted
    // profile, so the version alone can be the cause of the refusal.
    v4[8] = 4;
    const fs::path icc = folder.path / "v4.icc";
    std::ofstream(icc, std::ios::binary) << v4;
    Document d = Make(icc);
    EXPECT_FALSE(d.made);
    EXPECT_NE(d.problem.find("nie jest profilem barw RGB w wersji 2"), std::string::npos)
        << d.problem;
    // Nothing was written under this name, so the profile cannot be opened.
    d = Make(folder.path / "brak.icc");
    EXPECT_NE(d.problem.find("Nie ma profilu barw"), std::string::npos) << d.problem;

    // The profile is good here, so the refusal comes from MendForPdfA, after drawing: the bold
    // font is in the file but has no entry among the drawn characters.
    d = Make(DefaultIccProfile(), false);
    EXPECT_FALSE(d.made);
    EXPECT_EQ(d.problem, "Nie wiadomo, jakie znaki narysowano czcionką DejaVuSans-Bold,Bold.");
}

} // namespace
