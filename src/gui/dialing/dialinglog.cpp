/*
 * Defines the logging category lcDialing, named "ringlet.dialing".
 */
#include "dialinglog.h"

Q_LOGGING_CATEGORY(lcDialing, "ringlet.dialing")
