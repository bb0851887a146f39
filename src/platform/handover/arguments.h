// The dial request text of a messenger, from its command line.
#pragma once

#include <string>

namespace handover
{

// An argument with its double quotes dropped.
std::string withoutQuotes(const char *argument);

// Arguments 1 to the last, in order, joined with nothing between them and
// with their double quotes dropped. The shell (or xdg-open) has already split
// the command line at its blanks, so the blanks between arguments are gone
// and the blanks inside a quoted argument stay.
std::string joinArguments(int argc, const char *const *argv);

} // namespace handover
