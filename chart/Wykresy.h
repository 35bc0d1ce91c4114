// The temperature chart.
#pragma once

class wxDC;

class Wykresy {
public:
    virtual ~Wykresy() = default;
    void DrawChart(wxDC& dc);
};
