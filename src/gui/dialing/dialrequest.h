#pragma once

#include <QString>

class TMainForm;

// The decoding step of a received dial request: turns the text into a
// business code and a number, then starts the outgoing call sequence.
void DecodeDialRequest(TMainForm &mainForm, const QString &text);
