/*
 * Starts the poll timer whether or not the worker was launched.
 */
#include "device/ObslugaUART.h"
#include "link/LinkWorker.h"
#include "services/Timery.h"

using namespace dazod8o;

bool StartLinkWorker() {
    const bool started = LaunchLinkWorker();
    Timery().StartPollTimer(50);
    return started;
}
