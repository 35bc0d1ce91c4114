#include "chart/Wykresy.h"

// TODO: to be filled with the chart drawing.
void Wykresy::DrawChart(wxDC&) {}
