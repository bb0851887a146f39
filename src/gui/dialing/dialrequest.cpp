#include "dialrequest.h"

#include "app/mainform.h"

// Filled in by the dialing work: until then a received request is only
// handed here, intact.
void DecodeDialRequest(TMainForm &mainForm, const QString &text)
{
    Q_UNUSED(mainForm);
    Q_UNUSED(text);
}
