// The choice of the line device and the line's events, routed to the rows.
#include "app/mainform.h"
#include "calldisplay.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTelephony, "ringlet.telephony")

namespace
{
const QString NoLine = QStringLiteral("- Aucun -");
}

// Switches the line to the device called name (empty: no line). An
// exception while opening leaves at once, rows not rebuilt.
void TMainForm::SelectLine(const QString &name)
{
    TapiLine1->setActive(false);
    for (int i = 0; i < CallDisplayCount(); ++i)
        CallDisplayAt(i)->Call = nullptr;
    TapiLine1->setDeviceName(name);
    int index = 0;
    for (int i = 0; i < ComboBox_Line->count(); ++i) {
        if (ComboBox_Line->itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    }
    ComboBox_Line->setCurrentIndex(index);
    TapiLine1->setActive(!TapiLine1->DeviceName().isEmpty());
    RefreshCallDisplays();
}

void TMainForm::ComboBox_LineChange()
{
    const QString text = ComboBox_Line->currentText();
    if (text != NoLine) {
        SelectLine(text);
        setHeight(117);
    } else {
        SelectLine(QString());
    }
}

void TMainForm::Action_MakeCallExecute()
{
    const QString number = Edit_PhoneNo->text();
    if (number.isEmpty())
        return;
    try {
        TapiLine1->MakeCall(number);
    } catch (const tapi::ETapiError &e) {
        Label5->setText(e.message());
    } catch (const std::exception &e) {
        Label5->setText(QString::fromLocal8Bit(e.what()));
    }
}

void TMainForm::TapiLine1NewCall(tapi::TTapiLine *, tapi::TTapiCall *call)
{
    TFrameCallDisplay *row = DisplayForCall(call);
    row->UpdateDisplay();
    row->UpdateActions();
}

void TMainForm::TapiLine1CallState(tapi::TTapiLine *, tapi::TTapiCall *call, uint32_t)
{
    TFrameCallDisplay *row = DisplayForCall(call);
    row->UpdateDisplay();
    row->UpdateActions();
}

void TMainForm::TapiLine1CallInfo(tapi::TTapiLine *, tapi::TTapiCall *call, uint32_t)
{
    DisplayForCall(call)->UpdateDisplay();
}

void TMainForm::TapiLine1Disconnected(tapi::TTapiLine *, tapi::TTapiCall *call)
{
    RemoveCallDisplay(call);
}

void TMainForm::TapiLine1Idle(tapi::TTapiLine *, tapi::TTapiCall *call)
{
    RemoveCallDisplay(call);
}

void TMainForm::TapiLine1CallEnd(tapi::TTapiLine *, tapi::TTapiCall *call)
{
    RemoveCallDisplay(call);
}

void TMainForm::TapiLine1CallDeallocate(tapi::TTapiLine *, tapi::TTapiCall *call)
{
    RemoveCallDisplay(call);
}

// The service closed the line: its calls are already freed. The rows become
// free rows (blank, actions off) and stay in place; the line stays closed
// until the user chooses a device again.
void TMainForm::TapiLine1LineClosed(tapi::TTapiLine *, const QString &reason)
{
    qCInfo(lcTelephony).noquote() << "line closed by the service:" << reason;
    for (int i = 0; i < CallDisplayCount(); ++i)
        CallDisplayAt(i)->ClearDisplay();
}
