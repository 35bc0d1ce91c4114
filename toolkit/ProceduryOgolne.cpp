/*
 * Shows numbered status messages in a box and resets a progress gauge. ShowStatusMessage looks its
 * number up in a fixed table through FindStatusMessage and passes the row's text, caption and
 * style to ShowBox. UpdateProgress is independent of the table.
 */
#include "toolkit/ProceduryOgolne.h"

#include "toolkit/Boxes.h"

#include <wx/gauge.h>

using namespace dazod8o;

namespace {

// Rows are matched by their number field, not by position: 8 is the sixth row, and 5 to 7 have
// none. Keep numbers unique, as the first match wins.
const StatusMessage kMessages[] = {
    {0, "BŁĄD!",
     "Połączenie z urządzeniem nie zostało ustanowione.\nProszę sprawdzić urządzenie kabel "
     "ponownie je podłączyć\ni jeszcze raz wybrać zakładkę Pomiary Rozszerzone.",
     wxOK | wxICON_ERROR},
    {1, "INFORMACJA",
     "Urządzenie pracuje w trybie Dazod8O.\nPowinno zostać skonfigurowane do pracy \nw Trybie "
     "Rozszerzonym i ponownie włączone.",
     wxOK | wxICON_INFORMATION},
    {2, "INFORMACJA",
     "Trwa rejestracja termometrów, po jej zakończeniu\nmożna ponownie wybrać zakładkę Pomiary "
     "Rozszerzone.",
     wxOK | wxICON_INFORMATION},
    {3, "INFORMACJA", "Ustawienia zostały zmienione", wxOK | wxICON_INFORMATION},
    {4, "BŁĄD!", "Błędny parametr", wxOK | wxICON_ERROR},
    {8, "BŁĄD!", "Urządzenie nie odpowiada,\nnależy sprawdzić podłączenie.", wxOK | wxICON_ERROR},
};

} // namespace

const StatusMessage* FindStatusMessage(unsigned number) {
    for (const StatusMessage& message : kMessages)
        if (message.number == number)
            return &message;
    // A non-null result points into the static table, so it stays valid and must not be freed.
    return nullptr;
}

void ProceduryOgolne::ShowStatusMessage(unsigned number) {
    const StatusMessage* message = FindStatusMessage(number);
    if (!message)
        return;
    ShowBox(wxString::FromUTF8(message->text), wxString::FromUTF8(message->caption),
            message->style);
}

void ProceduryOgolne::UpdateProgress(int mode, int value) {
    (void)value; // the only mode in use always resets to 0
    // Other modes, or a missing gauge, change nothing.
    if (mode == kProgressReset && gauge_)
        gauge_->SetValue(0);
}
