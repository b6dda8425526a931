// Transfer-engine benchmark: a 1 GiB file down and up through the transfer engine itself (no
// dialog, packet delay 0) and with curl, in turns, five rounds, against Debian's vsftpd that
// the benchmark starts on a loopback address of its own, so that the clients and not the
// server are measured; then folders of 20,000 and 40,000 entries through the commander's list
// refresh on the main session. Needs /usr/sbin/vsftpd and curl, and root (vsftpd's anonymous
// chroot). Last line: "kvx/curl throughput: download R1, upload R2" (ratios of the medians).
//
//     kvx_bench_ftp [--size BYTES]   (a smaller file for a quick check)

#include "app/kvxwindows.h"
#include "app/tform1.h"
#include "ftp/commanderarea.h"
#include "ftp/ftpclient.h"
#include "ftp/transferengine.h"
#include "offlineform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

// Five rounds give median() an odd count, so each reported value is one actual middle measurement
// rather than an average of two.
constexpr int rounds = 5;
const QString vsftpd = QStringLiteral("/usr/sbin/vsftpd");

// Sorts its own copy and takes the element at size/2: for five values that is index 2, the middle
// one; for an even count it is the upper of the two middle values. Needs at least one value.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Runs a program to its end with its error output passed through, and prints the command line and
// returns false if it does not finish within the timeout (ten minutes by default) or exits with a
// non-zero code.
bool run(const QString &program, const QStringList &arguments, int timeoutMs = 600000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0) {
        std::fprintf(stderr, "failed: %s %s\n", qPrintable(program),
                     qPrintable(arguments.join(' ')));
        return false;
    }
    return true;
}

// Flushes after every line so progress shows at once, even when stdout goes to a pipe or a file.
void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Anonymous access to `root`, uploads into its writable folders; nothing else of this machine.
QByteArray vsftpdConfig(const QString &address, const QString &root, const QString &empty)
{
    return QStringLiteral("listen=YES\n"
                          "listen_ipv6=NO\n"
                          "listen_address=%1\n"
                          "listen_port=21\n"
                          "background=NO\n"
                          "anonymous_enable=YES\n"
                          "no_anon_password=YES\n"
                          "anon_root=%2\n"
                          "local_enable=NO\n"
                          "write_enable=YES\n"
                          "anon_upload_enable=YES\n"
                          "anon_mkdir_write_enable=YES\n"
                          "anon_other_write_enable=YES\n"
                          "anon_umask=022\n"
                          "connect_from_port_20=NO\n"
                          "seccomp_sandbox=NO\n"
                          "secure_chroot_dir=%3\n"
                          "xferlog_enable=NO\n"
                          "use_localtime=NO\n"
                          "hide_ids=YES\n")
        .arg(address, root, empty)
        .toUtf8();
}

// Polls until a TCP connect succeeds: up to 100 tries, each waiting at most 200 ms for the connect
// plus a 100 ms sleep, so it gives up after roughly 30 seconds.
bool waitForPort(const QString &address, quint16 port)
{
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(address, port);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the commander window be created without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 bigSize = qint64(1) << 30;
    const QStringList args = app.arguments();
    // i > 0 skips the program name at index 0; a trailing --size with no value after it leaves the
    // 1 GiB default.
    if (const qsizetype i = args.indexOf(QStringLiteral("--size")); i > 0 && i + 1 < args.size())
        bigSize = args.at(i + 1).toLongLong();
    if (!QFile::exists(vsftpd)) {
        std::fprintf(stderr, "needs %s: apt-get install -y vsftpd\n", qPrintable(vsftpd));
        return 1;
    }

    // The tree, the downloads, the config and the home folder all live in this temporary folder
    // and are removed with it when main returns.
    QTemporaryDir work;
    qputenv("KVX_HOME", work.filePath("home").toLocal8Bit());
    QDir().mkpath(work.filePath("home"));
    const QString source = QStringLiteral(KVX_SOURCE_DIR);
    const QString tree = work.filePath("tree");
    say(QStringLiteral("writing the box tree ..."));
    // The transfers below expect the big file under /hdd/movie, and the listing loop expects the
    // folders /hdd/viele-20000 and /hdd/viele-40000 inside this tree.
    if (!run(source + "/sim/make-big-tree", {tree, "--entries", "20000", "--entries", "40000",
                                             "--big-file", QString::number(bigSize)}))
        return 1;
    // vsftpd refuses an anonymous root that its user may write to; the folders below may be.
    QFile::setPermissions(tree, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                    | QFile::ExeOther);
    // Sets every read, write and execute flag for owner, user, group and others on the movie
    // folder, so the anonymous user can store uploads there.
    QFile::setPermissions(tree + "/hdd/movie", QFile::Permissions(0x7777));
    // Handed to vsftpd as its secure chroot folder; nothing is put into it.
    const QString empty = work.filePath("empty");
    QDir().mkpath(empty);

    const QString address = QStringLiteral("127.252.%1.%2")
                                .arg(QCoreApplication::applicationPid() / 250 % 250)
                                .arg(QCoreApplication::applicationPid() % 250 + 1);
    QFile config(work.filePath("vsftpd.conf"));
    if (!config.open(QIODevice::WriteOnly) || config.write(vsftpdConfig(address, tree, empty)) < 0)
        return 1;
    config.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(vsftpd, {config.fileName()});
    // waitForStarted only says the process exists; waitForPort confirms vsftpd is actually
    // listening before the first client connects.
    if (!server.waitForStarted(5000) || !waitForPort(address, 21)) {
        std::fprintf(stderr, "vsftpd did not start on %s\n", qPrintable(address));
        return 1;
    }

    Ftp::SessionSettings settings;
    settings.host = address;
    settings.user = QStringLiteral("anonymous");
    settings.password = QStringLiteral("kvx@");
    settings.packetDelayUs = 0;
    Ftp::TransferEngine engine;
    engine.setSettings(settings);

    // The engine gets the name as raw UTF-8 bytes, and bigUrl below percent-encodes the same bytes
    // for curl, so both clients fetch the same file.
    const QByteArray bigBoxName = QStringLiteral("Gro\u00dfer Film.ts").toUtf8();
    const QString down = work.filePath("down.ts");
    const QString curlDown = work.filePath("curl-down.ts");
    const QString url = QStringLiteral("ftp://%1/hdd/movie/").arg(address);
    const QString bigUrl
        = url + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(bigBoxName)));

    QList<double> kvxDown, kvxUp, curlDownRates, curlUpRates;
    // Converts a duration in nanoseconds to MB/s with MB = 10^6 bytes: 1 GiB (1,073,741,824 bytes)
    // in 2 s gives 536.9.
    const auto rate = [bigSize](qint64 ns) { return double(bigSize) / 1e6 / (double(ns) / 1e9); };
    // Builds a job for one file in /hdd/movie in the given direction; the single engine, set up
    // with the settings above, runs every one of them.
    const auto fileJob
        = [](Ftp::TransferJob::Kind kind, const QByteArray &name, const QString &local) {
              Ftp::TransferJob job;
              job.kind = kind;
              job.remoteDir = "/hdd/movie";
              job.remoteName = name;
              job.localPath = local;
              return job;
          };
    for (int round = 1; round <= rounds; ++round) {
        // Who goes first alternates, so neither side always meets the colder caches.
        const bool kvxFirst = round % 2 == 1;
        QElapsedTimer clock;
        // Times the engine's download and counts it good only if the engine reports success and
        // the local copy has exactly bigSize bytes; the rate is recorded even when it fails.
        const auto kvxDownload = [&] {
            clock.start();
            const Ftp::TransferResult result
                = engine.run(fileJob(Ftp::TransferJob::DownloadFile, bigBoxName, down));
            kvxDown.append(rate(clock.nsecsElapsed()));
            if (!result.ok())
                std::fprintf(stderr, "download: %s\n", qPrintable(result.reason));
            return result.ok() && QFileInfo(down).size() == bigSize;
        };
        // curl's time includes starting the process, and its success is only curl's exit code.
        const auto curlDownload = [&] {
            clock.start();
            const bool ok = run("curl", {"-sS", "-o", curlDown, bigUrl});
            curlDownRates.append(rate(clock.nsecsElapsed()));
            return ok;
        };
        // Uploads the file the engine just downloaded and checks the size that arrived by reading
        // it straight from the tree on disk.
        const auto kvxUpload = [&] {
            clock.start();
            const Ftp::TransferResult result
                = engine.run(fileJob(Ftp::TransferJob::UploadFile, "kvx-up.ts", down));
            kvxUp.append(rate(clock.nsecsElapsed()));
            if (!result.ok())
                std::fprintf(stderr, "upload: %s\n", qPrintable(result.reason));
            return result.ok() && QFileInfo(tree + "/hdd/movie/kvx-up.ts").size() == bigSize;
        };
        const auto curlUpload = [&] {
            clock.start();
            // -T sends curl's own download, so each client uploads the file it fetched this round.
            const bool ok = run("curl", {"-sS", "-T", curlDown, url + "curl-up.ts"});
            curlUpRates.append(rate(clock.nsecsElapsed()));
            return ok;
        };
        // Both orders run the two downloads before either upload, because each upload sends its
        // own download's file. && stops at the first failure, leaving the rest of the round unrun.
        const bool ok = kvxFirst ? kvxDownload() && curlDownload() && kvxUpload() && curlUpload()
                                 : curlDownload() && kvxDownload() && curlUpload() && kvxUpload();
        if (!ok) {
            std::fprintf(stderr, "round %d: a transfer failed or came out incomplete\n", round);
            // vsftpd is stopped before leaving, so a failed run does not leave the server holding
            // the address.
            server.kill();
            server.waitForFinished(5000);
            return 1;
        }
        say(QStringLiteral("round %1: download kvx %2 MB/s, curl %3 MB/s; upload kvx %4 MB/s, "
                           "curl %5 MB/s")
                .arg(round)
                .arg(kvxDown.last(), 0, 'f', 1)
                .arg(curlDownRates.last(), 0, 'f', 1)
                .arg(kvxUp.last(), 0, 'f', 1)
                .arg(curlUpRates.last(), 0, 'f', 1));
        // Removing the uploads makes each round's uploads create new files rather than overwrite
        // the previous round's.
        QFile::remove(tree + "/hdd/movie/kvx-up.ts");
        QFile::remove(tree + "/hdd/movie/curl-up.ts");
    }

    // The listings go through the commander's refresh on the main session.
    TForm1 *form = CreateKvxWindows().Form1;
    keepOffline(*form);
    Ftp::FtpClient *main = form->Ftp1;
    main->setHostName(address);
    main->setUserName(settings.user);
    main->setPassword(settings.password);
    if (!main->connectToHost()) {
        std::fprintf(stderr, "main session did not connect\n");
        return 1;
    }
    // One list of times per folder size, indexed like counts.
    QList<double> times[2];
    const int counts[2] = {20000, 40000};
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 2; ++i) {
            // The session's remote folder is changed before the clock starts, so RefreshRemoteList
            // lists that folder and the change is not part of the measured time.
            main->cwd(QByteArray("/hdd/viele-") + QByteArray::number(counts[i]));
            QElapsedTimer clock;
            clock.start();
            form->RefreshRemoteList();
            times[i].append(double(clock.nsecsElapsed()) / 1e6);
            // Accepts at least the expected count, so extra entries don't fail the run; fewer
            // means the refresh lost entries.
            if (form->commander()->remoteList().size() < counts[i]) {
                std::fprintf(stderr, "listing of %d entries gave %lld\n", counts[i],
                             static_cast<long long>(form->commander()->remoteList().size()));
                return 1;
            }
        }
    }
    // Medians of five times for each size; a ratio near 2.00, such as 150 ms against 300 ms, means
    // the refresh time grows in step with the entry count.
    const double t20 = median(times[0]), t40 = median(times[1]);
    say(QStringLiteral("listing: 20000 entries %1 ms, 40000 entries %2 ms, ratio %3")
            .arg(t20, 0, 'f', 1)
            .arg(t40, 0, 'f', 1)
            .arg(t40 / t20, 0, 'f', 2));
    main->quit();
    delete form;

    // Asks vsftpd to exit first and kills it only if it is still running after five seconds.
    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
    // Ratios of the median rates: above 1 means the engine was faster than curl, e.g. 600 MB/s
    // against 500 MB/s gives 1.20.
    say(QStringLiteral("kvx/curl throughput: download %1, upload %2")
            .arg(median(kvxDown) / median(curlDownRates), 0, 'f', 2)
            .arg(median(kvxUp) / median(curlUpRates), 0, 'f', 2));
    return 0;
}
