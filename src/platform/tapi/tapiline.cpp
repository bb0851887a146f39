// The line: devices, opening and closing, synchronous requests.
#include "tapiline.h"

#include "deviceregistry.h"
#include "tapilineprivate.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

// Category ringlet.tapi with info as its default level, so the debug messages below (late replies,
// forgotten calls, auto-drops) stay hidden unless enabled, while info and warnings show.
Q_LOGGING_CATEGORY(lcTapi, "ringlet.tapi", QtInfoMsg)

namespace tapi
{

TTapiLine::TTapiLine(QObject *parent, DeviceRegistry *registry)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    // Registered before any connection is made, because the provider's queued signals carry these
    // types from the worker thread to the GUI thread.
    qRegisterMetaType<tapi::ProviderCallSnapshot>();
    qRegisterMetaType<tapi::ProviderRequest>();
    qRegisterMetaType<tapi::ProviderCallId>("tapi::ProviderCallId");
    d->q = this;
    d->registry = registry ? registry : DeviceRegistry::defaultRegistry();
}

TTapiLine::~TTapiLine()
{
    // Failing pending requests first gives their waiters the "destroyed" message; close() would
    // otherwise fail them with its own "closed" text. Each waiter holds its Pending by shared_ptr,
    // so it outlives this object.
    d->failPending(QStringLiteral("the line was destroyed before the reply came"));
    d->close();
}

DeviceRegistry *TTapiLine::registry() const
{
    return d->registry;
}

QStringList TTapiLine::DeviceList() const
{
    return d->registry->deviceNames();
}

QString TTapiLine::DeviceName() const
{
    // With no matching device, the name as last written is returned, so an unknown name reads back
    // unchanged.
    return d->device >= 0 ? d->registry->deviceName(d->device) : d->nameWritten;
}

void TTapiLine::setDeviceName(const QString &name)
{
    const QStringList names = DeviceList();
    int found = -1;
    // Matching ignores case and takes the first hit; an empty name or no match leaves found at -1,
    // which setActive(true) then rejects with an ETapiError.
    if (!name.isEmpty()) {
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].compare(name, Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        }
    }
    // Only a change of device index closes the line: writing the same device name again, even in
    // different case, keeps an open line open.
    if (found != d->device && d->active)
        d->close(); // a line stays on the device it was opened on
    d->device = found;
    d->nameWritten = name;
}

bool TTapiLine::Active() const
{
    return d->active;
}

void TTapiLine::setActive(bool active)
{
    if (!active) {
        d->close();
        return;
    }
    if (d->active)
        return;
    if (d->device < 0) {
        throw ETapiError(d->nameWritten.isEmpty()
                ? QStringLiteral("lineOpen: no line device is selected")
                : QStringLiteral("lineOpen: no line device is called \"%1\"").arg(d->nameWritten));
    }
    QString error;
    // A null provider means no thread was started yet, so nothing has to be closed before
    // throwing.
    std::unique_ptr<TapiProvider> provider = d->registry->createProvider(d->device, &error);
    if (!provider)
        throw ETapiError(QStringLiteral("lineOpen failed: %1").arg(error));
    d->start(std::move(provider));

    uint32_t privileges = 0;
    if (Privileges.None)
        privileges |= LINECALLPRIVILEGE_NONE;
    if (Privileges.Monitor)
        privileges |= LINECALLPRIVILEGE_MONITOR;
    if (Privileges.Owner)
        privileges |= LINECALLPRIVILEGE_OWNER;

    // The guard tells whether the line itself survived: send() runs a nested event loop in which
    // an event handler may delete this object.
    QPointer<TTapiLine> self(this);
    // While opening is set, onReport lists the calls the provider reports before the Open reply
    // without firing any call event.
    d->opening = true;
    try {
        ProviderRequest req;
        req.kind = RequestKind::Open;
        req.privileges = privileges;
        req.mediaModes = MediaModes;
        d->send(req, true);
    } catch (const ETapiError &) {
        // On failure the half-opened line is closed again, so Active() reads false, and the error
        // goes on to the caller.
        if (self) {
            d->opening = false;
            d->close();
        }
        throw;
    }
    if (self)
        d->opening = false;
}

int TTapiLine::CallCount() const
{
    return int(d->calls.size());
}

TTapiCall *TTapiLine::CallAt(int index) const
{
    return index >= 0 && index < CallCount() ? d->calls[size_t(index)] : nullptr;
}

std::vector<TTapiCall *> TTapiLine::Calls() const
{
    return d->calls;
}

TTapiCall *TTapiLine::MakeCall(const QString &number, uint32_t countryCode)
{
    Q_UNUSED(countryCode); // the destination is always dialled as given
    QPointer<TTapiLine> self(this);
    ProviderRequest req;
    req.kind = RequestKind::MakeCall;
    req.text = number;
    req.mediaModes = CallParams.MediaMode;
    // With SyncMode off, send returns 0 at once and no call object is returned; the call then
    // appears through its first provider report instead. A synchronous reply with newCall 0 also
    // yields nullptr.
    const ProviderCallId id = d->send(req, Options.SyncMode);
    if (!self || id == 0)
        return nullptr;
    // The provider may have reported the call before replying; callFor then returns that existing
    // object rather than a second one.
    TTapiCall *call = d->callFor(id, true);
    // Calls made here are marked owned, so scheduleAutoDrop posts no SetOwner request before
    // dropping them.
    call->setOwned(true);
    return call;
}

int TTapiLine::LastRequestID() const
{
    return d->lastRequestId;
}

// Waits for the reply only when Options.SyncMode is set; otherwise it posts the request and
// returns 0.
ProviderCallId TTapiLine::syncRequest(
    RequestKind kind, ProviderCallId call, ProviderCallId other, const QString &text)
{
    ProviderRequest req;
    req.kind = kind;
    req.call = call;
    req.otherCall = other;
    req.text = text;
    return d->send(req, Options.SyncMode);
}

// --- Private ---------------------------------------------------------------

void TTapiLine::Private::start(std::unique_ptr<TapiProvider> p)
{
    // The provider leaves the unique_ptr here because its deletion happens later on the worker
    // thread, inside close().
    thread = new QThread(q);
    thread->setObjectName(QStringLiteral("TapiLineWorker"));
    thread->start();
    provider = p.release();
    provider->moveToThread(thread);
    // A fresh session object per opening is the receiver context of all four connections, so
    // deleting it in close() disconnects them.
    session = new QObject(q);
    active = true;

    // Queued explicitly: a provider may also emit from another thread than
    // its own, and events must always reach the GUI thread one at a time.
    // Events of an earlier session still queued when the line was closed are
    // left unheard.
    QObject *const s = session;
    QObject::connect(
        provider, &TapiProvider::requestCompleted, s,
        [this, s](int id, const QString &error, ProviderCallId newCall) {
            if (s == session)
                onReply(id, error, newCall);
        },
        Qt::QueuedConnection);
    QObject::connect(
        provider, &TapiProvider::callReported, s,
        [this, s](const ProviderCallSnapshot &snapshot, bool info) {
            if (s == session)
                onReport(snapshot, info);
        },
        Qt::QueuedConnection);
    // Only logged: the line's call objects are removed by freeCall or close(), not by this signal.
    QObject::connect(
        provider, &TapiProvider::callGone, s,
        [](ProviderCallId id) { qCDebug(lcTapi) << "provider forgot call" << id; }, Qt::QueuedConnection);
    QObject::connect(
        provider, &TapiProvider::lineClosedByService, s,
        [this, s](const QString &reason) {
            if (s == session)
                onClosedByService(reason);
        },
        Qt::QueuedConnection);
}

void TTapiLine::Private::close()
{
    // Returns at once when nothing was started, so the destructor and repeated setActive(false) do
    // nothing more.
    if (!provider && !thread)
        return;
    active = false;
    opening = false;
    // Not deleted at once: close() may run inside one of its own events.
    if (session)
        session->deleteLater();
    session = nullptr;
    failPending(QStringLiteral("the line was closed before the reply came"));

    // Every call object goes at once, without call events.
    std::vector<TTapiCall *> gone;
    // Swapped out first: calls is already empty while the objects are deleted, and unlike freeCall
    // no OnCallDeallocate fires.
    gone.swap(calls);
    for (TTapiCall *c : gone)
        delete c;

    if (provider) {
        TapiProvider *p = provider;
        provider = nullptr;
        // BlockingQueuedConnection runs close() and the destructor on the worker thread, as the
        // provider contract asks, and returns only when both are done, before the thread is
        // stopped.
        QMetaObject::invokeMethod(
            p,
            [p] {
                p->close();
                delete p;
            },
            Qt::BlockingQueuedConnection);
    }
    // The thread must have finished before it is deleted; deleting a running QThread is a fatal
    // error in Qt.
    thread->quit();
    thread->wait();
    delete thread;
    thread = nullptr;
}

void TTapiLine::Private::failPending(const QString &why)
{
    // Copy then clear: the set to fail is fixed before any finish runs, and pending is already
    // empty for whatever runs next.
    const auto all = pending;
    pending.clear();
    for (const auto &p : all)
        finish(*p, QStringLiteral("%1: %2 (request %3)").arg(requestFunctionName(p->kind), why).arg(p->id));
}

void TTapiLine::Private::failPendingFor(ProviderCallId id)
{
    // Fails every pending request that names the released call as its call or its other call (such
    // as the held call of a SwapHold), leaving the others waiting.
    for (auto it = pending.begin(); it != pending.end();) {
        const std::shared_ptr<Pending> p = *it;
        if (p->call == id || p->other == id) {
            it = pending.erase(it);
            finish(*p,
                QStringLiteral("%1: the call was released before the reply came (request %2)")
                    .arg(requestFunctionName(p->kind))
                    .arg(p->id));
        } else {
            ++it;
        }
    }
}

void TTapiLine::Private::finish(Pending &p, const QString &error, ProviderCallId newCall)
{
    // finish only marks the entry and quits the loop; the waiting send() reads done, error and
    // newCall once its loop has returned.
    p.done = true;
    p.error = error;
    p.newCall = newCall;
    if (p.loop)
        p.loop->quit();
}

int TTapiLine::Private::nextId()
{
    const int id = nextRequestId;
    // Ids wrap from INT_MAX back to 1, never to 0 or a negative value, keeping requestId positive
    // as ProviderRequest documents.
    nextRequestId = nextRequestId == std::numeric_limits<int>::max() ? 1 : nextRequestId + 1;
    return id;
}

void TTapiLine::Private::post(const ProviderRequest &req)
{
    TapiProvider *p = provider;
    // The request is copied into the lambda, and the queued invocation runs provider->request on
    // the worker thread, in posting order.
    QMetaObject::invokeMethod(
        p, [p, req] { p->request(req); }, Qt::QueuedConnection);
}

ProviderCallId TTapiLine::Private::send(ProviderRequest req, bool wait)
{
    const QString function = requestFunctionName(req.kind);
    // Checked before an id is taken, so a refused request leaves LastRequestID unchanged.
    if (!active || !provider)
        throw ETapiError(QStringLiteral("%1: the line is not open").arg(function));

    req.requestId = nextId();
    lastRequestId = req.requestId;
    auto p = std::make_shared<Pending>();
    p->id = req.requestId;
    p->kind = req.kind;
    p->call = req.call;
    p->other = req.otherCall;
    // Requests not waited for are not entered in pending, so onReply logs their reply as not
    // awaited. Open is awaited even with wait false.
    if (!wait && req.kind != RequestKind::Open) {
        post(req); // the reply is not waited for; it is dropped when it comes
        return 0;
    }
    // Entered before posting, so the reply, which is handled on this thread, always finds its
    // entry.
    pending.insert(p->id, p);
    post(req);

    // Wait for the reply while the GUI thread goes on handling its events.
    const int timeout = q->Options.ReplyTimeout;
    QPointer<TTapiLine> self(q);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A negative ReplyTimeout becomes a 0 ms timer, which ends the wait at once unless the reply
    // is handled first; the message still shows the configured value.
    timer.start(std::max(0, timeout));
    p->loop = &loop;
    if (!p->done)
        loop.exec();
    p->loop = nullptr;

    // On timeout the entry is removed only while the line still exists; a reply arriving later is
    // then logged and dropped by onReply.
    if (!p->done) {
        if (self)
            self->d->pending.remove(p->id);
        throw ETapiError(
            QStringLiteral("%1: no reply within %2 ms (request %3)").arg(function).arg(timeout).arg(p->id),
            p->id);
    }
    if (!p->error.isEmpty())
        throw ETapiError(p->error, p->id);
    if (self)
        self->d->lastRequestId = p->id; // a request made inside the wait may have changed it
    return p->newCall;
}

void TTapiLine::Private::onReply(int id, const QString &error, ProviderCallId newCall)
{
    auto it = pending.find(id);
    if (it == pending.end()) {
        qCDebug(lcTapi) << "reply to request" << id << "comes too late or was not awaited:" << error;
        return;
    }
    const std::shared_ptr<Pending> p = *it;
    pending.erase(it);
    // The provider's bare error text is wrapped with function name and request id, e.g.
    // "lineAnswer failed (request 7): LINEERR_OPERATIONFAILED"; an empty text means success.
    const QString message = error.isEmpty() ? QString()
                                            : QStringLiteral("%1 failed (request %2): %3")
                                                  .arg(requestFunctionName(p->kind))
                                                  .arg(p->id)
                                                  .arg(error);
    finish(*p, message, newCall);
}

void TTapiLine::Private::onClosedByService(const QString &reason)
{
    qCInfo(lcTapi).noquote() << "the service closed line" << q->DeviceName() << ":" << reason;
    // Reached from inside one of the session's own queued events, which is why close() only calls
    // deleteLater on the session.
    close();
    fire("OnLineClosed", q->OnLineClosed, q, reason);
}

TTapiCall *TTapiLine::Private::findCall(ProviderCallId id) const
{
    // Linear search in arrival order; provider ids are unique per provider instance, so at most
    // one object matches.
    for (TTapiCall *c : calls) {
        if (c->providerId() == id)
            return c;
    }
    return nullptr;
}

TTapiCall *TTapiLine::Private::callFor(ProviderCallId id, bool create)
{
    TTapiCall *c = findCall(id);
    if (!c && create) {
        // Appended at the end, so CallAt's index keeps the order of arrival.
        c = new TTapiCall(q, id);
        calls.push_back(c);
    }
    return c;
}

void TTapiLine::Private::freeCall(TTapiCall *call)
{
    // The handler may delete the call itself; the guard then stops freeCall from touching it
    // again.
    QPointer<TTapiCall> guard(call);
    fire("OnCallDeallocate", q->OnCallDeallocate, q, call);
    if (!guard)
        return;
    // Requests still waiting on this call are failed before the object goes, so their callers do
    // not wait out the reply timeout.
    failPendingFor(call->providerId());
    auto it = std::find(calls.begin(), calls.end(), call);
    if (it != calls.end())
        calls.erase(it);
    delete call;
}

} // namespace tapi
