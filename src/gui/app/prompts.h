// Message boxes and the input box, with a seam for tests: answers queued with
// scriptAnswer() are taken instead of showing a box, and every box asked for
// is recorded in history().
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace prompts
{

// Yes/No question captioned with the application's title, no icon, buttons
// "&Oui" / "&Non", Yes the default, Escape answers No. True for Yes.
bool askYesNo(QWidget *parent, const QString &text);
// A plain message with an OK button.
void showMessage(QWidget *parent, const QString &text);
// One-line input box; nullopt when cancelled.
std::optional<QString> inputText(
    QWidget *parent, const QString &caption, const QString &prompt, const QString &initial = {});

// Test seam.
struct Scripted {
    bool yes = true; // answer to askYesNo
    std::optional<QString> text; // answer to inputText (nullopt = cancel)
};
void scriptAnswer(const Scripted &answer);
void clearScript();
QStringList history(); // "question: <text>", "message: <text>", "input: <caption>/<prompt>"
void clearHistory();

} // namespace prompts
