// Inside of TTapiLine, shared by its source files.
#pragma once

#include "tapiline.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <exception>
#include <memory>

class QEventLoop;

Q_DECLARE_LOGGING_CATEGORY(lcTapi)

namespace tapi
{

// One request waiting for its reply. Held by the waiting caller as well, so
// it outlives the line if the line goes away during the wait.
struct Pending {
    int id = 0;
    RequestKind kind = RequestKind::Open;
    ProviderCallId call = 0;
    ProviderCallId other = 0;
    bool done = false;
    QString error; // full message when the request failed
    ProviderCallId newCall = 0;
    QEventLoop *loop = nullptr;
};

struct TTapiLine::Private {
    TTapiLine *q = nullptr;
    DeviceRegistry *registry = nullptr;
    int device = -1;
    QString nameWritten;
    bool active = false;
    bool opening = false; // calls reported now were there before the line opened
    QThread *thread = nullptr;
    TapiProvider *provider = nullptr; // lives on thread
    QObject *session = nullptr; // context of the provider's connections
    std::vector<TTapiCall *> calls; // in order of arrival
    int nextRequestId = 1;
    int lastRequestId = 0;
    QHash<int, std::shared_ptr<Pending>> pending;

    void start(std::unique_ptr<TapiProvider> provider);
    void close();
    void failPending(const QString &why);
    void failPendingFor(ProviderCallId id);
    static void finish(Pending &p, const QString &error, ProviderCallId newCall = 0);
    int nextId();
    void post(const ProviderRequest &req);
    ProviderCallId send(ProviderRequest req, bool wait);
    void sendAsync(RequestKind kind, ProviderCallId call);

    void onReply(int id, const QString &error, ProviderCallId newCall);
    void onReport(const ProviderCallSnapshot &s, bool infoChanged);
    void onClosedByService(const QString &reason);
    void scheduleAutoFree(TTapiCall *call);
    void scheduleAutoDrop(TTapiCall *call);

    TTapiCall *findCall(ProviderCallId id) const;
    TTapiCall *callFor(ProviderCallId id, bool create);
    void freeCall(TTapiCall *call);

    // Runs an event handler; whatever it throws is logged and dropped.
    template <typename Handler, typename... Args>
    static void fire(const char *event, const Handler &handler, Args... args)
    {
        if (!handler)
            return;
        try {
            handler(args...);
        } catch (const std::exception &e) {
            qCWarning(lcTapi).noquote() << event << "handler raised:" << e.what();
        } catch (...) {
            qCWarning(lcTapi).noquote() << event << "handler raised an unknown exception";
        }
    }
};

} // namespace tapi
