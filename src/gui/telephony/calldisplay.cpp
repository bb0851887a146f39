// A call row: its controls and how it shows its call.
#include "calldisplay.h"

#include "app/mainform.h"
#include "config/form1.h"
#include "glyphs.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace
{

// Set on a call once the pickup rule has opened its agenda page.
constexpr char PickupOpenedProperty[] = "ringlet_pickupOpened";

QAction *newAction(QObject *parent, const char *name, const QString &caption)
{
    // The object name identifies the action among the row's children; most captions are empty
    // because the buttons show only a glyph.
    auto *action = new QAction(caption, parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

void setColours(QLabel *label, const QColor &text, const QColor &background)
{
    // A QLabel paints no background of its own: the Window colour shows only once auto-fill is on.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Window, background);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
}

} // namespace

TFrameCallDisplay::TFrameCallDisplay(TMainForm *mainForm, TForm1 *form1, QWidget *parent)
    : QWidget(parent)
    , m_mainForm(mainForm)
    , m_form1(form1)
{
    // The width of 343 is only a start value; resizeEvent stretches the panel and the wide button
    // to whatever width the calls panel gives the row.
    resize(343, RowHeight);
    Panel_Background = new QWidget(this);
    Panel_Background->setObjectName(QStringLiteral("Panel_Background"));
    Panel_Background->setGeometry(0, 0, 343, RowHeight);
    // The labels are children of this panel, so the white fill is the row's background behind
    // them.
    QPalette white = Panel_Background->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel_Background->setPalette(white);
    Panel_Background->setAutoFillBackground(true);

    Action_AnswerCall = newAction(this, "Action_AnswerCall", QString());
    Action_AnswerCall->setIcon(QIcon(glyphs::answerCall()));
    Action_CancelCall = newAction(this, "Action_CancelCall", QString());
    Action_CancelCall->setIcon(QIcon(glyphs::hangUpCall()));
    Action_CancelCall->setToolTip(QStringLiteral("Raccrocher"));
    Action_HoldCall = newAction(this, "Action_HoldCall", QString());
    Action_HoldCall->setIcon(QIcon(glyphs::holdCall()));
    Action_HoldCall->setToolTip(QStringLiteral("Garde"));
    Action_Dial = newAction(this, "Action_Dial", QStringLiteral("Dial"));
    Action_SwapHold = newAction(this, "Action_SwapHold", QStringLiteral("SwapHold"));
    Action_agenda = newAction(this, "Action_agenda", QString());
    // Each button takes its action as default action, so the enabled state that UpdateActions sets
    // on an action greys out its button too.
    connect(Action_AnswerCall, &QAction::triggered, this, &TFrameCallDisplay::DoAnswer);
    connect(Action_CancelCall, &QAction::triggered, this, &TFrameCallDisplay::DoDrop);
    connect(Action_HoldCall, &QAction::triggered, this, &TFrameCallDisplay::DoHold);
    connect(Action_Dial, &QAction::triggered, this, &TFrameCallDisplay::DoDial);
    connect(Action_SwapHold, &QAction::triggered, this, &TFrameCallDisplay::DoSwapHold);
    connect(Action_agenda, &QAction::triggered, this, &TFrameCallDisplay::Action_agendaExecute);

    // In painting order: later ones lie above earlier ones.
    Label_Number = newLabel("Label_Number", 96, 0, true);
    // Address, State, Mode and Detail2 start hidden; State and Mode share the same place.
    Label_Address = newLabel("Label_Address", 424, 8, false);
    Label_Name = newLabel("Label_Name", 96, 16, true);
    Label_State = newLabel("Label_State", 432, 24, false);
    Label_Mode = newLabel("Label_Mode", 432, 24, false);
    Label_Detail2 = newLabel("Label_Detail2", 392, 8, false);
    SpeedButton2 = newButton("SpeedButton2", Action_CancelCall, 63, 30);
    Label1 = newLabel("Label1", 192, 0, true);
    Label2 = newLabel("Label2", 192, 16, true);
    SpeedButton3 = newButton("SpeedButton3", Action_HoldCall, 32, 30);
    SpeedButton1 = newButton("SpeedButton1", Action_AnswerCall, 1, 30);
    // Its start width of 245 is what resizeEvent gives at the start width: 343 - 96 - 2.
    SpeedButton4 = newButton("SpeedButton4", Action_agenda, 96, 245);
    // The call buttons show only a glyph: screen readers get their names.
    SpeedButton1->setAccessibleName(QStringLiteral("Répondre"));
    SpeedButton2->setAccessibleName(QStringLiteral("Raccrocher"));
    SpeedButton3->setAccessibleName(QStringLiteral("Garde"));
    SpeedButton4->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont wide(QStringLiteral("MS Sans Serif"));
    wide.setPixelSize(9);
    SpeedButton4->setFont(wide);
    QPalette text = SpeedButton4->palette();
    // Button text gets the label text colour so the caption reads like the labels around it;
    // showIncoming turns it red for a known caller.
    text.setColor(QPalette::ButtonText, text.color(QPalette::WindowText));
    SpeedButton4->setPalette(text);

    // A new row has no call: its call actions start disabled.
    UpdateActions();
}

TFrameCallDisplay::~TFrameCallDisplay() = default;

QLabel *TFrameCallDisplay::newLabel(const char *name, int left, int top, bool visible)
{
    // Labels must stay direct children of the panel: ClearDisplay blanks only the direct child
    // labels.
    auto *label = new QLabel(Panel_Background);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->setVisible(visible);
    return label;
}

QToolButton *TFrameCallDisplay::newButton(const char *name, QAction *action, int left, int width)
{
    // Every button is 30 high at top 1, leaving a one pixel margin inside the 32 pixel row; only
    // left and width differ.
    auto *button = new QToolButton(Panel_Background);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    button->setDefaultAction(action);
    button->setIconSize(QSize(16, 16));
    button->setGeometry(left, 1, width, 30);
    return button;
}

// A press on the row stays with the row: the panel below only reacts to
// presses on its own empty part.
void TFrameCallDisplay::mousePressEvent(QMouseEvent *event)
{
    // Accepting stops the press from reaching the parent panel.
    event->accept();
}

void TFrameCallDisplay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the panel and the wide button follow the width; the other controls keep their fixed
    // places.
    Panel_Background->setGeometry(0, 0, width(), RowHeight);
    // The wide button is anchored on all four sides.
    SpeedButton4->setGeometry(96, 1, std::max(0, width() - 96 - 2), 30);
}

void TFrameCallDisplay::SetLabel(QLabel *label, const QString &text, bool highlight)
{
    // Positions are fixed and never re-laid out, so each label is sized to its new text.
    label->setText(text);
    label->adjustSize();
    if (!highlight)
        return;
    // A highlighted label with text is white on grey; an empty one is grey on white.
    if (!text.isEmpty())
        setColours(label, Qt::white, QColor(128, 128, 128));
    else
        setColours(label, QColor(128, 128, 128), Qt::white);
}

void TFrameCallDisplay::ClearDisplay()
{
    // Call is cleared first: UpdateDisplay then returns at once and UpdateActions turns every call
    // action off.
    Call = nullptr;
    for (QLabel *label : Panel_Background->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        label->setText(QString());
        label->adjustSize();
    }
    UpdateDisplay();
    UpdateActions();
}

void TFrameCallDisplay::UpdateActions()
{
    const bool hasCall = !Call.isNull();
    // With no call the feature mask is zero, so every feature test below fails.
    const uint32_t features = hasCall ? Call->CallFeatures() : 0;
    // Hold depends only on having a call, not on a feature bit; DoHold picks hold or unhold
    // itself.
    Action_HoldCall->setEnabled(hasCall);
    Action_Dial->setEnabled(hasCall && (features & tapi::LINECALLFEATURE_DIAL));
    Action_CancelCall->setEnabled(hasCall && (features & tapi::LINECALLFEATURE_DROP));
    Action_AnswerCall->setEnabled(hasCall && (features & tapi::LINECALLFEATURE_ANSWER));
    Action_SwapHold->setEnabled(hasCall && (features & tapi::LINECALLFEATURE_SWAPHOLD));
}

void TFrameCallDisplay::UpdateDisplay()
{
    if (!Call)
        return;
    tapi::TTapiCall *call = Call.data();
    SetLabel(Label_Address, call->AddressName(), false);
    // Inbound, outbound or neither: each branch fills the number and name labels its own way.
    if (call->IsInbound()) {
        showIncoming();
        // The pickup rule can trigger the agenda action, which may run events: the row can be
        // freed or its call gone before it returns.
        QPointer<TFrameCallDisplay> self(this);
        applyPickupRule();
        if (!self || !Call)
            return;
    } else if (call->IsOutbound()) {
        const tapi::TPartyId called = call->CalledID();
        SetLabel(Label_Number, called.Number, false);
        SetLabel(Label_Name, called.Name, false);
        // An outbound call has no caller to look up, so the agenda button is hidden.
        SpeedButton4->hide();
    } else {
        SetLabel(Label_Number, QString(), false);
        SetLabel(Label_Name, QString(), false);
        SetLabel(Label1, QString(), false);
        SetLabel(Label2, QString(), false);
    }
    SetLabel(Label_State, call->CallStateText(), true);
    QString mode;
    // A disconnected call shows why it ended; any other shows its media mode only when that is not
    // plain interactive voice.
    if (call->CallState() == tapi::LINECALLSTATE_DISCONNECTED)
        mode = call->CallStateModeText();
    else if (call->MediaMode() != tapi::LINEMEDIAMODE_INTERACTIVEVOICE)
        mode = call->MediaModeText(QStringLiteral(", "));
    SetLabel(Label_Mode, mode, false);
    SetLabel(Label_Detail2, QString(), false);
}

// Caller, SDA and the wide button's caption; a caller found in the phone
// list is marked by the arrow glyph and a red caption.
void TFrameCallDisplay::showIncoming()
{
    const tapi::TPartyId caller = Call->CallerID();
    const tapi::TPartyId called = Call->CalledID();
    SetLabel(Label_Number, caller.Number, false);
    SetLabel(Label_Name, caller.Name, false);
    SetLabel(Label1, called.Number, false);
    SetLabel(Label2, called.Name, false);

    // Caption rules, e.g. called number 201 with no name and 201 listed as "Sales", caller 0612
    // listed as "Client A": the caption goes 201, then "Sales / 0612", then "Sales / Client A",
    // and since the called name is empty it ends as "Client A".
    QString caption = called.Name.isEmpty() ? called.Number : called.Name;
    TForm1 *settings = form1();
    // Without a configuration window both lookups give empty strings and the caption stays the
    // called name or number.
    const QString sda = settings ? settings->ValueListEditor1.value(called.Number) : QString();
    if (!sda.isEmpty())
        caption = sda + QStringLiteral(" / ") + caller.Number;
    const QString who = settings ? settings->ValueListEditor2.value(caller.Number) : QString();
    if (!who.isEmpty()) {
        caption = sda + QStringLiteral(" / ") + who;
        // The arrow is the third picture of the list, used only when the list holds more than two.
        if (settings->ImageList1.size() > 2)
            SpeedButton4->setIcon(QIcon(settings->ImageList1.at(2)));
        QPalette palette = SpeedButton4->palette();
        palette.setColor(QPalette::ButtonText, QColor(255, 0, 0));
        SpeedButton4->setPalette(palette);
        if (caption == called.Name || called.Name.isEmpty())
            caption = who;
    }
    SpeedButton4->setText(caption);
}

// A call picked up at the desk telephone opens the caller's agenda page, when
// so configured: once per call, not again on each redraw.
void TFrameCallDisplay::applyPickupRule()
{
    TForm1 *settings = form1();
    // The checkbox pointer itself is tested, so a window without it counts as the rule being off.
    if (!settings || !settings->Check_sitel || !settings->Check_sitel->isChecked())
        return;
    // The call must still offer answering and already be connected.
    if (!(Call->CallFeatures() & tapi::LINECALLFEATURE_ANSWER)
        || Call->CallState() != tapi::LINECALLSTATE_CONNECTED)
        return;
    // The flag lives on the call, not on the row, and is set before the trigger, so a redraw
    // during the agenda action does not open the page again.
    if (Call->property(PickupOpenedProperty).toBool())
        return;
    Call->setProperty(PickupOpenedProperty, true);
    Action_agenda->trigger();
}
