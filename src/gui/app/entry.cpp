// The full instance, loaded by the ringlet launcher: the application object,
// the main window first (shown), then the configuration window (hidden), the
// hand-over server, then the event loop.
#include "app/application.h"
#include "app/mainform.h"
#include "app/stopsignals.h"
#include "config/form1.h"
#include "config/svgeditini.h"
#include "handover/handoverserver.h"

#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

namespace
{

// Ends the event loop once the main window has closed (accepted its close).
class TMainFormCloseWatch final : public QObject
{
public:
    TMainFormCloseWatch(TMainForm *mainForm, QObject *parent)
        : QObject(parent)
        , m_mainForm(mainForm)
    {
        mainForm->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_mainForm && event->type() == QEvent::Close) {
            QTimer::singleShot(0, this, [this] {
                if (m_mainForm && !m_mainForm->isVisible())
                    QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    // Held as a QWidget: events still arrive while ~QWidget runs, when the
    // object is no longer a TMainForm.
    QPointer<QWidget> m_mainForm;
};

int runFullInstance(TRingletApplication &application)
{
    app::StopSignals stopSignals;

    // Each window restores its saved control values as it is created; the
    // main window's close then saves them all.
    auto mainForm = std::make_unique<TMainForm>();
    application.setExceptionReporter(
        [form = mainForm.get()](const QString &message) { form->ApplicationEvents1Exception(message); });
    attachFormState(mainForm.get());
    mainForm->show();

    auto form1 = std::make_unique<TForm1>();
    mainForm->setForm1(form1.get());
    attachFormState(form1.get());
    form1->hide();

    auto handover = std::make_unique<handover::HandoverServer>(
        [form = mainForm.get()](const QString &text) { form->WMDialRequest(text); });
    QString why;
    if (!handover->listen(&why))
        std::fprintf(stderr, "ringlet: %s; this instance cannot receive dial requests\n",
            why.toLocal8Bit().constData());

    TMainFormCloseWatch closeWatch(mainForm.get(), nullptr);
    QObject::connect(&stopSignals, &app::StopSignals::stopRequested, mainForm.get(), &QWidget::close);

    const int result = QApplication::exec();
    handover.reset();
    application.setExceptionReporter(nullptr);
    mainForm.reset();
    form1.reset();
    return result;
}

} // namespace

extern "C" Q_DECL_EXPORT int ringlet_gui_main(int argc, char **argv)
{
    TRingletApplication application(argc, argv);
    try {
        return runFullInstance(application);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ringlet: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "ringlet: start-up failed\n");
    }
    return 1;
}
