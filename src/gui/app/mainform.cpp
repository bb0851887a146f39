// The main window: its construction and the start-up steps.
#include "mainform.h"

#include "telephony/calldisplay.h"
#include "telephony/glyphs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

// Set to "delphi:" by FormCreate at the end of the main window's construction; nothing in this
// file reads it.
QString UrlPrefix;

namespace
{

// The sizes of the window count the frame of a small tool window, as the
// user sees it: 31 pixels of title bar and borders in height, 8 in width.
// Qt sizes the client area, so the frame is taken off here.
constexpr int NonClientHeight = 31;
constexpr int NonClientWidth = 8;
// Outer width, used both for the first size (280 - 8 = 272 client pixels) and to centre the window
// on the screen.
constexpr int DesignedWidth = 280;
// Height that arrangeFaces gives the header strip Panel1 when it is shown.
constexpr int HeaderHeight = 14;
// Height that arrangeFaces gives Panel2; its shown controls end at y 81 (Button3 at 56 plus 25),
// and the hidden ones placed lower fall outside it.
constexpr int OptionsHeight = 91;

// Sets the object name and returns the same pointer, so creating, naming and storing a control fit
// in one expression; the settings code finds controls by these names.
template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// adjustSize fits the label to its caption at creation, so Label4, created empty, stays that small
// until TrackBar1Change sets a number and adjusts it again.
QLabel *label(QWidget *parent, const char *name, const QString &caption, int left, int top)
{
    auto *l = named(new QLabel(caption, parent), name);
    l->move(left, top);
    l->adjustSize();
    return l;
}

void fill(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// The line is made and configured first because FormCreate lists its devices into ComboBox_Line;
// every control must exist before the resize, since resizeEvent runs arrangeFaces over the panels.
TMainForm::TMainForm(tapi::DeviceRegistry *registry, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ringlet"));
    // A tool window does not end the program when closed; this one is the
    // application's main window and does.
    setAttribute(Qt::WA_QuitOnClose, true);
    QFont windowFont = font();
    windowFont.setPixelSize(11);
    setFont(windowFont);
    ImageList_Prot = glyphs::logImages();

    TapiLine1 = new tapi::TTapiLine(this, registry);
    TapiLine1->setObjectName(QStringLiteral("TapiLine1"));
    // Sets media modes, privileges and call options, and binds each line event to the matching
    // TapiLine1 member of this window.
    setUpLine();

    // The hidden log page comes first: the settings file lists the controls
    // in creation order, and its "MainForm" section starts with the log
    // page's check boxes.
    buildLogPage();
    // Creation order also sets stacking: PageControl1, made first, lies beneath Panel_Calls, to
    // which arrangeFaces gives the same rectangle.
    buildHeader();
    buildOptionsFace();
    buildCallsPanel();

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(30000);
    // Each tick runs through runHandler, so an exception from the sweep is shown in Label5 and
    // logged instead of leaving the event loop; Image1Click stops this timer.
    connect(Timer1, &QTimer::timeout, this, [this] { runHandler([this] { Timer1Timer(); }); });
    Timer1->start();
    Timer2 = named(new QTimer(this), "Timer2");
    Timer2->setInterval(1000);
    // Timer2Timer stops the timer on its first tick, so it fires once, and it does nothing if no
    // configuration window has been set by then.
    connect(Timer2, &QTimer::timeout, this, [this] { runHandler([this] { Timer2Timer(); }); });
    Timer2->start();

    Action_MakeCall = named(new QAction(QStringLiteral("MakeCall"), this), "Action_MakeCall");
    connect(Action_MakeCall, &QAction::triggered, this, [this] { Action_MakeCallExecute(); });
    connect(Button1, &QPushButton::clicked, Action_MakeCall, &QAction::trigger);

    // First client size: 272 wide and 146 - 31 = 115 high; FormCreate then calls setHeight(124),
    // leaving 93.
    resize(DesignedWidth - NonClientWidth, 146 - NonClientHeight);
    FormCreate();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // move places the frame, so outer sizes are used: with Height() at 124 the top-left goes
        // 140 pixels left of and 62 above the centre of the available area.
        move(area.center() - QPoint(DesignedWidth / 2, Height() / 2));
    }
}

TMainForm::~TMainForm()
{
    // The rows refer to calls of the line: let them go first.
    delete Panel_Calls;
    Panel_Calls = nullptr;
}

// Stores the configuration window and hands it to each row already in the pool; Button3Click and
// Timer2Timer do nothing while it is null.
void TMainForm::setForm1(TForm1 *form1)
{
    m_form1 = form1;
    for (int i = 0; i < CallDisplayCount(); ++i)
        CallDisplayAt(i)->setForm1(form1);
}

// Builds the header strip: the options glyph stretched across the row, then the status label. The
// header starts hidden and Panel2 is not hidden, so the window opens on the options face.
void TMainForm::buildHeader()
{
    Panel1 = named(new QWidget(this), "Panel1");
    fill(Panel1, QColor(180, 180, 180)); // active border colour
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Image1 = named(new QLabel(Panel1), "Image1");
    Image1->setPixmap(glyphs::showOptions());
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->setToolTip(QStringLiteral("Afficher les options"));
    // A QLabel has no click signal; eventFilter turns a left-button release inside it into
    // Image1Click.
    Image1->installEventFilter(this);
    row->addWidget(Image1, 1);
    Label5 = named(new QLabel(QStringLiteral("Label5"), Panel1), "Label5");
    Label5->hide();
    row->addWidget(Label5);
    Panel1->hide();
}

void TMainForm::buildOptionsFace()
{
    Panel2 = named(new QWidget(this), "Panel2");
    Label1 = label(Panel2, "Label1", QStringLiteral("TSP :"), 8, 9);
    ComboBox_Line = named(new QComboBox(Panel2), "ComboBox_Line");
    ComboBox_Line->setEditable(false);
    ComboBox_Line->setGeometry(39, 5, 202, 21);
    // activated comes only from the user's choice, so FormCreate's setCurrentIndex(-1) and a
    // restore from the settings file do not run ComboBox_LineChange.
    connect(ComboBox_Line, &QComboBox::activated, this,
        [this] { runHandler([this] { ComboBox_LineChange(); }); });

    Label2 = label(Panel2, "Label2", QStringLiteral("Transparence"), 8, 32);
    Label4 = label(Panel2, "Label4", QString(), 80, 32);
    TrackBar1 = named(new QSlider(Qt::Horizontal, Panel2), "TrackBar1");
    TrackBar1->setGeometry(104, 28, 137, 29);
    // The lower bound keeps the window at least 60 / 255, about 24 % opaque.
    TrackBar1->setRange(60, 255);
    // Set before the connection below, so no handler runs and Label4 stays empty until the value
    // first changes.
    TrackBar1->setValue(255);
    TrackBar1->setTickPosition(QSlider::NoTicks);
    // valueChanged also fires for values set by code, such as a restore from the settings file, so
    // those apply the opacity too.
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { runHandler([this] { TrackBar1Change(); }); });

    Button3 = named(new QPushButton(QStringLiteral("Configuration"), Panel2), "Button3");
    Button3->setGeometry(8, 56, 145, 25);
    connect(Button3, &QPushButton::clicked, this, [this] { runHandler([this] { Button3Click(); }); });
    Button2 = named(new QPushButton(QStringLiteral("ok"), Panel2), "Button2");
    Button2->setGeometry(184, 56, 51, 25);
    connect(Button2, &QPushButton::clicked, this, [this] { runHandler([this] { Button2Click(); }); });

    // Kept for the settings file, out of the user's reach.
    Label3 = label(Panel2, "Label3", QStringLiteral("Tel."), 8, 84);
    Label3->hide();
    Edit_PhoneNo = named(new QLineEdit(Panel2), "Edit_PhoneNo");
    Edit_PhoneNo->setGeometry(39, 80, 121, 21);
    Edit_PhoneNo->hide();
    Button1 = named(new QPushButton(QStringLiteral("Appeler"), Panel2), "Button1");
    Button1->setGeometry(168, 80, 67, 21);
    Button1->hide();
    reconn_1 = named(new QCheckBox(QStringLiteral("Reconnexion AUTO TAPI"), Panel2), "reconn_1");
    reconn_1->setGeometry(8, 104, 200, 17);
    reconn_1->hide();
}

void TMainForm::buildCallsPanel()
{
    Panel_Calls = named(new QWidget(this), "Panel_Calls");
    fill(Panel_Calls, Qt::white);
    // eventFilter turns a press on the panel into Panel_CallsMouseDown; the panel stays hidden
    // until Button2Click.
    Panel_Calls->installEventFilter(this);
    Panel_Calls->hide();
}

// Builds three pages, calls, journal and protocol, with every tab hidden, the protocol page
// current and the whole control hidden, so the log is filled but never seen.
void TMainForm::buildLogPage()
{
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->setTabPosition(QTabWidget::West);
    auto *calls = named(new QWidget, "TabSheet1");
    PageControl1->addTab(calls, QStringLiteral("Appels"));
    auto *journal = named(new QWidget, "TabSheet2");
    auto *journalList = named(new QTreeWidget(journal), "ListView_Journal");
    journalList->setHeaderLabels({ QStringLiteral("Date/heure"), QStringLiteral("Appelant"),
        QStringLiteral("Nom"), QStringLiteral("Durée"), QStringLiteral("Direction") });
    const int journalWidths[] = { 100, 100, 100, 80, 80 };
    for (int i = 0; i < 5; ++i)
        journalList->setColumnWidth(i, journalWidths[i]);
    (new QVBoxLayout(journal))->addWidget(journalList);
    PageControl1->addTab(journal, QStringLiteral("Journal"));

    auto *protocol = named(new QWidget, "TabSheet3");
    auto *column = new QVBoxLayout(protocol);
    column->setContentsMargins(0, 0, 0, 0);
    ListView_Log = named(new QTreeWidget(protocol), "ListView_Log");
    ListView_Log->setColumnCount(2);
    ListView_Log->setHeaderLabels({ QStringLiteral("Temps"), QStringLiteral("Message") });
    ListView_Log->setColumnWidth(0, 150);
    ListView_Log->header()->setStretchLastSection(true);
    ListView_Log->setRootIsDecorated(false);
    ListView_Log->setIconSize(QSize(24, 24));
    column->addWidget(ListView_Log, 1);

    Panel3 = named(new QWidget(protocol), "Panel3");
    Panel3->setFixedHeight(54);
    CheckBox_TapiMessages
        = named(new QCheckBox(QStringLiteral("TapiMessages"), Panel3), "CheckBox_TapiMessages");
    CheckBox_TapiMessages->setGeometry(8, 4, 120, 17);
    CheckBox_CallStates = named(new QCheckBox(QStringLiteral("CallStates"), Panel3), "CheckBox_CallStates");
    CheckBox_CallStates->setGeometry(8, 20, 120, 17);
    CheckBox_CallInfos = named(new QCheckBox(QStringLiteral("CallInfos"), Panel3), "CheckBox_CallInfos");
    CheckBox_CallInfos->setGeometry(8, 36, 120, 17);
    Button_ClearProt = named(new QPushButton(QStringLiteral("Clear"), Panel3), "Button_ClearProt");
    Button_ClearProt->setGeometry(136, 14, 75, 25);
    connect(Button_ClearProt, &QPushButton::clicked, this, [this] { Button_ClearProtClick(); });
    column->addWidget(Panel3);
    PageControl1->addTab(protocol, QStringLiteral("Protocole"));
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, false);
    PageControl1->setCurrentIndex(2);
    PageControl1->hide();
}

void TMainForm::setUpLine()
{
    tapi::TTapiLine *line = TapiLine1;
    line->MediaModes
        = tapi::LINEMEDIAMODE_UNKNOWN | tapi::LINEMEDIAMODE_INTERACTIVEVOICE | tapi::LINEMEDIAMODE_DATAMODEM;
    line->Privileges = tapi::TTapiPrivileges { false, false, true, false };
    line->CallOptions.AutoOwner = true;
    line->CallOptions.GatherTerminationDigits = QStringLiteral("*#");
    line->CallParams = tapi::TTapiCallParams { 0, 15, tapi::LINEBEARERMODE_VOICE,
        tapi::LINEMEDIAMODE_INTERACTIVEVOICE, 0 };
    line->Options = tapi::TTapiLineOptions { 10000, true, 500, 500 };

    using namespace std::placeholders;
    line->OnNewCall = std::bind(&TMainForm::TapiLine1NewCall, this, _1, _2);
    line->OnCallState = std::bind(&TMainForm::TapiLine1CallState, this, _1, _2, _3);
    line->OnCallInfo = std::bind(&TMainForm::TapiLine1CallInfo, this, _1, _2, _3);
    line->OnDisconnected = std::bind(&TMainForm::TapiLine1Disconnected, this, _1, _2);
    line->OnIdle = std::bind(&TMainForm::TapiLine1Idle, this, _1, _2);
    line->OnCallEnd = std::bind(&TMainForm::TapiLine1CallEnd, this, _1, _2);
    line->OnCallDeallocate = std::bind(&TMainForm::TapiLine1CallDeallocate, this, _1, _2);
    line->OnLineClosed = std::bind(&TMainForm::TapiLine1LineClosed, this, _1, _2);
}

// Starts the pool with one cleared top-aligned row, fills the line list, sets the height and sets
// the prefix.
void TMainForm::FormCreate()
{
    TFrameCallDisplay *row = newCallDisplay();
    row->Align = TFrameCallDisplay::TAlign::alTop;
    row->ClearDisplay();
    ArrangeCallDisplays();

    ComboBox_Line->addItems(TapiLine1->DeviceList());
    // Inserted after the devices, so "- Aucun -" sits at index 0 and each device moves up by one.
    ComboBox_Line->insertItem(0, QStringLiteral("- Aucun -"));
    // No entry is shown until the settings or the user choose one.
    ComboBox_Line->setCurrentIndex(-1);

    setHeight(124);
    UrlPrefix = QStringLiteral("delphi:");
}

int TMainForm::Height() const
{
    return height() + NonClientHeight;
}

void TMainForm::setHeight(int height)
{
    // Takes the frame off and clamps at zero: setHeight(20) gives a 0-pixel client, not a negative
    // one.
    resize(width(), std::max(0, height - NonClientHeight));
    arrangeFaces(); // a hidden window gets its resize event only when shown
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeFaces();
}

// Header, options and calls panel from the top, in that order; each only
// when shown. The calls panel and the hidden page control take the rest.
void TMainForm::arrangeFaces()
{
    const int w = width();
    int top = 0;
    // isHidden tests only an explicit hide, so the layout is right even before the window is first
    // shown.
    if (!Panel1->isHidden()) {
        Panel1->setGeometry(0, top, w, HeaderHeight);
        top += HeaderHeight;
    }
    if (!Panel2->isHidden()) {
        Panel2->setGeometry(0, top, w, OptionsHeight);
        top += OptionsHeight;
    }
    // With n rows, Button2Click's height n × RowHeight + 45 leaves a client of n × RowHeight + 14,
    // so after the 14-pixel header the calls panel holds exactly n rows.
    const QRect rest(0, top, w, std::max(0, height() - top));
    Panel_Calls->setGeometry(rest);
    PageControl1->setGeometry(rest);
    ArrangeCallDisplays();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release counts only inside the label, so pressing and dragging off it does nothing.
        if (mouse->button() == Qt::LeftButton && Image1->rect().contains(mouse->position().toPoint()))
            runHandler([this] { Image1Click(); });
        return false;
    }
    if (watched == Panel_Calls && event->type() == QEvent::MouseButtonPress)
        runHandler([this] { Panel_CallsMouseDown(); });
    return QWidget::eventFilter(watched, event);
}
