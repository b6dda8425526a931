// By hand: the add-on list's refresh (one listing, one .cfg read per add-on over FTP) against
// the simulated box with 1,000 and 2,000 add-ons; the time at double size should stay within
// 2.3 times the time at the single size. The fastest of two runs per size counts.
// Usage: kvx_bench_tools_addons [add-ons, default 1000]; with KVX_BENCH_UNCAPPED=1 in the
// environment the window's logs keep every line (no LogLines cap), to see the cap's share.

#include "app/boundedlog.h"
#include "app/kvxwindows.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "offlineform.h"
#include "simbox.h"
#include "telnet/telnetarea.h"
#include "tools/toolsarea.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

void writeAddons(const QString &folder, int count)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList({"bench*"}, QDir::Files))
        dir.remove(name);
    for (int i = 0; i < count; ++i) {
        const QString base = folder + QStringLiteral("/bench%1").arg(i, 5, 10, QLatin1Char('0'));
        QFile cfg(base + ".cfg");
        QFile so(base + ".so");
        if (!cfg.open(QIODevice::WriteOnly) || !so.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(base));
        cfg.write(QStringLiteral("pluginversion=1\nname=Erweiterung %1\ndesc=Zum Messen\ntype=2\n")
                      .arg(i)
                      .toLatin1());
        so.write("\x7f"
                 "ELF");
    }
}

std::unique_ptr<TForm1> connectedWindow(SimBox &box)
{
    std::unique_ptr<TForm1> w(CreateKvxWindows().Form1);
    keepOffline(*w);
    w->connectionArea()->PingHost = [](const QString &) { return 1; };
    QCoreApplication::processEvents();
    w->findChild<QLineEdit *>(QStringLiteral("CfgBoxIP"))->setText(box.address());
    w->findChild<QLineEdit *>(QStringLiteral("CfgPassT"))->setText("plover");
    w->findChild<QLineEdit *>(QStringLiteral("CfgNameF"))->setText("root");
    w->findChild<QLineEdit *>(QStringLiteral("CfgPassF"))->setText("plover");
    w->findChild<QLineEdit *>(QStringLiteral("PathPlugins"))->setText("/var/tuxbox/plugins");
    w->CfgReconnectClick();
    QElapsedTimer wait;
    wait.start();
    while (!(w->FtpConnected && w->TelnetConnected && w->telnetArea()->CommandDone())
           && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!w->FtpConnected) {
        std::fprintf(stderr, "no FTP session\n");
        std::exit(1);
    }
    w->OutBar1Change(TForm1::AreaTools);
    // Each refresh logs a few protocol lines per add-on; at the cap every line costs more.
    if (qEnvironmentVariableIsSet("KVX_BENCH_UNCAPPED"))
        for (auto *memo : w->findChildren<QPlainTextEdit *>())
            LimitLogLines(memo, 100000000);
    return w;
}

// Seconds for one refresh and the rows it listed.
std::pair<double, int> refresh(TForm1 &w)
{
    QElapsedTimer clock;
    clock.start();
    w.toolsArea()->AddonRefreshClick();
    const double seconds = clock.nsecsElapsed() / 1e9;
    return {seconds, w.findChild<QTreeWidget *>(QStringLiteral("AddonListe"))->topLevelItemCount()};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("KVX_HOME", home.path().toLocal8Bit());
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    SimBox box;
    SimBox::Options options;
    options.addresses = {"127.0.0.150", "127.0.0.151"};
    if (!box.start(options)) {
        std::fprintf(stderr, "%s\n", qPrintable(box.errorString()));
        return 1;
    }
    const QString folder = box.hostPath("/var/tuxbox/plugins");
    std::unique_ptr<TForm1> w = connectedWindow(box);
    double times[2] = {};
    int rows[2] = {};
    for (int size = 0; size < 2; ++size) {
        writeAddons(folder, count * (size + 1));
        times[size] = 1e9;
        for (int round = 0; round < 2; ++round) {
            const auto [seconds, listed] = refresh(*w);
            times[size] = std::min(times[size], seconds);
            rows[size] = listed;
        }
    }
    std::printf("add-on refresh: %d add-ons %.2f s (%d rows), %d add-ons %.2f s (%d rows), "
                "ratio %.2f\n",
                count, times[0], rows[0], 2 * count, times[1], rows[1], times[1] / times[0]);
    return 0;
}
