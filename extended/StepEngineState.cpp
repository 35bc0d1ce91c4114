/*
 * Holds the script and the engine's position, which starts null and counts as idle only on
 * EndOfScript.
 */
#include "extended/StepEngineState.h"

std::uint8_t stepScript[kStepScriptSize] = {};
std::uint8_t* currentStep = nullptr;

namespace dazod8o {

void IdleStepEngine() {
    stepScript[0] = EndOfScript;
    currentStep = &stepScript[0];
}

bool StepEngineIdle() {
    return currentStep != nullptr && *currentStep == EndOfScript;
}

} // namespace dazod8o
