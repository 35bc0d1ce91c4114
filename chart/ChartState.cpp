/*
 * Defines the shared sensor mask; zero means no curve is selected.
 */
#include "chart/ChartState.h"

std::uint32_t sensorMask = 0;
