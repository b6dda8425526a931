// Renders, for review, the IP search dialog in the middle of a real scan of 127.0.0.x and the
// main window after the user switched to English.
// Usage: kvx_search_shots <output folder>
// As root it moves into a network namespace of its own first: the echoes then reach loopback
// only and no name look-up leaves it. Elsewhere names are not looked up.

#include "app/kvxwindows.h"
#include "app/tform1.h"
#include "connection/tsucheipdlg.h"
#include "offlineform.h"
#include "ownnetwork.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    const bool isolated = enterOwnNetwork();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvx_search_shots <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir home;
    qputenv("KVX_HOME", home.path().toLocal8Bit());

    const std::unique_ptr<TForm1> w(CreateKvxWindows().Form1);
    keepOffline(*w);
    w->show();
    w->FormActivate();

    auto *search = w->findChild<TSucheIPDlg *>();
    search->setMaxInFlight(1); // slow enough to be caught in the middle
    search->setLookUpNames(isolated);
    search->setTarget(QStringLiteral("Korvex"));
    search->setLocalAddress(QStringLiteral("127.0.0.140"));
    search->show();
    auto *gauge = search->findChild<QProgressBar *>(QStringLiteral("Gauge1"));
    bool shot = false;
    QObject::connect(gauge, &QProgressBar::valueChanged, search, [&](int host) {
        if (!shot && host >= 120) {
            shot = true;
            search->grab().save(out + QStringLiteral("/search-scanning.png"));
        }
    });
    search->StartClick();
    QElapsedTimer clock;
    clock.start();
    while (search->scanning() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    search->grab().save(out + QStringLiteral("/search-done.png"));
    search->hide();

    auto *choice = w->findChild<QComboBox *>(QStringLiteral("CfgLang"));
    choice->setCurrentIndex(1);
    w->CfgLangChange();
    QCoreApplication::processEvents();
    w->grab().save(out + QStringLiteral("/main-english.png"));
    std::printf("%s in %s\n", shot ? "3 pictures" : "2 pictures (scan ended too soon)",
                qPrintable(out));
    return shot ? 0 : 1;
}
