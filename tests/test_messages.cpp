#include "FrameFixture.h"

#include "services/ControlRegistry.h"
#include "services/ProceduryOgolne.h"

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

const long kButtonsAndIcon = wxOK | wxCANCEL | wxYES_NO | wxICON_MASK;

} // namespace

using StatusMessages = MainWindowTest;

TEST_F(StatusMessages, EachNumberShowsItsBox) {
    for (const ExpectedMessage& expected : kExpected) {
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
    gauge->SetValue(40);
    ProceduryOgolne().UpdateProgress(1, 0);
    EXPECT_EQ(gauge->GetValue(), 0);
    EXPECT_EQ(gauge->GetRange(), 100);
    ProceduryOgolne().UpdateProgress(1, 0);
    EXPECT_EQ(gauge->GetValue(), 0);
}
