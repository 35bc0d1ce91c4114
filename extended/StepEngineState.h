// Position of the extended-mode step engine in its script.
#pragma once

#include <cstdint>

constexpr std::uint8_t EndOfScript = 127;
constexpr int kStepScriptSize = 256;

extern std::uint8_t stepScript[kStepScriptSize];
extern std::uint8_t* currentStep;

namespace dazod8o {

// Abandons any sequence in progress.
void IdleStepEngine();
bool StepEngineIdle();

} // namespace dazod8o
