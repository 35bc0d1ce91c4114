#include "extended/TrybSerwisowy.h"

// TODO: to be filled with the extended-mode session.
void TrybSerwisowy::StartExtendedSession() {}
