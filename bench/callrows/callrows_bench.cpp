// Cost of one line event carried to its call row, with 200 calls on the line
// and the main window shown on its calls face: each iteration puts every call
// on hold at the desk telephone and takes it off hold again. Each state report
// (and each feature change the exchange reports for the other calls) crosses
// from the provider's worker thread to the GUI thread, finds its row among
// the 200 and redraws it. Reported: microseconds per delivered event.
#include "agenda/pageopener.h"
#include "app/mainform.h"
#include "config/form1.h"
#include "simexchange/simexchange.h"
#include "simexchange/simprovider.h"
#include "tapi/deviceregistry.h"
#include "telephony/calldisplay.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <functional>
#include <memory>

namespace
{

constexpr int Calls = 200;
const QString Desk = QStringLiteral("Bench");

struct Setup {
    sim::SimExchange exchange;
    tapi::DeviceRegistry registry;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TMainForm> form;
    QList<tapi::ProviderCallId> ids;
    long events = 0; // line events delivered to the window
    long heldEvents = 0; // state reports of ONHOLD
    long unheldEvents = 0;

    Setup()
    {
        exchange.deskIdleDelay = -1;
        sim::addSimulatedLine(registry, &exchange, Desk);
        form = std::make_unique<TMainForm>(&registry);
        form1 = std::make_unique<TForm1>();
        form->setForm1(form1.get());
        form->Timer1->stop();
        form->Timer2->stop();
        form1->ValueListEditor1.setContent("0499000111=Cabinet Martin\n");
        form1->ValueListEditor2.setContent("0611000100=Durand Paul\n");
        tapi::TTapiLine *line = form->TapiLine1;
        auto counted = [this](auto &handler) {
            handler = [this, inner = handler](auto... args) {
                ++events;
                inner(args...);
            };
        };
        counted(line->OnNewCall);
        counted(line->OnCallInfo);
        line->OnCallState
            = [this, inner = line->OnCallState](tapi::TTapiLine *l, tapi::TTapiCall *c, uint32_t s) {
                  ++events;
                  heldEvents += s == tapi::LINECALLSTATE_ONHOLD;
                  unheldEvents += s == tapi::LINECALLSTATE_CONNECTED;
                  inner(l, c, s);
              };
        form->ComboBox_Line->setCurrentIndex(1);
        emit form->ComboBox_Line->activated(1);
        form->Button2->click();
        form->show();
        for (int i = 0; i < Calls; ++i) {
            sim::IncomingCall in;
            in.callerNumber = QStringLiteral("0611%1").arg(i, 6, 10, QLatin1Char('0'));
            in.callerName = QStringLiteral("Caller %1").arg(i);
            in.calledNumber = QStringLiteral("0499000111");
            in.calledName = QStringLiteral("Accueil");
            const auto id = exchange.ring(Desk, in);
            exchange.pickup(id);
            ids << id;
        }
        waitFor([this] { return unheldEvents >= Calls; });
    }
    ~Setup() { form.reset(); }

    static void waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (clock.elapsed() > 60000) {
                fprintf(stderr, "callrows_bench: events did not arrive\n");
                std::exit(1);
            }
        }
    }
};

void BM_CallRowEvents(benchmark::State &state)
{
    Setup s;
    if (s.form->CallDisplayCount() != Calls) {
        state.SkipWithError("not one row per call");
        return;
    }
    const long eventsBefore = s.events;
    for (auto _ : state) {
        const long held = s.heldEvents;
        for (tapi::ProviderCallId id : s.ids)
            s.exchange.holdAtDesk(id);
        Setup::waitFor([&] { return s.heldEvents >= held + Calls; });
        const long unheld = s.unheldEvents;
        for (tapi::ProviderCallId id : s.ids)
            s.exchange.unholdAtDesk(id);
        Setup::waitFor([&] { return s.unheldEvents >= unheld + Calls; });
    }
    const double events = double(s.events - eventsBefore);
    state.counters["events"] = benchmark::Counter(events);
    state.counters["per_event"]
        = benchmark::Counter(events, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rows"] = s.form->CallDisplayCount();
    state.SetItemsProcessed(int64_t(events));
}
BENCHMARK(BM_CallRowEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    agenda::setPageOpener([](const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
