// Turning a dial request ("delphi:" link text) into a business code and a
// number with its prefixes. No widgets here: the settings are handed in.
#pragma once

#include <QChar>
#include <QString>
#include <optional>

namespace dialing
{

// The prefix settings, as read from the configuration window at the moment
// of decoding.
struct DialPrefixSettings {
    bool addOutsidePrefix = false; // Check_0
    QString outsidePrefix; // edit_zero
    bool hideCallerId = false; // Check_masque
    QString hidingCode; // edit_3651
};

struct DecodedDialRequest {
    QString businessCode; // may be empty
    QString number; // with the outside-line prefix (and hiding code)
    bool patient = false;
};

// Field number index (from 1) of text: field k is what stands between
// separator k-1 and separator k. Characters after the last separator form no
// field; with fewer than index separators the result is empty. Nothing is
// trimmed.
QString ExtractField(const QString &text, QChar separator, int index);

// One left-to-right pass removing every non-overlapping occurrence of
// pattern, letter case ignored. What a removal joins is not scanned again.
QString removeEvery(const QString &text, const QString &pattern);

// The payload ready to be split: the browser's escape of the field separator
// ("%7C") turned back into "|", then "%20", blanks and dots removed. Four
// passes in this order, each as removeEvery does it.
QString cleanPayload(const QString &payload);

// Decodes a request text whose first schemeLength characters are the scheme
// prefix (skipped whatever they are). Nothing when the payload is empty
// once cleaned: such a request is dropped.
std::optional<DecodedDialRequest> decodeDialRequest(
    const QString &text, qsizetype schemeLength, const DialPrefixSettings &settings);

} // namespace dialing
