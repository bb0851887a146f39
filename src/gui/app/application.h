// The application object of a full instance: the one place where an exception
// that no handler caught ends up, so that it never unwinds through the event
// loop. Its message goes to the main window's status label and to stderr.
#pragma once

#include <QApplication>
#include <functional>

class TRingletApplication final : public QApplication
{
    Q_OBJECT
public:
    TRingletApplication(int &argc, char **argv);

    // Where reports go besides stderr: the main window's status label.
    using Reporter = std::function<void(const QString &message)>;
    void setExceptionReporter(Reporter reporter) { m_reporter = std::move(reporter); }

    bool notify(QObject *receiver, QEvent *event) override;

    // Reports an exception that no handler caught.
    void reportException(const QString &message);

private:
    Reporter m_reporter;
};
