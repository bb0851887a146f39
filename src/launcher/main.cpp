// The ringlet executable. A start while a full instance runs, with a non-empty
// first argument, is a messenger: it hands the joined arguments to the running
// instance and ends once they have been handled. Every other start is a full
// instance. The messenger path never loads Qt, so it stays fast.
#include "fullinstance.h"
#include "handover/arguments.h"
#include "handover/rundir.h"
#include "messenger.h"

#include <cstdio>

int main(int argc, char **argv)
{
    std::string error;
    const auto dir = handover::privateDir(&error);
    const int marker = dir ? handover::openMarker(*dir) : -1;
    if (dir && marker < 0)
        error = handover::markerPath(*dir) + " cannot be opened";

    const bool hasRequest = argc > 1 && !handover::withoutQuotes(argv[1]).empty();
    if (hasRequest && marker >= 0 && handover::instanceRunning(marker))
        return runMessenger(*dir, handover::joinArguments(argc, argv));

    // A full instance marks itself as running until it ends (the descriptor
    // stays open; the kernel drops the lock when the process dies).
    if (marker < 0 || !handover::holdMarker(marker))
        std::fprintf(stderr, "ringlet: %s; this instance cannot receive dial requests\n",
            error.empty() ? "the instance marker cannot be locked" : error.c_str());
    return runFullInstance(argc, argv);
}
