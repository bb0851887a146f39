// The main window: a small stay-on-top tool window with two faces (options and
// calls), the call-row pool, the activity log and the line.
#pragma once

#include "tapi/tapiline.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TForm1;
class TFrameCallDisplay;

// The prefix of the dial requests that the agenda's links carry.
extern QString UrlPrefix;

class TMainForm final : public QWidget
{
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
    QLabel *Label1 = nullptr; // "TSP :"
    QComboBox *ComboBox_Line = nullptr;
    QLabel *Label2 = nullptr; // "Transparence"
    QLabel *Label4 = nullptr;
    QSlider *TrackBar1 = nullptr;
    QPushButton *Button3 = nullptr; // "Configuration"
    QPushButton *Button2 = nullptr; // "ok"
    QLabel *Label3 = nullptr; // hidden "Tel."
    QLineEdit *Edit_PhoneNo = nullptr;
    QPushButton *Button1 = nullptr; // hidden "Appeler"
    QCheckBox *reconn_1 = nullptr;
    QWidget *Panel_Calls = nullptr;
    QTabWidget *PageControl1 = nullptr; // hidden
    QTreeWidget *ListView_Log = nullptr;
    QWidget *Panel3 = nullptr;
    QCheckBox *CheckBox_TapiMessages = nullptr;
    QCheckBox *CheckBox_CallStates = nullptr;
    QCheckBox *CheckBox_CallInfos = nullptr;
    QPushButton *Button_ClearProt = nullptr;
    QTimer *Timer1 = nullptr; // 30 s sweep
    QTimer *Timer2 = nullptr; // list refresh once, 1 s after start
    QAction *Action_MakeCall = nullptr;
    QList<QPixmap> ImageList_Prot; // pictures of the activity log (three)

    // Window height as the user sees it, frame included (see mainform.cpp).
    int Height() const;
    void setHeight(int height);
    // Opacity of the window, 60..255.
    int AlphaBlendValue() const { return m_alphaBlendValue; }

    // Hand-over: a dial request from a messenger (runs Devant, then decoding).
    void WMDialRequest(const QString &text);
    void Devant();
    // Outgoing call sequence (dialing/makecall.cpp).
    void makecall(const QString &businessCode, const QString &number);

    // The application-wide catch point reports here.
    void ApplicationEvents1Exception(const QString &message);
    // Runs a handler of this window; an exception it raises ends in
    // ApplicationEvents1Exception (and on standard error).
    void runHandler(const std::function<void()> &handler);

    // Faces and window handlers
    void Image1Click();
    void Button2Click();
    void TrackBar1Change();
    void Panel_CallsMouseDown();
    void Button3Click();
    void Timer2Timer();

    // Activity log
    void AddLog(const QString &text, QChar kind);
    void AddLogFmt(const QString &format, const QVariantList &args, QChar kind);
    void Button_ClearProtClick();
    static int LogImageIndex(const QString &text, QChar kind);
    static QString FormatLog(const QString &format, const QVariantList &args);

    // Row pool
    int CallDisplayCount() const;
    TFrameCallDisplay *CallDisplayAt(int index) const;
    TFrameCallDisplay *DisplayForCall(tapi::TTapiCall *call);
    void RemoveCallDisplay(tapi::TTapiCall *call);
    void Remove();
    void Timer1Timer();
    void RefreshCallDisplays();
    // Places the rows in the calls panel: top-aligned rows from the top,
    // bottom-aligned rows from the bottom, both in child order.
    void ArrangeCallDisplays();

    // Line selection and line events
    void SelectLine(const QString &name);
    void ComboBox_LineChange();
    void Action_MakeCallExecute();
    void TapiLine1NewCall(tapi::TTapiLine *sender, tapi::TTapiCall *call);
    void TapiLine1CallState(tapi::TTapiLine *sender, tapi::TTapiCall *call, uint32_t callState);
    void TapiLine1CallInfo(tapi::TTapiLine *sender, tapi::TTapiCall *call, uint32_t infoState);
    void TapiLine1Disconnected(tapi::TTapiLine *sender, tapi::TTapiCall *call);
    void TapiLine1Idle(tapi::TTapiLine *sender, tapi::TTapiCall *call);
    void TapiLine1CallEnd(tapi::TTapiLine *sender, tapi::TTapiCall *call);
    void TapiLine1CallDeallocate(tapi::TTapiLine *sender, tapi::TTapiCall *call);
    void TapiLine1LineClosed(tapi::TTapiLine *sender, const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate();
    void buildHeader();
    void buildOptionsFace();
    void buildCallsPanel();
    void buildLogPage();
    void setUpLine();
    void arrangeFaces();
    TFrameCallDisplay *newCallDisplay();
    void destroyCallDisplay(TFrameCallDisplay *row, bool changeHeight);
    void trimWorkingSet();

    TForm1 *m_form1 = nullptr;
    int m_alphaBlendValue = 255;
};
