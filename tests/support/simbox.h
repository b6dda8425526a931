#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// One simulated Korvex box (sim/korvex-box) for a test: Telnet 23, FTP 21 and HTTP 80 on a
// loopback address of its own, a fresh box tree and log folder in a temporary folder.
// The destructor stops it. Faults and logs are described in sim/README.md.
class SimBox
{
public:
    struct Options
    {
        QString tree;          // serve a copy of this folder instead of the demo tree
        QStringList faults;    // on from the start: "ftp-drop", "ftp-rate=20000", ...
        QStringList arguments; // further options: "--http-auth", "--reboot-delay", "1", ...
        QString address;       // this loopback address only (no retry); empty: one of its own
        // Loopback addresses to try first, in turn, before the automatic ones.
        QStringList addresses;
    };

    SimBox();
    ~SimBox();
    SimBox(const SimBox &) = delete;
    SimBox &operator=(const SimBox &) = delete;

    // Starts the box and waits for its "ready" file; false (see errorString) when it is
    // not up within a few seconds.
    bool start(const Options &options);
    bool start() { return start(Options()); }
    // SIGTERM, then waits for the program to end; the temporary folder stays until
    // the object goes (or for good with KVX_KEEP_SIM=1 in the environment).
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    QString address() const { return m_address; }
    QString rootPath() const { return m_root; }
    QString hostPath(const QString &boxPath) const; // "/hdd/movie" -> file on this machine
    QString logPath() const { return m_log; }
    qint64 processId() const;

    QByteArray readLog(const QString &name) const; // "telnet.log", "ftp.log", "box.log", ...
    // Waits (processing events) until the log holds `text`.
    bool waitForLog(const QString &name, const QByteArray &text, int timeoutMs = 5000) const;
    // True while all listeners are up; after a reboot it comes back with the box.
    bool isReady() const;
    bool waitForReady(int timeoutMs = 10000) const;

    // Replaces the active faults at once; an empty list switches all off.
    bool setFaults(const QStringList &faults);
    // SIGUSR1: switches the box on again after shutdown or a reboot that did not return.
    void pressPowerButton();

    static QString program();

private:
    QString nextAddress();
    bool runOnce(const Options &options, bool writeDemoTree, bool *addressInUse);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    QString m_address;
    QString m_fixedAddress;
    QString m_root;
    QString m_log;
    QString m_error;
};
