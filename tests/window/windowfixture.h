// The main window and the configuration window over an in-process simulated
// exchange with two lines, "Reception" (address 201) and "Office".
#pragma once

#include "agenda/pageopener.h"
#include "app/mainform.h"
#include "config/form1.h"
#include "simexchange/simexchange.h"
#include "simexchange/simprovider.h"
#include "tapi/deviceregistry.h"
#include "telephony/calldisplay.h"

#include <QComboBox>
#include <QList>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

// Writes down each new height of the window as the line's events leave it.
class HeightRecorder final
{
public:
    explicit HeightRecorder(TMainForm *form)
        : m_form(form)
        , m_last(form->Height())
    {
        tapi::TTapiLine *line = form->TapiLine1;
        wrap(line->OnNewCall);
        wrap(line->OnCallState);
        wrap(line->OnCallInfo);
        wrap(line->OnDisconnected);
        wrap(line->OnIdle);
        wrap(line->OnCallEnd);
        wrap(line->OnCallDeallocate);
    }
    QList<int> heights;

private:
    template <typename... A> void wrap(std::function<void(A...)> &handler)
    {
        handler = [this, inner = handler](A... args) {
            inner(args...);
            if (m_form->Height() != m_last)
                heights << (m_last = m_form->Height());
        };
    }
    TMainForm *m_form;
    int m_last;
};

struct WindowFixture {
    sim::SimExchange exchange;
    tapi::DeviceRegistry registry;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TMainForm> form;
    QStringList pages; // agenda pages opened, in order

    // brokenLine: a third device, "Broken", whose provider cannot be made.
    explicit WindowFixture(bool brokenLine = false)
    {
        agenda::setPageOpener([this](const QString &address) { pages << address; });
        exchange.deskIdleDelay = 60000; // only the line's own drop ends a disconnected call
        sim::addSimulatedLine(registry, &exchange, QStringLiteral("Reception"), QStringLiteral("201"));
        sim::addSimulatedLine(registry, &exchange, QStringLiteral("Office"));
        if (brokenLine) {
            tapi::DeviceConfig broken;
            broken.kind = QStringLiteral("no-such-provider");
            broken.name = QStringLiteral("Broken");
            registry.addDevice(broken);
        }
        form = std::make_unique<TMainForm>(&registry);
        form->TapiLine1->Options.ReplyTimeout = 3000;
        form1 = std::make_unique<TForm1>();
        form->setForm1(form1.get());
        form->Timer2->stop(); // the start-up list refresh is tested on its own
    }
    ~WindowFixture()
    {
        form.reset(); // the line goes before the exchange
        agenda::setPageOpener({});
    }

    // The user picks an entry of the line list.
    void choose(const QString &entry)
    {
        const int index = form->ComboBox_Line->findText(entry);
        QVERIFY2(index >= 0, qPrintable(entry));
        form->ComboBox_Line->setCurrentIndex(index);
        emit form->ComboBox_Line->activated(index);
    }

    tapi::ProviderCallId ring(const QString &caller = QStringLiteral("0611223344"),
        const QString &desk = QStringLiteral("Reception"), const QString &sda = QStringLiteral("0499000111"),
        const QString &sdaName = QStringLiteral("Accueil"))
    {
        sim::IncomingCall in;
        in.callerNumber = caller;
        in.callerName = QStringLiteral("Dupont Jean");
        in.calledNumber = sda;
        in.calledName = sdaName;
        return exchange.ring(desk, in);
    }

    tapi::TTapiCall *call(tapi::ProviderCallId id) const
    {
        for (tapi::TTapiCall *c : form->TapiLine1->Calls()) {
            if (c->providerId() == id)
                return c;
        }
        return nullptr;
    }

    // The row showing the call with that provider id, or nullptr.
    TFrameCallDisplay *rowOf(tapi::ProviderCallId id) const
    {
        for (int i = 0; i < form->CallDisplayCount(); ++i) {
            TFrameCallDisplay *row = form->CallDisplayAt(i);
            if (row->Call && row->Call->providerId() == id)
                return row;
        }
        return nullptr;
    }

    uint32_t stateOf(tapi::ProviderCallId id) const
    {
        tapi::TTapiCall *c = call(id);
        return c ? c->CallState() : 0;
    }

    // The messages of the activity log, in order.
    QStringList logLines() const
    {
        QStringList out;
        for (int i = 0; i < form->ListView_Log->topLevelItemCount(); ++i)
            out << form->ListView_Log->topLevelItem(i)->text(1);
        return out;
    }
    // Requests as the exchange recorded them: "lineAnswer call=1 -> ok".
    QStringList requests() const
    {
        QStringList out;
        for (const sim::SimRequestRecord &r : exchange.requestLog()) {
            const QString s = r.toString();
            out << s.mid(s.indexOf(QLatin1Char('#'))).section(QLatin1Char(' '), 1);
        }
        return out;
    }
};
