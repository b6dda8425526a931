// The Recordings page over a big index: the read into the tree, the rebuild and the editor's
// save, each for 1,000 and 4,000 movies of three parts each (the fastest of three runs). Every
// look-up goes through one name index per listing, so four times the movies should take about four
// times as long (the target: at most five).
#include "app/kvxwindows.h"
#include "app/tform1.h"
#include "ftp/ftpclient.h"
#include "offlineform.h"
#include "recordings/recedit.h"
#include "recordings/recfiles.h"
#include "recordings/recindex.h"
#include "recordings/recordingsarea.h"
#include "recordings/treceditdlg.h"
#include "scriptedprompter.h"
#include "simbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

struct Times
{
    double read = 0;
    double rebuild = 0;
    double save = 0;
};

void writeFile(const std::filesystem::path &path, const char *data)
{
    std::ofstream(path, std::ios::binary) << data;
}

// N movies with three parts each; the index lists nine in ten, the rebuild finds the rest.
void writeMovies(const std::filesystem::path &folder, int movies)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    QByteArray index = "#NAME Filme\r\n";
    for (int i = 0; i < movies; ++i) {
        const std::string name = "Film " + std::to_string(i) + ".ts";
        writeFile(folder / name, "m");
        for (int part = 1; part <= 3; ++part)
            writeFile(folder / (name + ".00" + std::to_string(part)), "p");
        if (i % 10 != 9)
            index += Recordings::recordLines(Recordings::newRecord(
                "/hdd/movie/" + QByteArray::fromStdString(name), "Film " + QByteArray::number(i)));
    }
    std::ofstream(folder / "recordings.epl", std::ios::binary)
        .write(index.constData(), index.size());
}

double seconds(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e9;
}

Times run(SimBox &box, int movies)
{
    writeMovies(QFile::encodeName(box.hostPath("/hdd/movie")).toStdString(), movies);
    ScriptedPrompter prompter;
    std::unique_ptr<TForm1> w(CreateKvxWindows().Form1);
    keepOffline(*w);
    QCoreApplication::processEvents();
    w->findChild<QLineEdit *>(QStringLiteral("CfgBoxIP"))->setText(box.address());
    w->findChild<QLineEdit *>(QStringLiteral("CfgNameF"))->setText("root");
    w->findChild<QLineEdit *>(QStringLiteral("CfgPassF"))->setText("plover");
    w->findChild<QLineEdit *>(QStringLiteral("PathRecordings"))->setText("/hdd/movie");
    w->Ftp1->setHostName(box.address());
    w->Ftp1->setUserName("root");
    w->Ftp1->setPassword("plover");
    if (!w->Ftp1->connectToHost() || !w->Ftp1->cwd("/hdd")) {
        std::fprintf(stderr, "no FTP session\n");
        std::exit(1);
    }
    RecordingsArea *area = w->recordings();
    Times times;
    QElapsedTimer clock;

    clock.start();
    area->ReadRecordings();
    times.read = seconds(clock);
    const int read = int(area->RecEntries().size());

    prompter.setNextAnswers({true});
    clock.start();
    area->RecPanicClick();
    times.rebuild = seconds(clock);
    const int rebuilt = int(area->RecEntries().size());

    // Every title changed, one movie in a hundred dropped (its four files deleted).
    QTimer editor;
    QObject::connect(&editor, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TRecEditDlg *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        editor.stop();
        for (int i = dialog->Liste->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem *row = dialog->Liste->topLevelItem(i);
            row->setText(0, row->text(0) + " (neu)");
            row->setSelected(i % 100 == 0);
        }
        dialog->DeleteClick();
        prompter.setNextAnswers({true});
        dialog->SaveExitClick();
    });
    editor.start(20);
    clock.start();
    area->RecEditBtnClick();
    times.save = seconds(clock);
    const int saved = int(area->RecEntries().size());
    std::printf("%5d movies: read %d, rebuilt %d, saved %d; notices %lld\n", movies, read, rebuilt,
                saved, static_cast<long long>(prompter.shown.size()));
    return times;
}

// The same three without the box: the index parsed, the listing indexed, the files of every
// movie looked up, the editor's and the rebuild's plans and the index written. The fastest of
// five runs, so that other load on the machine counts less.
double logicOnly(int movies)
{
    QByteArray index = "#NAME Filme\r\n";
    QList<QByteArray> listingLines;
    for (int i = 0; i < movies; ++i) {
        const QByteArray name = "Film " + QByteArray::number(i) + ".ts";
        index += Recordings::recordLines(Recordings::newRecord("/hdd/movie/" + name, name));
        listingLines << name;
        for (int part = 1; part <= 3; ++part)
            listingLines << Recordings::partName(name, part);
    }
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        Recordings::ListingIndex listing;
        for (const QByteArray &name : listingLines)
            listing.add(name, 1);
        const Recordings::RecIndex parsed = Recordings::parseIndex(index);
        qint64 total = 0;
        for (const Recordings::REC_ENTRY &entry : parsed.entries)
            total += Recordings::totalSize(
                Recordings::movieFiles(entry, "/hdd/movie", listing).files, listing);
        QList<Recordings::EditRow> rows;
        for (int i = 0; i < parsed.entries.size(); ++i) {
            if (i % 100 != 0)
                rows.append({i, QStringLiteral("Neu %1").arg(i)});
        }
        const Recordings::EditPlan plan
            = Recordings::planEdit(parsed.entries, rows, true, "/hdd/movie", listing);
        const QByteArray written = Recordings::writeIndex(parsed.name, plan.entries);
        const Recordings::RebuildPlan rebuild
            = Recordings::planRebuild(index, listing.fileNames(), "/hdd/movie", "Filme");
        if (total != 4LL * movies || written.isEmpty() || rebuild.lost != 0)
            std::fprintf(stderr, "unexpected result\n");
        best = std::min(best, seconds(clock));
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("KVX_HOME", home.path().toLocal8Bit());
    SimBox box;
    SimBox::Options options;
    options.addresses = {"127.0.0.113", "127.0.0.114"};
    if (!box.start(options)) {
        std::fprintf(stderr, "%s\n", qPrintable(box.errorString()));
        return 1;
    }
    // The fastest of three runs each: other load on the machine only ever adds time.
    const auto best = [&box](int movies) {
        Times fastest{1e9, 1e9, 1e9};
        for (int round = 0; round < 3; ++round) {
            const Times times = run(box, movies);
            fastest.read = std::min(fastest.read, times.read);
            fastest.rebuild = std::min(fastest.rebuild, times.rebuild);
            fastest.save = std::min(fastest.save, times.save);
        }
        return fastest;
    };
    const Times small = best(1000);
    const Times large = best(4000);
    std::printf("%-8s %10s %10s %7s\n", "", "1000", "4000", "ratio");
    const auto line = [](const char *what, double a, double b) {
        std::printf("%-8s %9.2fs %9.2fs %6.2fx\n", what, a, b, b / a);
    };
    line("read", small.read, large.read);
    line("rebuild", small.rebuild, large.rebuild);
    line("save", small.save, large.save);
    const double logicSmall = logicOnly(1000), logicLarge = logicOnly(4000);
    line("logic", logicSmall, logicLarge);
    // The target is for what the user waits for; the plain code alone is shown beside it.
    const bool ok = large.read <= 5 * small.read && large.rebuild <= 5 * small.rebuild
                    && large.save <= 5 * small.save;
    std::printf("4x the movies in at most 5x the time: %s\n", ok ? "yes" : "NO");
    return ok ? 0 : 2;
}
