// Extended mode: step engine, register commands and the extended page.
#pragma once

class TrybSerwisowy {
public:
    virtual ~TrybSerwisowy() = default;
    void StartExtendedSession();
};
