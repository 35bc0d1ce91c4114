// The toolkit's own texts (the buttons of message boxes and dialogs) in Polish.
#pragma once

namespace dazod8o {

// Loads the toolkit's Polish catalogue, where it is installed. The C locale
// stays: numbers keep their decimal point in files and in the chart.
void UsePolishToolkitTexts();

} // namespace dazod8o
