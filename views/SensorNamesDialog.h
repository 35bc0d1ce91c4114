// "Nazwy czujników": the names a site gives its eight sensors, shown in the
// chart's box, the figures, the picture's legend and the workbook. A name the
// program cannot keep is refused with its reason and the dialog stays open.
#pragma once

#include "readings/SensorNames.h"

#include <array>
#include <wx/dialog.h>

class wxTextCtrl;

namespace dazod8o {

class MeasurementModel;

class SensorNamesDialog : public wxDialog {
public:
    SensorNamesDialog(wxWindow* parent, const SensorNames& names);

    // Reads the fields; false, with the reason in one box, when a name
    // cannot be kept (the first such field then has the focus).
    bool Accept();
    const SensorNames& Names() const { return names_; }

    // sensor 0…7's field, for tests.
    wxTextCtrl* Field(int sensor) const { return fields_[sensor]; }

private:
    SensorNames names_;
    std::array<wxTextCtrl*, 8> fields_{};
};

// Opens the dialog over `parent` with `model`'s names; what the user accepts
// is kept in the configuration file and then shown. Nothing changes when the
// file cannot be written (one box says so) or the dialog is cancelled.
void EditSensorNames(wxWindow* parent, MeasurementModel& model);

} // namespace dazod8o
