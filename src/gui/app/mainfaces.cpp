// The main window's two faces, its transparency, the configuration window,
// the hand-over entry and the catch point for exceptions.
#include "config/form1.h"
#include "dialing/dialrequest.h"
#include "mainform.h"
#include "system/workingset.h"
#include "telephony/calldisplay.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <exception>

Q_LOGGING_CATEGORY(lcMainForm, "ringlet.app")

// To the options face. The sweep of the rows stops here for good.
void TMainForm::Image1Click()
{
    Panel1->hide();
    Panel2->show();
    Panel_Calls->hide();
    arrangeFaces();
    Timer1->stop();
    setHeight(117);
}

// To the calls face.
void TMainForm::Button2Click()
{
    Panel2->hide();
    Panel1->show();
    Panel_Calls->show();
    arrangeFaces();
    setHeight(CallDisplayCount() * TFrameCallDisplay::RowHeight + 45);
    trimWorkingSet();
    if (CallDisplayCount() > 0)
        CallDisplayAt(0)->UpdateActions();
}

void TMainForm::TrackBar1Change()
{
    m_alphaBlendValue = TrackBar1->value();
    setWindowOpacity(m_alphaBlendValue / 255.0);
    Label4->setText(QString::number(m_alphaBlendValue));
    Label4->adjustSize();
}

// A press on the empty part of the calls panel makes the window opaque; the
// slider keeps its place.
void TMainForm::Panel_CallsMouseDown()
{
    m_alphaBlendValue = 255;
    setWindowOpacity(1.0);
}

void TMainForm::Button3Click()
{
    if (m_form1)
        m_form1->show();
}

// Once, a second after start: the configuration window's "Rafraichir SDA".
void TMainForm::Timer2Timer()
{
    Timer2->stop();
    if (m_form1 && m_form1->Button2)
        m_form1->Button2->click();
}

void TMainForm::Devant()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TMainForm::WMDialRequest(const QString &text)
{
    Devant();
    DecodeDialRequest(*this, text);
}

void TMainForm::ApplicationEvents1Exception(const QString &message)
{
    Label5->setText(message);
}

void TMainForm::runHandler(const std::function<void()> &handler)
{
    QString message;
    try {
        handler();
        return;
    } catch (const tapi::ETapiError &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown exception");
    }
    qCWarning(lcMainForm).noquote() << message;
    ApplicationEvents1Exception(message);
}

// Trims the working set of the program's own process, found by the file name
// of its executable.
void TMainForm::trimWorkingSet()
{
    LibererProcessus(workingset::ownExecutableName());
}
