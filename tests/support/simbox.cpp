/*
 * Runs the simulated box program as a child process for one test and gives the test its address,
 * folders and logs. start makes a fresh temporary folder holding a "root" tree (either copied in
 * or left empty for the program's demo tree) and a "log" folder. It then hands each candidate
 * address to runOnce, which launches the program and polls for the "ready" file the program writes
 * into the log folder. An exit with the address-in-use code moves on to the next address. The log
 * readers, setFaults and pressPowerButton all act on that folder and process, so they rely on an
 * earlier successful start.
 */
#include "simbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTest>

#include <signal.h>

namespace {
// korvex-box ends with this code when a port of its address is taken.
constexpr int exitAddressInUse = 3;
// The box is up in well under 3 s; a loaded CI machine gets some slack.
constexpr int readyTimeoutMs = 8000;
// Attempts in all, counting the addresses listed in Options; each exit with the in-use code uses
// one up.
constexpr int addressTries = 8;
// Shared by every SimBox in the process, so boxes started one after another within one test
// program get different last address bytes.
int instanceCounter = 0;
} // namespace

SimBox::SimBox()
{
    // Standard error goes into the same stream as the output, so the readAll calls in runOnce put
    // the program's error text into m_error.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

SimBox::~SimBox()
{
    // Ends the process first, so the program no longer writes into the folder that m_dir removes
    // afterwards.
    stop();
    // Any value of the variable, even an empty one, keeps the folder.
    if (m_dir && qEnvironmentVariableIsSet("KVX_KEEP_SIM"))
        m_dir->setAutoRemove(false);
}

QString SimBox::program()
{
    // Lookup order: the environment, then the path fixed at build time, then the program under
    // KVX_SOURCE_DIR.
    const QString fromEnvironment = qEnvironmentVariable("KVX_SIM_PROGRAM");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
#ifdef KVX_SIM_PROGRAM
    return QStringLiteral(KVX_SIM_PROGRAM);
#else
    return qEnvironmentVariable("KVX_SOURCE_DIR") + QStringLiteral("/sim/korvex-box");
#endif
}

QString SimBox::nextAddress()
{
    // From the process id, so that test programs running side by side pick different
    // addresses; 127.0.0.x stays free for demos, 127.100-199.x.x for the sim's own tests.
    const qint64 pid = QCoreApplication::applicationPid();
    ++instanceCounter;
    return QStringLiteral("127.%1.%2.%3")
        .arg(200 + (pid >> 8) % 50)
        .arg(pid % 256)
        .arg(10 + (instanceCounter * 7) % 240);
}

bool SimBox::start(const Options &options)
{
    stop();
    m_error.clear();
    // Each start gets a new folder, so a restart never sees the root or logs of an earlier run;
    // replacing m_dir removes the old folder.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/simbox-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir->errorString();
        return false;
    }
    m_root = m_dir->filePath(QStringLiteral("root"));
    m_log = m_dir->filePath(QStringLiteral("log"));
    if (!options.tree.isEmpty()) {
        // cp keeps the links and times of the given tree as they are.
        QProcess copy;
        copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral("--"),
                                          QDir(options.tree).absolutePath(), m_root});
        // The copy gets 60 s. A timeout, a crash or a non-zero exit all make start fail, with cp's
        // error output in the message.
        if (!copy.waitForFinished(60000) || copy.exitStatus() != QProcess::NormalExit
            || copy.exitCode() != 0) {
            m_error = QStringLiteral("cannot copy %1: %2")
                          .arg(options.tree, QString::fromLocal8Bit(copy.readAllStandardError()));
            return false;
        }
    }
    for (int attempt = 0; attempt < addressTries; ++attempt) {
        m_fixedAddress = options.address;
        bool addressInUse = false;
        // Listed addresses are used by attempt number. Past the end of the list m_address is empty
        // and runOnce picks one with nextAddress; with two listed, up to six automatic ones
        // follow.
        m_address = attempt < options.addresses.size() ? options.addresses.at(attempt) : QString();
        // The demo tree is requested only when no tree was copied, and then on every attempt.
        if (runOnce(options, options.tree.isEmpty(), &addressInUse))
            return true;
        // Any other failure ends start at once, and so does an in-use fixed address, because
        // another try would use the same address.
        if (!addressInUse || !options.address.isEmpty())
            return false;
        if (options.tree.isEmpty())
            QDir(m_root).removeRecursively(); // --demo-tree wants an empty folder
    }
    // m_error still holds the output of the last run, which becomes part of this message.
    m_error = QStringLiteral("no free loopback address after %1 tries, the last: %2")
                  .arg(addressTries)
                  .arg(m_error);
    return false;
}

bool SimBox::runOnce(const Options &options, bool writeDemoTree, bool *addressInUse)
{
    // A fixed address takes precedence over both the listed and the automatic ones.
    if (!m_fixedAddress.isEmpty())
        m_address = m_fixedAddress;
    else if (m_address.isEmpty())
        m_address = nextAddress();
    // --exit-with-parent: a test that crashes does not leave the box holding its address.
    QStringList arguments{QStringLiteral("--address"),
                          m_address,
                          QStringLiteral("--root"),
                          m_root,
                          QStringLiteral("--log"),
                          m_log,
                          QStringLiteral("--exit-with-parent")};
    if (writeDemoTree)
        arguments << QStringLiteral("--demo-tree");
    for (const QString &fault : options.faults)
        arguments << QStringLiteral("--fault") << fault;
    arguments << options.arguments;

    m_process.start(program(), arguments);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program(), m_process.errorString());
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // waitForFinished(20) both paces the polling and notices an early exit, which ends the loop
    // without waiting out the timeout.
    while (timer.elapsed() < readyTimeoutMs) {
        if (isReady())
            return true;
        if (m_process.waitForFinished(20))
            break;
    }
    // A program still running after the timeout is killed before the error is reported, so it does
    // not keep the address.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
        m_error = QStringLiteral("%1 on %2 was not ready after %3 ms: %4")
                      .arg(program(), m_address)
                      .arg(readyTimeoutMs)
                      .arg(QString::fromLocal8Bit(m_process.readAll()).trimmed());
        return false;
    }
    const QString output = QString::fromLocal8Bit(m_process.readAll()).trimmed();
    // Only a normal exit with code 3 lets start try another address; any other ending is reported
    // with its code and output.
    if (m_process.exitStatus() == QProcess::NormalExit
        && m_process.exitCode() == exitAddressInUse) {
        *addressInUse = true;
        m_error = output;
        return false;
    }
    m_error = QStringLiteral("%1 on %2 ended with code %3: %4")
                  .arg(program(), m_address)
                  .arg(m_process.exitCode())
                  .arg(output);
    return false;
}

void SimBox::stop()
{
    // With no process running there is nothing to do, so stop can be called any number of times.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, giving the program up to 10 s to end by itself; SIGKILL only after that.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool SimBox::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

QString SimBox::hostPath(const QString &boxPath) const
{
    // "/hdd/movie" and "hdd/movie" both map to rootPath() + "/hdd/movie".
    return boxPath.startsWith(QLatin1Char('/')) ? m_root + boxPath
                                                : m_root + QLatin1Char('/') + boxPath;
}

qint64 SimBox::processId() const
{
    // 0 when no process runs, as QProcess reports it.
    return m_process.processId();
}

QByteArray SimBox::readLog(const QString &name) const
{
    QFile file(m_log + QLatin1Char('/') + name);
    // A missing or unreadable log reads as empty, which waitForLog treats as "not yet".
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool SimBox::waitForLog(const QString &name, const QByteArray &text, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // The whole file is read again on each pass, so text written in several pieces is still found.
    while (!readLog(name).contains(text)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // qWait keeps events flowing between checks, so code under test that works through signals
        // keeps running.
        QTest::qWait(20);
    }
    return true;
}

bool SimBox::isReady() const
{
    // Both the file and a running program are required; a ready file left behind by an ended
    // program does not count.
    return isRunning() && QFile::exists(m_log + QStringLiteral("/ready"));
}

bool SimBox::waitForReady(int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (!isReady()) {
        // Gives up early once the program has ended, because isReady could then never become true.
        if (timer.elapsed() > timeoutMs || !isRunning())
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool SimBox::setFaults(const QStringList &faults)
{
    // Written in one step: the box reads the file at each check and must never see half.
    QSaveFile file(m_log + QStringLiteral("/faults"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &fault : faults)
        file.write(fault.toUtf8() + '\n');
    // commit moves the finished file into place. If writing fails, the previous faults file stays
    // as it was and the call returns false.
    return file.commit();
}

void SimBox::pressPowerButton()
{
    // The signal is sent only to a running program; otherwise the call does nothing.
    if (isRunning())
        ::kill(static_cast<pid_t>(m_process.processId()), SIGUSR1);
}
