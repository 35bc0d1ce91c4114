/*
 * Launches the link worker and starts the 50 ms poll timer whatever the launch returns.
 */
#include "app/Timery.h"
#include "serial/LinkWorker.h"
#include "uart/ObslugaUART.h"

using namespace dazod8o;

bool StartLinkWorker() {
    const bool started = LaunchLinkWorker();
    Timery().StartPollTimer(50);
    return started;
}
