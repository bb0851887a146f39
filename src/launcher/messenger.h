// A start while an instance runs, with a request on its command line: hands
// the request to the running instance and waits until it has been handled.
#pragma once

#include <string>

// Exit code of the process: 0 when the running instance handled the request.
int runMessenger(const std::string &dir, const std::string &request);
