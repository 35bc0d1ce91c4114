// The toolkit's own texts (the buttons of message boxes and dialogs) in Polish.
#pragma once

namespace dazod8o {

// Loads the toolkit's Polish catalogue, where it is installed. The C locale
// stays: numbers keep their decimal point in files and in the chart.
void UsePolishToolkitTexts();

// GTK's own dialogs (the file chooser, its questions) in Polish on any
// desktop: before the toolkit starts. Only the messages' locale changes.
void UsePolishGtkTexts();

} // namespace dazod8o
