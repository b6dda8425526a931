// Transfer-engine benchmark: a 1 GiB file down and up through the transfer dialog (headless,
// packet delay 0) and with curl against the same simulated FTP server, in turns, five rounds;
// then folders of 20,000 and 40,000 entries through the commander's list refresh.
// Last line: "kvx/curl throughput: download R1, upload R2" (ratios of the medians).

#include "ftpclient.h"
#include "kvxwindows.h"
#include "offlineform.h"
#include "simbox.h"
#include "textconv.h"
#include "tform1.h"
#include "tupdowndlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 bigSize = qint64(1) << 30;
constexpr int rounds = 5;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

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

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    qputenv("KVX_HOME", work.filePath("home").toLocal8Bit());
    QDir().mkpath(work.filePath("home"));
    const QString source = QStringLiteral(KVX_SOURCE_DIR);
    const QString tree = work.filePath("tree");
    const QString logs = work.filePath("log");
    QDir().mkpath(logs);

    say(QStringLiteral("writing the box tree ..."));
    if (!run(source + "/sim/make-big-tree", {tree, "--entries", "20000", "--entries", "40000",
                                             "--big-file", QString::number(bigSize)}))
        return 1;
    const QString address = QStringLiteral("127.251.%1.%2")
                                .arg(QCoreApplication::applicationPid() / 250 % 250)
                                .arg(QCoreApplication::applicationPid() % 250 + 1);
    QProcess box;
    box.setProcessChannelMode(QProcess::ForwardedChannels);
    box.start(SimBox::program(), {"--address", address, "--log", logs, "--root", tree});
    QElapsedTimer wait;
    wait.start();
    while (!QFile::exists(logs + "/ready") && wait.elapsed() < 20000)
        QThread::msleep(50);
    if (!QFile::exists(logs + "/ready")) {
        std::fprintf(stderr, "the simulated box did not start\n");
        return 1;
    }

    TForm1 *form = CreateKvxWindows().Form1;
    keepOffline(*form);
    form->CfgBoxIP->setText(address);
    form->CfgNameF->setText(QStringLiteral("root"));
    form->CfgPassF->setText(QStringLiteral("plover"));
    form->PacketDelay = 0;
    form->FTPCurDir->setText(QStringLiteral("/hdd/movie"));

    const QByteArray bigBoxName = QStringLiteral("Gro\u00dfer Film.ts").toUtf8();
    const QString bigRemote = QString::fromLatin1(bigBoxName); // box bytes, one per character
    const QString down = work.filePath("down.ts");
    const QString curlDown = work.filePath("curl-down.ts");
    const QString url = QStringLiteral("ftp://root:plover@%1/hdd/movie/").arg(address);
    const QString bigUrl
        = url + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(bigBoxName)));

    QList<double> kvxDown, kvxUp, curlDownRates, curlUpRates;
    const auto rate = [](qint64 ns) { return double(bigSize) / 1e6 / (double(ns) / 1e9); };
    for (int round = 1; round <= rounds; ++round) {
        // Who goes first alternates, so neither side always meets the colder caches.
        const bool kvxFirst = round % 2 == 1;
        QElapsedTimer clock;
        const auto kvxDownload = [&] {
            clock.start();
            form->DownloadFile(bigBoxName, down, true);
            kvxDown.append(rate(clock.nsecsElapsed()));
            return QFileInfo(down).size() == bigSize && !AbortRequested;
        };
        const auto curlDownload = [&] {
            clock.start();
            const bool ok = run("curl", {"-sS", "-o", curlDown, bigUrl});
            curlDownRates.append(rate(clock.nsecsElapsed()));
            return ok;
        };
        const auto kvxUpload = [&] {
            clock.start();
            form->UploadFile(down, "kvx-up.ts", false);
            kvxUp.append(rate(clock.nsecsElapsed()));
            return QFileInfo(tree + "/hdd/movie/kvx-up.ts").size() == bigSize;
        };
        const auto curlUpload = [&] {
            clock.start();
            const bool ok = run("curl", {"-sS", "-T", curlDown, url + "curl-up.ts"});
            curlUpRates.append(rate(clock.nsecsElapsed()));
            return ok;
        };
        const bool ok = kvxFirst ? kvxDownload() && curlDownload() && kvxUpload() && curlUpload()
                                 : curlDownload() && kvxDownload() && curlUpload() && kvxUpload();
        if (!ok) {
            std::fprintf(stderr, "round %d: a transfer failed or came out incomplete\n", round);
            return 1;
        }
        say(QStringLiteral("round %1: download kvx %2 MB/s, curl %3 MB/s; upload kvx %4 MB/s, "
                           "curl %5 MB/s")
                .arg(round)
                .arg(kvxDown.last(), 0, 'f', 1)
                .arg(curlDownRates.last(), 0, 'f', 1)
                .arg(kvxUp.last(), 0, 'f', 1)
                .arg(curlUpRates.last(), 0, 'f', 1));
        QFile::remove(tree + "/hdd/movie/kvx-up.ts");
        QFile::remove(tree + "/hdd/movie/curl-up.ts");
    }

    // The listings go through the commander's refresh on the main session.
    if (form->hooks.refreshRemoteList) {
        Ftp::FtpClient *main = form->Ftp1;
        main->setHostName(address);
        main->setUserName(QStringLiteral("root"));
        main->setPassword(QStringLiteral("plover"));
        if (!main->connectToHost()) {
            std::fprintf(stderr, "main session did not connect\n");
            return 1;
        }
        QList<double> times[2];
        const int counts[2] = {20000, 40000};
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < 2; ++i) {
                main->cwd(QByteArray("/hdd/viele-") + QByteArray::number(counts[i]));
                QElapsedTimer clock;
                clock.start();
                form->hooks.refreshRemoteList();
                times[i].append(double(clock.nsecsElapsed()) / 1e6);
            }
        }
        const double t20 = median(times[0]), t40 = median(times[1]);
        say(QStringLiteral("listing: 20000 entries %1 ms, 40000 entries %2 ms, ratio %3")
                .arg(t20, 0, 'f', 1)
                .arg(t40, 0, 'f', 1)
                .arg(t40 / t20, 0, 'f', 2));
        main->quit();
    } else {
        say(QStringLiteral("listing: the commander's list refresh is not built yet"));
    }

    delete form;
    box.terminate();
    box.waitForFinished(5000);
    say(QStringLiteral("kvx/curl throughput: download %1, upload %2")
            .arg(median(kvxDown) / median(curlDownRates), 0, 'f', 2)
            .arg(median(kvxUp) / median(curlUpRates), 0, 'f', 2));
    return 0;
}
