// The main window: a small stay-on-top tool window with two faces (options and
// calls), the call-row pool, the activity log and the line.
#pragma once

#include "tapi/tapiline.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class QTreeWidget;
class TForm1;
class TFrameCallDisplay;

class TMainForm final : public QWidget {
    Q_OBJECT
public:
    // registry: line devices (nullptr: the telephony configuration file).
    explicit TMainForm(tapi::DeviceRegistry *registry = nullptr, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The configuration window, created right after this one.
    void setForm1(TForm1 *form1);
    TForm1 *form1() const { return m_form1; }

    tapi::TTapiLine *TapiLine1 = nullptr;

    // Controls (objectName = the same name)
    QWidget *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label5 = nullptr; // hidden status label
    QWidget *Panel2 = nullptr;
    QComboBox *ComboBox_Line = nullptr;
    QLabel *Label4 = nullptr;
    QSlider *TrackBar1 = nullptr;
    QPushButton *Button3 = nullptr; // "Configuration"
    QPushButton *Button2 = nullptr; // "ok"
    QLineEdit *Edit_PhoneNo = nullptr;
    QCheckBox *reconn_1 = nullptr;
    QWidget *Panel_Calls = nullptr;
    QTreeWidget *ListView_Log = nullptr;
    QCheckBox *CheckBox_TapiMessages = nullptr;
    QCheckBox *CheckBox_CallStates = nullptr;
    QCheckBox *CheckBox_CallInfos = nullptr;
    QPushButton *Button_ClearProt = nullptr;
    QTimer *Timer1 = nullptr; // 30 s sweep
    QTimer *Timer2 = nullptr; // list refresh once, 1 s after start

    // Hand-over: a dial request from a messenger (runs Devant, then decoding).
    void WMDialRequest(const QString &text);
    void Devant();
    // Outgoing call sequence (dialing/makecall.cpp).
    void makecall(const QString &businessCode, const QString &number);

    // The application-wide catch point reports here.
    void ApplicationEvents1Exception(const QString &message);

    // Activity log
    void AddLog(const QString &text, QChar kind);
    void AddLogFmt(const QString &format, const QVariantList &args, QChar kind);

    // Row pool
    int CallDisplayCount() const;
    TFrameCallDisplay *CallDisplayAt(int index) const;
    TFrameCallDisplay *DisplayForCall(tapi::TTapiCall *call);
    void RemoveCallDisplay(tapi::TTapiCall *call);
    void Remove();
    void RefreshCallDisplays();
    void SelectLine(const QString &name);

private:
    TForm1 *m_form1 = nullptr;
};
