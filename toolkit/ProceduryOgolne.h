// Numbered status messages and the progress gauge.
#pragma once

struct StatusMessage {
    unsigned number;
    const char* caption; // UTF-8
    const char* text;    // UTF-8
    long style;
};

// The row for `number`, or null when that number has no message.
const StatusMessage* FindStatusMessage(unsigned number);

constexpr int kProgressReset = 1;

class wxGauge;

class ProceduryOgolne {
public:
    // The progress shows on `gauge`, when there is one.
    explicit ProceduryOgolne(wxGauge* gauge = nullptr) : gauge_(gauge) {}
    virtual ~ProceduryOgolne() = default;
    // Modal; returns once the user has closed the box. Unknown numbers show nothing.
    void ShowStatusMessage(unsigned number);
    void UpdateProgress(int mode, int value);

private:
    wxGauge* gauge_;
};
