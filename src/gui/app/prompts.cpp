/*
 * Keeps a queue of scripted answers and a list of every prompt asked, both function-local statics
 * shared by the three prompts. Each prompt records itself first, then, if an answer is queued,
 * takes the front one and returns it without showing a box; otherwise it shows a modal box. The
 * front answer goes to whichever prompt comes next, whatever its kind, and showMessage throws it
 * away.
 */
#include "prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <deque>

namespace prompts
{
namespace
{
std::deque<Scripted> &script()
{
    static std::deque<Scripted> queue;
    return queue;
}
QStringList &records()
{
    static QStringList list;
    return list;
}
std::optional<Scripted> takeScripted()
{
    if (script().empty())
        return std::nullopt;
    Scripted next = script().front();
    script().pop_front();
    return next;
}
} // namespace

bool askYesNo(QWidget *parent, const QString &text)
{
    records().append(QStringLiteral("question: ") + text);
    if (auto scripted = takeScripted())
        return scripted->yes;
    QMessageBox box(
        QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.exec();
    // Any way of closing other than the Yes button gives false.
    return box.clickedButton() == yes;
}

void showMessage(QWidget *parent, const QString &text)
{
    records().append(QStringLiteral("message: ") + text);
    if (takeScripted())
        return;
    QMessageBox box(
        QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

std::optional<QString> inputText(
    QWidget *parent, const QString &caption, const QString &prompt, const QString &initial)
{
    records().append(QStringLiteral("input: ") + caption + QLatin1Char('/') + prompt);
    // A queued nullopt reads as a cancel.
    if (auto scripted = takeScripted())
        return scripted->text;
    bool ok = false;
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, initial, &ok);
    // Cancel gives nullopt; OK on an empty field gives an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

void scriptAnswer(const Scripted &answer)
{
    script().push_back(answer);
}
void clearScript()
{
    script().clear();
}
QStringList history()
{
    return records();
}
void clearHistory()
{
    records().clear();
}

} // namespace prompts
