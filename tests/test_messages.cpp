/*
 * Checks the texts the user sees: the box shown for each status number, the gauge's reset, and the
 * language of GTK's own dialogs. The box tests make a ModalAnswers object before the call, then
 * compare the dialogs it has seen with a table of captions, texts and icons. Numbers outside the
 * table must show nothing. The last test reads the process's language settings without setting
 * them.
 */
#include "FrameFixture.h"

#include "FrameFixture.h"
#include "toolkit/ProceduryOgolne.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <libintl.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>

using namespace dazod8o;

namespace {

struct ExpectedMessage {
    unsigned number;
    const char* caption;
    const char* text;
    long icon;
};

const ExpectedMessage kExpected[] = {
    {0, "BŁĄD!",
     "Połączenie z urządzeniem nie zostało ustanowione.\n"
     "Proszę sprawdzić urządzenie kabel ponownie je podłączyć\n"
     "i jeszcze raz wybrać zakładkę Pomiary Rozszerzone.",
     wxICON_ERROR},
    {1, "INFORMACJA",
     "Urządzenie pracuje w trybie Dazod8O.\n"
     "Powinno zostać skonfigurowane do pracy \n"
     "w Trybie Rozszerzonym i ponownie włączone.",
     wxICON_INFORMATION},
    {2, "INFORMACJA",
     "Trwa rejestracja termometrów, po jej zakończeniu\n"
     "można ponownie wybrać zakładkę Pomiary Rozszerzone.",
     wxICON_INFORMATION},
    {3, "INFORMACJA", "Ustawienia zostały zmienione", wxICON_INFORMATION},
    {4, "BŁĄD!", "Błędny parametr", wxICON_ERROR},
    {8, "BŁĄD!", "Urządzenie nie odpowiada,\nnależy sprawdzić podłączenie.", wxICON_ERROR},
};

// Only these style bits are compared: an extra Cancel or Yes/No button or a wrong icon fails,
// while other style flags are ignored.
const long kButtonsAndIcon = wxOK | wxCANCEL | wxYES_NO | wxICON_MASK;

} // namespace

using StatusMessages = MainWindowTest;

TEST_F(StatusMessages, EachNumberShowsItsBox) {
    for (const ExpectedMessage& expected : kExpected) {
        // New for each number, so Seen holds this message alone and entry 0 is its box.
        ModalAnswers answers;
        ProceduryOgolne().ShowStatusMessage(expected.number);
        ASSERT_EQ(answers.Seen().size(), 1u) << expected.number;
        const SeenDialog& box = answers.Seen()[0];
        EXPECT_EQ(box.caption, wxString::FromUTF8(expected.caption)) << expected.number;
        EXPECT_EQ(box.message, wxString::FromUTF8(expected.text)) << expected.number;
        EXPECT_EQ(box.style & kButtonsAndIcon, wxOK | expected.icon) << expected.number;
    }
}

TEST_F(StatusMessages, NumbersWithoutAMessageShowNothing) {
    ModalAnswers answers;
    for (unsigned number : {5u, 6u, 7u, 9u, 100u, 0xFFFFFFFFu})
        ProceduryOgolne().ShowStatusMessage(number);
    EXPECT_TRUE(answers.Seen().empty());
}

TEST_F(StatusMessages, ProgressResetDropsTheGaugeToZero) {
    // Starts away from zero, so a reset that does nothing would be seen.
    Controls().gauge->SetValue(40);
    ProceduryOgolne(Controls().gauge).UpdateProgress(1, 0);
    EXPECT_EQ(Controls().gauge->GetValue(), 0);
    EXPECT_EQ(Controls().gauge->GetRange(), 100);
    ProceduryOgolne(Controls().gauge).UpdateProgress(1, 0);
    EXPECT_EQ(Controls().gauge->GetValue(), 0);
}

// GTK's own dialogs (the file chooser's buttons, its replace question) take
// their texts from its catalogue: Polish whatever the desktop's language,
// while numbers keep the decimal point that files and parsers need.
TEST(ToolkitLanguage, GtkDialogsSpeakPolishAndNumbersKeepTheirPoint) {
    const struct {
        const char* english;
        const char* polish;
    } texts[] = {{"_Cancel", "_Anuluj"}, {"_Save", "_Zapisz"}, {"_Open", "_Otwórz"}};
    // dgettext gives back the English key when it finds no translation, so a missing Polish
    // catalogue fails here.
    for (const auto& text : texts)
        EXPECT_STREQ(dgettext("gtk30", text.english), text.polish);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 21.5);
    EXPECT_STREQ(printed, "21.5");
    // With a decimal comma in force strtod would stop at the point and give 21.
    EXPECT_EQ(std::strtod("21.5", nullptr), 21.5);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}
