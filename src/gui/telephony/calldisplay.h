// One call row, 32 pixels high: numbers, names, SDA, answer / hang-up / hold
// buttons and the wide button that opens the caller's agenda page.
#pragma once

#include "tapi/tapicall.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QToolButton;
class TForm1;
class TMainForm;

class TFrameCallDisplay final : public QWidget
{
    Q_OBJECT
public:
    // Where the row sits in the calls panel: top-aligned rows stack from the
    // top, bottom-aligned rows from the bottom.
    enum class TAlign { alTop, alBottom };

    // form1: the configuration window; it is made after the main window, so
    // the first row gets it later through setForm1.
    TFrameCallDisplay(TMainForm *mainForm, TForm1 *form1, QWidget *parent = nullptr);
    ~TFrameCallDisplay() override;

    static constexpr int RowHeight = 32;

    QPointer<tapi::TTapiCall> Call; // nil when the row is free
    TAlign Align = TAlign::alTop;

    QWidget *Panel_Background = nullptr;
    QLabel *Label_Number = nullptr;
    QLabel *Label_Address = nullptr;
    QLabel *Label_Name = nullptr;
    QLabel *Label_State = nullptr;
    QLabel *Label_Mode = nullptr;
    QLabel *Label_Detail2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QToolButton *SpeedButton1 = nullptr; // answer
    QToolButton *SpeedButton2 = nullptr; // hang up
    QToolButton *SpeedButton3 = nullptr; // hold
    QToolButton *SpeedButton4 = nullptr; // wide agenda button
    QAction *Action_AnswerCall = nullptr;
    QAction *Action_CancelCall = nullptr;
    QAction *Action_HoldCall = nullptr;
    QAction *Action_Dial = nullptr;
    QAction *Action_SwapHold = nullptr;
    QAction *Action_agenda = nullptr;

    void ClearDisplay();
    void UpdateDisplay();
    void UpdateActions();
    void SetLabel(QLabel *label, const QString &text, bool highlight);

    void DoAnswer();
    void DoDrop();
    void DoHold();
    void DoDial();
    void DoSwapHold();
    void Action_agendaExecute(); // agenda/agendapage.cpp

    TMainForm *mainForm() const { return m_mainForm; }
    TForm1 *form1() const { return m_form1; }
    void setForm1(TForm1 *form1) { m_form1 = form1; }

    // Set by the pool when it takes the row out of the calls panel; the
    // object itself goes later. An action that waited must not use it.
    void markRemoved() { m_removed = true; }
    bool isRemoved() const { return m_removed; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *newButton(const char *name, QAction *action, int left, int width);
    QLabel *newLabel(const char *name, int left, int top, bool visible);
    void showIncoming();
    void applyPickupRule();

    TMainForm *m_mainForm;
    TForm1 *m_form1;
    bool m_removed = false;
};
