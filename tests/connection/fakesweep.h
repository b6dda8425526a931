#pragma once

#include "connection/ipsweep.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <utility>
#include <vector>

namespace Connection {

// Answers from a table a turn of the event loop later; addresses not in it stay silent until
// their time-out. With `hold` nothing is answered until release().
class FakePinger : public Pinger
{
public:
    QHash<QString, EchoResult> answers;
    QStringList pinged;
    bool permitted = true;
    bool hold = false;
    int inFlight = 0;
    int maxSeen = 0;
    int cancels = 0;

    bool available(QString *why) override
    {
        if (!permitted && why)
            *why = QStringLiteral("Operation not permitted");
        return permitted;
    }
    void ping(const QString &address, int, std::function<void(const EchoResult &)> done) override
    {
        pinged.append(address);
        maxSeen = qMax(maxSeen, ++inFlight);
        m_pending.emplace_back(address, std::move(done));
        if (!hold)
            QTimer::singleShot(0, &m_context, [this] { release(); });
    }
    void cancelAll() override
    {
        ++cancels;
        m_pending.clear();
        inFlight = 0;
    }
    void release()
    {
        const auto pending = std::exchange(m_pending, {});
        for (const auto &[address, done] : pending) {
            --inFlight;
            EchoResult result = answers.value(address);
            if (result.answered)
                result.address = address;
            done(result);
        }
    }
    int pending() const { return int(m_pending.size()); }

private:
    QObject m_context;
    std::vector<std::pair<QString, std::function<void(const EchoResult &)>>> m_pending;
};

// Names from a table; an address not in it never gets an answer.
class FakeResolver : public Resolver
{
public:
    QHash<QString, QString> names;
    int lookups = 0;
    void reverseLookup(const QString &address, std::function<void(const QString &)> done) override
    {
        ++lookups;
        if (names.contains(address))
            QTimer::singleShot(0, &m_context, [done, name = names.value(address)] { done(name); });
    }
    void cancelAll() override {}

private:
    QObject m_context;
};

} // namespace Connection
