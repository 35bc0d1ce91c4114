// What the extended page shows once it has read out the simulated
// thermometer's registers as the simulator starts them.
#pragma once

#include "FrameFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <wx/textctrl.h>

inline std::string Text(wxTextCtrl* field) {
    return std::string(field->GetValue().utf8_str());
}

inline void ExpectTheSimulatorsRegistersShown() {
    EXPECT_EQ(Text(Controls().deviceNumberText), "D8O-0042");
    EXPECT_EQ(Text(Controls().versionText), "2.03");
    EXPECT_EQ(Text(Controls().periodHoursText), "00");
    EXPECT_EQ(Text(Controls().periodMinutesText), "01");
    EXPECT_EQ(Text(Controls().periodSecondsText), "30");
    EXPECT_EQ(Text(Controls().cycleStartDateText), "2014-01-06");
    EXPECT_EQ(Text(Controls().cycleStartTimeText), "08:30:00");
    EXPECT_EQ(Text(Controls().measurementNumberText), "123");
}
