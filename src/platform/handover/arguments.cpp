/*
 * Rebuilds the dial request text from argv by joining arguments 1 onward with every double quote
 * removed.
 */
#include "arguments.h"

namespace handover
{

std::string withoutQuotes(const char *argument)
{
    std::string text;
    for (const char *p = argument; *p; ++p)
        if (*p != '"')
            text.push_back(*p);
    return text;
}

std::string joinArguments(int argc, const char *const *argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i)
        text += withoutQuotes(argv[i]);
    return text;
}

} // namespace handover
