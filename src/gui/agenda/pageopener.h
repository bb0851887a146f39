// Opening an address in the user's web browser, through one replaceable
// opener: the desktop's URL handler in the program, anything in tests.
#pragma once

#include <QString>
#include <functional>

namespace agenda
{

// Raises std::runtime_error (message: why) when the address cannot be opened.
using PageOpener = std::function<void(const QString &address)>;

void openPage(const QString &address);

// Replaces the opener; an empty one restores the desktop's. Returns the
// previous one.
PageOpener setPageOpener(PageOpener opener);

} // namespace agenda
