// Renders every work area and page of the main window into PNG files, for review.
// Usage: kvx_shots <output folder> [language 1-8] [loopback address of a simulated box]
// With a box the window logs in first, so the pages show a live session.

#include "app/kvxwindows.h"
#include "app/outbar.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "offlineform.h"
#include "recordings/recordingsarea.h"
#include "recordings/treceditdlg.h"
#include "telnet/telnetarea.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvx_shots <output folder> [language 1-8] [box address]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir home;
    // A KVX_HOME already set is kept; otherwise the run uses the empty temporary folder.
    if (qEnvironmentVariableIsEmpty("KVX_HOME"))
        qputenv("KVX_HOME", home.path().toLocal8Bit());

    const std::unique_ptr<TForm1> w(CreateKvxWindows().Form1);
    // toInt gives 0 for text that is not a number.
    if (argc > 2)
        w->setActiveLanguage(QString::fromLocal8Bit(argv[2]).toInt());
    keepOffline(*w);
    w->show();
    w->FormActivate();
    if (argc > 3) {
        const QString box = QString::fromLocal8Bit(argv[3]);
        // The comma operator calls requireLoopback for its check, then every ping reports 64.
        w->connectionArea()->PingHost
            = [](const QString &address) { return requireLoopback(address), 64; };
        w->findChild<QLineEdit *>("CfgBoxIP")->setText(box);
        w->findChild<QLineEdit *>("CfgPassT")->setText(QStringLiteral("plover"));
        w->CfgReconnectClick();
        QElapsedTimer clock;
        clock.start();
        // Waits up to 5 s for the telnet login and its command to finish; the pictures are taken
        // even if it never connects.
        while (!(w->TelnetConnected && w->telnetArea()->CommandDone()) && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (w->TelnetConnected)
            w->RunBoxCommand(QStringLiteral("ls -l /hdd/movie"));
    }
    int shots = 0;
    // One picture for each item of each group, named by group and item index, so names stay stable
    // across languages.
    for (int group = 0; group < w->OutBar1->groupCount(); ++group) {
        w->OutBar1->setActiveGroup(group);
        for (int item = 0; item < w->OutBar1->groupList(group)->count(); ++item) {
            w->OutBar1->clickItem(group, item);
            QCoreApplication::processEvents();
            const QString name
                = QStringLiteral("%1/area%2-item%3.png").arg(out).arg(group).arg(item);
            // Stops at the first file that cannot be written and exits with 1.
            if (!w->grab().save(name)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                return 1;
            }
            ++shots;
        }
    }
    // Only with a box address and a live FTP session.
    if (argc > 3 && w->FtpConnected) {
        // The Recordings page with the box's index read, a movie selected, and its editor.
        w->findChild<QLineEdit *>(QStringLiteral("PathRecordings"))
            ->setText(QStringLiteral("/hdd/movie"));
        w->OutBar1->setActiveGroup(TForm1::AreaFtp);
        w->OutBar1->clickItem(TForm1::AreaFtp, 1);
        w->ReadRecordings();
        auto *list = w->findChild<QTreeWidget *>(QStringLiteral("RecList"));
        // Expands and selects the second child of the first top-level item, when there are at
        // least two.
        if (QTreeWidgetItem *root = list->topLevelItem(0); root && root->childCount() > 1) {
            root->child(1)->setExpanded(true);
            list->setCurrentItem(root->child(1));
        }
        QCoreApplication::processEvents();
        w->grab().save(QStringLiteral("%1/recordings-read.png").arg(out));
        auto *editor = w->findChild<TRecEditDlg *>();
        QStringList titles;
        // Titles for the editor come from the recordings' descriptions, read as UTF-8.
        for (const Recordings::REC_ENTRY &entry : w->recordings()->RecEntries())
            titles << QString::fromUtf8(entry.Description);
        editor->setTitles(titles);
        editor->show();
        QCoreApplication::processEvents();
        editor->grab().save(QStringLiteral("%1/recordings-editor.png").arg(out));
        editor->hide();
        shots += 2;
    }
    std::printf("%d pictures in %s\n", shots, qPrintable(out));
    return 0;
}
