// The pool of call rows: the children of the calls panel that are rows, in
// child order. The window grows by one row height per row created and
// shrinks by one per row removed.
#include "app/mainform.h"
#include "calldisplay.h"

#include <algorithm>

namespace
{

template <typename F> void forEachRow(const QWidget *panel, F &&f)
{
    for (QObject *child : panel->children()) {
        if (auto *row = qobject_cast<TFrameCallDisplay *>(child)) {
            if (!f(row))
                return;
        }
    }
}

template <typename P> TFrameCallDisplay *firstRow(const QWidget *panel, P &&predicate)
{
    TFrameCallDisplay *found = nullptr;
    forEachRow(panel, [&](TFrameCallDisplay *row) {
        if (!predicate(row))
            return true;
        found = row;
        return false;
    });
    return found;
}

} // namespace

int TMainForm::CallDisplayCount() const
{
    int count = 0;
    forEachRow(Panel_Calls, [&count](TFrameCallDisplay *) {
        ++count;
        return true;
    });
    return count;
}

TFrameCallDisplay *TMainForm::CallDisplayAt(int index) const
{
    int i = 0;
    return firstRow(Panel_Calls, [&i, index](TFrameCallDisplay *) { return i++ == index; });
}

TFrameCallDisplay *TMainForm::newCallDisplay()
{
    auto *row = new TFrameCallDisplay(this, m_form1, Panel_Calls);
    row->show();
    return row;
}

// The row of the call; else the first free row; else a new row at the bottom.
// One scan: a free row before the call's own row is the one taken.
TFrameCallDisplay *TMainForm::DisplayForCall(tapi::TTapiCall *call)
{
    TFrameCallDisplay *found = nullptr;
    forEachRow(Panel_Calls, [&](TFrameCallDisplay *row) {
        if (row->Call == call) {
            found = row;
            if (row->Align != TFrameCallDisplay::TAlign::alTop) {
                row->Align = TFrameCallDisplay::TAlign::alTop;
                ArrangeCallDisplays();
            }
            return false;
        }
        if (row->Call.isNull()) {
            found = row;
            row->Call = call;
            return false;
        }
        return true;
    });
    if (found)
        return found;
    TFrameCallDisplay *row = newCallDisplay();
    row->Align = TFrameCallDisplay::TAlign::alBottom;
    row->Call = call;
    ArrangeCallDisplays();
    setHeight(Height() + TFrameCallDisplay::RowHeight);
    return row;
}

// Takes the row out of the panel at once; the object itself goes when
// control is back in the event loop, so that an action of the row that is
// still on the stack returns into a live object (it checks and stops).
void TMainForm::destroyCallDisplay(TFrameCallDisplay *row, bool changeHeight)
{
    const bool wasLast = CallDisplayCount() == 1;
    row->markRemoved();
    row->hide();
    row->Call = nullptr;
    row->setParent(nullptr);
    row->deleteLater();
    ArrangeCallDisplays();
    if (!changeHeight)
        return;
    setHeight(Height() - TFrameCallDisplay::RowHeight);
    if (wasLast)
        trimWorkingSet();
}

void TMainForm::RemoveCallDisplay(tapi::TTapiCall *call)
{
    if (!call)
        return;
    if (TFrameCallDisplay *row
        = firstRow(Panel_Calls, [call](TFrameCallDisplay *r) { return r->Call == call; }))
        destroyCallDisplay(row, true);
}

// The sweep: one free or finished row.
void TMainForm::Remove()
{
    auto finished = [](TFrameCallDisplay *r) { return !r->Call || !r->Call->IsActive(); };
    if (TFrameCallDisplay *row = firstRow(Panel_Calls, finished))
        destroyCallDisplay(row, true);
}

void TMainForm::Timer1Timer()
{
    if (CallDisplayCount() > 0)
        Remove();
}

// Rebuilds the rows from the calls of the line as it is now.
void TMainForm::RefreshCallDisplays()
{
    const std::vector<tapi::TTapiCall *> calls = TapiLine1->Calls();
    QList<TFrameCallDisplay *> stale;
    forEachRow(Panel_Calls, [&](TFrameCallDisplay *row) {
        if (row->Call.isNull() || std::find(calls.begin(), calls.end(), row->Call.data()) == calls.end())
            stale.append(row);
        return true;
    });
    for (TFrameCallDisplay *row : stale)
        destroyCallDisplay(row, false);
    for (tapi::TTapiCall *call : calls) {
        TFrameCallDisplay *row = DisplayForCall(call);
        row->UpdateDisplay();
        row->UpdateActions();
    }
    if (CallDisplayCount() == 0)
        DisplayForCall(nullptr);
}

void TMainForm::ArrangeCallDisplays()
{
    if (!Panel_Calls)
        return;
    const int w = Panel_Calls->width();
    const int h = TFrameCallDisplay::RowHeight;
    QList<TFrameCallDisplay *> bottom;
    int top = 0;
    forEachRow(Panel_Calls, [&](TFrameCallDisplay *row) {
        if (row->Align == TFrameCallDisplay::TAlign::alTop) {
            row->setGeometry(0, top, w, h);
            top += h;
        } else {
            bottom.append(row);
        }
        return true;
    });
    int y = std::max(top, Panel_Calls->height() - int(bottom.size()) * h);
    for (TFrameCallDisplay *row : bottom) {
        row->setGeometry(0, y, w, h);
        y += h;
    }
}
