// The Recordings page of the main window against the simulated box: reading the index into the
// tree, downloads of whole movies, the editor's save and the rebuild, each also with the box
// refusing or cutting what it is asked to do.
#include "app/kvxwindows.h"
#include "app/tform1.h"
#include "ftp/ftpclient.h"
#include "offlineform.h"
#include "recordings/recindex.h"
#include "recordings/recordingsarea.h"
#include "recordings/treceditdlg.h"
#include "scriptedprompter.h"
#include "simbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

using Recordings::parseIndex;
using Recordings::REC_ENTRY;

namespace {

// The recordings folder on the box. It is used both in the index paths and to find the simulated
// box's local directory.
const QByteArray folder = "/hdd/movie";

// Returns the index lines that newRecord gives for a file in the recordings folder, ready to be
// joined into an index.
QByteArray record(const QByteArray &name, const QByteArray &title)
{
    return Recordings::recordLines(Recordings::newRecord(folder + '/' + name, title));
}

} // namespace

// init rebuilds the box folder from the fixture and makes a new window, prompter and target folder
// for each test, and connects the window to the simulated box. cleanup destroys the window and the
// prompter again.
class TstRecordingsArea : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Started once in initTestCase and shared by all tests. Its faults are cleared in init.
    SimBox m_box;
    std::unique_ptr<TForm1> w;
    // Keeps every message shown (shown) and gives the scripted answers set with setNextAnswers.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<QTemporaryDir> m_target;

    // Names on the box are bytes: a raw Latin-1 byte is no UTF-8 and no QString path.
    std::string host(const QByteArray &name) const
    {
        // The result stays a byte string (std::string), so a name with a raw high byte reaches the
        // file system unchanged. host("") is the folder itself, with a trailing slash.
        return (QFile::encodeName(m_box.hostPath(QString::fromUtf8(folder))) + '/' + name)
            .toStdString();
    }
    static void write(const std::string &path, const QByteArray &data)
    {
        // Binary and truncating, so exact bytes replace any earlier content.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(data.constData(), data.size());
        // A failing QVERIFY2 returns only from this helper, but still marks the test as failed.
        QVERIFY2(file.good(), path.c_str());
    }
    static QByteArray read(const std::string &path)
    {
        std::ifstream file(path, std::ios::binary);
        // The marker makes a missing file fail comparisons visibly instead of matching empty
        // content.
        if (!file)
            return "<missing>";
        return QByteArray::fromStdString(
            std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    }
    static QByteArray read(const QString &path)
    {
        return read(QFile::encodeName(path).toStdString());
    }
    QByteArrayList boxFiles() const
    {
        QByteArrayList names;
        // Names come from std::string bytes. The byte-order sort puts upper case before lower case
        // and the 0xb0 name last, as the expected lists assume.
        for (const auto &entry : std::filesystem::directory_iterator(host("")))
            names << QByteArray::fromStdString(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    RecordingsArea *area() const { return w->recordings(); }
    // Widgets are found by object name, so renaming them in the window breaks these look-ups.
    QTreeWidget *recList() const { return w->findChild<QTreeWidget *>("RecList"); }
    QString memo() const { return w->findChild<QPlainTextEdit *>("MemoFTP")->toPlainText(); }
    QStringList notices() const
    {
        QStringList texts;
        for (const ScriptedPrompter::Shown &shown : m_prompter->shown)
            texts << shown.text;
        return texts;
    }
    QByteArray index() const { return read(host("recordings.epl")); }

    // A: main file and two parts (a fourth part after a gap is no part of it); B with a part;
    // "Grad°" under a raw Latin-1 byte; C whose last record has no description or type.
    void writeFixture()
    {
        // Removing and recreating the folder clears files that an earlier test renamed, deleted or
        // added.
        std::filesystem::remove_all(host(""));
        std::filesystem::create_directories(host(""));
        // The sizes add up as 3000 + 2000 + 100000 = 105000, the selection size checked later.
        // "A.ts.004" comes after a gap.
        write(host("A.ts"), QByteArray(3000, 'a'));
        write(host("A.ts.001"), QByteArray(2000, 'b'));
        write(host("A.ts.002"), QByteArray(100000, 'c'));
        write(host("A.ts.004"), "gap");
        write(host("B.ts"), "bb");
        write(host("B.ts.001"), "b1");
        // "B.ts.bak" and "Bx.ts" sit next to B but are not parts of it.
        write(host("B.ts.bak"), "keep");
        write(host("Bx.ts"), "keep");
        write(host("\xb0.ts"), "deg");
        write(host("C.ts"), "cc");
        // C's record is the last one and has no description, no type and no final line end, so its
        // title falls back to "C".
        write(host("recordings.epl"),
              "#NAME Meine Filme\r\n" + record("A.ts", "Film A") + record("B.ts", "Film B")
                  + record("\xb0.ts", "Grad \xb0")
                  + "#SERVICE: 1:0:1:0:0:0:c00000:0:0:0:/hdd/movie/C.ts\r\n/hdd/movie/C.ts");
    }

    // Runs `act` on the editor once it is shown modally.
    void whenEditorShows(const std::function<void(TRecEditDlg *)> &act)
    {
        // The editor is modal and RecEditBtnClick blocks until it closes, so the timer polls every
        // 20 ms for it. The timer stops and deletes itself on the first hit, so `act` runs only
        // once. Parenting it to the window ties it to the window's lifetime.
        auto *timer = new QTimer(w.get());
        connect(timer, &QTimer::timeout, w.get(), [timer, act] {
            if (auto *dialog = qobject_cast<TRecEditDlg *>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                act(dialog);
            }
        });
        timer->start(20);
    }
    void selectMovie(int movie)
    {
        // topLevelItem(0) is the single root node, and `movie` is the record's position in the
        // index.
        QTreeWidgetItem *node = recList()->topLevelItem(0)->child(movie);
        QVERIFY(node);
        recList()->setCurrentItem(node);
    }

private slots:
    void initTestCase()
    {
        // Points the application's home at the temporary directory that m_home owns.
        qputenv("KVX_HOME", m_home.path().toLocal8Bit());
        SimBox::Options options;
        options.addresses = {"127.0.0.110", "127.0.0.111", "127.0.0.112"};
        QVERIFY2(m_box.start(options), qPrintable(m_box.errorString()));
    }

    void init()
    {
        writeFixture();
        QVERIFY(m_box.setFaults({}));
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_target = std::make_unique<QTemporaryDir>();
        w.reset(CreateKvxWindows().Form1);
        keepOffline(*w);
        QCoreApplication::processEvents();
        w->findChild<QLineEdit *>(QStringLiteral("CfgBoxIP"))->setText(m_box.address());
        w->findChild<QLineEdit *>(QStringLiteral("CfgNameF"))->setText("root");
        w->findChild<QLineEdit *>(QStringLiteral("CfgPassF"))->setText("plover");
        w->findChild<QLineEdit *>(QStringLiteral("PathRecordings"))
            ->setText(QString::fromUtf8(folder));
        w->findChild<QLineEdit *>(QStringLiteral("MoviePath"))->setText(m_target->path());
        w->Ftp1->setHostName(m_box.address());
        w->Ftp1->setUserName("root");
        w->Ftp1->setPassword("plover");
        // The session starts in "/hdd", not in the recordings folder. Several tests check that it
        // is back there afterwards.
        QVERIFY(w->Ftp1->connectToHost());
        QVERIFY(w->FtpConnected);
        QVERIFY(w->Ftp1->cwd("/hdd"));
    }

    void cleanup()
    {
        w.reset();
        m_prompter.reset();
    }

    void readsTheIndexIntoTheTree()
    {
        w->ReloadRecordingsClick();
        QCOMPARE(notices(), QStringList());
        QTreeWidgetItem *root = recList()->topLevelItem(0);
        QCOMPARE(recList()->topLevelItemCount(), 1);
        // The four records give four movie nodes. The root comes up expanded.
        QCOMPARE(root->childCount(), 4);
        QVERIFY(root->isExpanded());
        QCOMPARE(area()->RecListName(), QByteArray("Meine Filme"));
        QCOMPARE(area()->RecEntries().size(), 4);
        QCOMPARE(root->child(0)->text(0), QString("Film A"));
        // A has its main file and two parts, with .004 left out after the gap. B has B.ts.001 but
        // neither B.ts.bak nor Bx.ts.
        QCOMPARE(root->child(0)->childCount(), 3); // .004 follows a gap
        QCOMPARE(root->child(0)->child(2)->text(0), QString("/hdd/movie/A.ts.002"));
        QCOMPARE(root->child(1)->childCount(), 2);
        // The title's raw 0xb0 byte appears as "°", while the entry's Path keeps the raw byte.
        QCOMPARE(root->child(2)->text(0), QString("Grad °"));
        QCOMPARE(area()->RecEntries().at(2).Path, QByteArray("/hdd/movie/\xb0.ts"));
        QCOMPARE(root->child(3)->text(0), QString("C"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(),
                 QString("/hdd")); // the session is back where it was

        // The German default locale yields "105,0 KByte" for A's 105000 bytes. It is reset to C at
        // the end so later tests see the usual format.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        selectMovie(0);
        QCOMPARE(area()->RecSelSize(), qint64(105000));
        QCOMPARE(w->findChild<QLabel *>("RecSize")->text(), QString("105,0 KByte"));
        // A file node under the movie gives that file's size: "deg" is 3 bytes.
        recList()->setCurrentItem(root->child(2)->child(0)); // the raw byte finds its file
        QCOMPARE(area()->RecSelSize(), qint64(3));
        // Selecting the root shows the dashes and a size of 0.
        recList()->setCurrentItem(root);
        QCOMPARE(w->findChild<QLabel *>("RecSize")->text(), QString("-------"));
        QCOMPARE(area()->RecSelSize(), qint64(0));
        QLocale::setDefault(QLocale::c());
    }

    // The session stands in a folder with an index of its own: a recordings folder the box
    // refuses to enter must not show that one.
    void refusedFolderShowsNoOtherIndex()
    {
        // The session now stands in a folder that has its own recordings.epl, while the configured
        // folder is one the box refuses. The reload must report the index as not found, show no
        // entries and leave the session where it was.
        QVERIFY(w->Ftp1->cwd(folder));
        w->findChild<QLineEdit *>(QStringLiteral("PathRecordings"))->setText("/hdd/nowhere");
        w->ReloadRecordingsClick();
        QCOMPARE(notices(), QStringList{"recordings.epl not found!"});
        QCOMPARE(area()->RecEntries().size(), 0);
        QCOMPARE(recList()->topLevelItem(0)->childCount(), 0);
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(),
                 QString::fromUtf8(folder));
    }

    void joinedDownload()
    {
        w->ReloadRecordingsClick();
        selectMovie(0);
        QVERIFY(!w->RecLoadClick());
        // Joined mode writes A.ts, .001 and .002 in that order into one target file named A.ts and
        // nothing else. The .004 part is not included.
        QCOMPARE(read(m_target->filePath("A.ts")),
                 read(host("A.ts")) + read(host("A.ts.001")) + read(host("A.ts.002")));
        QCOMPARE(QDir(m_target->path()).entryList(QDir::Files), QStringList{"A.ts"});
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(), QString("/hdd"));

        // Unjoined: the box's files one by one.
        w->findChild<QCheckBox *>("RecVerbinden")->setChecked(false);
        selectMovie(1);
        w->RecLoadClick();
        QCOMPARE(read(m_target->filePath("B.ts.001")), QByteArray("b1"));
    }

    // A part cut short leaves no joined file behind.
    void failedPartDiscardsTheJoinedFile()
    {
        w->ReloadRecordingsClick();
        // The fault makes the box cut the transfer. Hidden files are listed as well, so no
        // leftover partial file may remain either.
        QVERIFY(m_box.setFaults({"ftp-drop=50000"}));
        selectMovie(0);
        w->RecLoadClick();
        QVERIFY(memo().contains("Download canceled!"));
        QCOMPARE(QDir(m_target->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void sizeLimitOfTheTargetFileSystem()
    {
        // Sparse: with the other two files past 4 GiB - 1.
        std::filesystem::resize_file(host("A.ts.002"), Q_INT64_C(4294967296));
        w->ReloadRecordingsClick();
        QString probed;
        // The file-system probe is replaced: it reports vfat and records the path it was asked
        // about, which must be the cleaned target path.
        area()->FileSystemType = [&probed](const QString &path) {
            probed = path;
            return QStringLiteral("vfat");
        };
        selectMovie(0);
        w->RecLoadClick();
        QCOMPARE(probed, QDir::cleanPath(m_target->path()));
        QCOMPARE(notices().size(), 1);
        QVERIFY(notices().first().startsWith("Filesize to big!!!!\nFilesystem: vfat\n"));
        QCOMPARE(QDir(m_target->path()).entryList(QDir::Files), QStringList());
    }

    void downloadListAndNoPath()
    {
        w->ReloadRecordingsClick();
        selectMovie(1);
        // B and C go onto the download list, and the batch panel appears. Removing C again leaves
        // only B to download. Clearing the list hides the panel.
        area()->AddRecListClick();
        selectMovie(3);
        area()->AddRecListClick();
        QVERIFY(w->findChild<QWidget *>("BatchPanel")->isVisibleTo(area()->page()));
        selectMovie(3);
        area()->DelRecListClick();
        area()->RecLoadListeClick();
        QCOMPARE(QDir(m_target->path()).entryList(QDir::Files), QStringList{"B.ts"});
        area()->ClearRecDLClick();
        QVERIFY(!w->findChild<QWidget *>("BatchPanel")->isVisibleTo(area()->page()));

        // A target of "c:\\" makes the download stop with a notice instead of saving files.
        w->findChild<QLineEdit *>(QStringLiteral("MoviePath"))->setText("c:\\");
        selectMovie(1);
        w->RecLoadClick();
        QCOMPARE(notices(), QStringList{"Kein Verzeichnis ausgewählt!"});
    }

    void editorRenamesDeletesAndReloads()
    {
        w->ReloadRecordingsClick();
        // The dialog renames the first movie with file names changed, deletes the second (B) and
        // confirms the save. The box files show "Tagesschau, 20.15" becoming "Tagesschau_
        // 20_15.ts", with comma and dot turned into underscores and the space kept. Both parts
        // follow the rename, but A.ts.004 keeps its old name. B.ts and B.ts.001 are gone, while
        // B.ts.bak and Bx.ts remain.
        whenEditorShows([this](TRecEditDlg *dialog) {
            dialog->ChangeFN->setChecked(true);
            dialog->Liste->topLevelItem(0)->setText(0, "Tagesschau, 20.15");
            dialog->Liste->clearSelection();
            dialog->Liste->topLevelItem(1)->setSelected(true);
            dialog->DeleteClick();
            m_prompter->setNextAnswers({true});
            dialog->SaveExitClick();
        });
        w->RecEditBtnClick();
        QCOMPARE(m_prompter->shown.size(), 1);
        QCOMPARE(m_prompter->shown.first().text,
                 QString("Save and reload modified recordings.epl:\n[ 1 Movies will be "
                         "deleted! ]\nAre You shure?"));
        QCOMPARE(boxFiles(),
                 (QByteArrayList{"A.ts.004", "B.ts.bak", "Bx.ts", "C.ts", "Tagesschau_ 20_15.ts",
                                 "Tagesschau_ 20_15.ts.001", "Tagesschau_ 20_15.ts.002",
                                 "recordings.epl", "\xb0.ts"}));
        const QList<REC_ENTRY> entries = parseIndex(index()).entries;
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).Path, QByteArray("/hdd/movie/Tagesschau_ 20_15.ts"));
        QCOMPARE(entries.at(1).Path, QByteArray("/hdd/movie/\xb0.ts"));
        QCOMPARE(entries.at(1).Description, QByteArray("Grad \xb0")); // unchanged bytes
        // The box must log a reload request for the saved three movies.
        QVERIFY(m_box.waitForLog("box.log", "http reloadRecordings 3 movies, 0 missing"));
        QCOMPARE(area()->RecEntries().size(), 3); // read again
    }

    // Whatever the box refuses or cuts, the index stays byte for byte, no file is deleted, the
    // renames are undone and no reload is asked for.
    void failedSaveChangesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        // One row cuts the upload, one refuses STOR, and one refuses the rename onto the index.
        QTest::newRow("upload cut") << QString("ftp-drop=100");
        QTest::newRow("STOR refused") << QString("ftp-refuse=STOR");
        QTest::newRow("rename onto the index refused") << QString("ftp-refuse=RNTO");
    }
    void failedSaveChangesNothing()
    {
        QFETCH(QString, fault);
        w->ReloadRecordingsClick();
        const QByteArray before = index();
        const QByteArrayList files = boxFiles();
        // Counts reload requests before the save, so the check below can show that none was added.
        const qsizetype reloads = m_box.readLog("http.log").count("reloadRecordings");
        QVERIFY(m_box.setFaults({fault}));
        whenEditorShows([this](TRecEditDlg *dialog) {
            dialog->ChangeFN->setChecked(true);
            dialog->Liste->topLevelItem(0)->setText(0, "Neu");
            dialog->Liste->clearSelection();
            dialog->Liste->topLevelItem(1)->setSelected(true);
            dialog->DeleteClick();
            m_prompter->setNextAnswers({true});
            dialog->SaveExitClick();
        });
        w->RecEditBtnClick();
        QCOMPARE(index(), before);
        QCOMPARE(boxFiles(), files);
        QVERIFY(notices().join('\n').contains("Upload canceled!"));
        QCOMPARE(m_box.readLog("http.log").count("reloadRecordings"), reloads);
    }

    void rebuild()
    {
        // Lost.ts and Bx.ts count as the two lost movies, but Upper.TS, with its upper-case
        // extension, does not. That makes 4 + 2 = 6 entries.
        write(host("Lost.ts"), "lost");
        write(host("Upper.TS"), "no");
        w->ReloadRecordingsClick();
        const QByteArray before = index();
        m_prompter->setNextAnswers({true});
        w->RecPanicClick();
        QCOMPARE(notices().last(), QString("Result:\n- 2 lost movies found!")); // Bx.ts, Lost.ts
        // The index as it was, then the new records on a line of their own.
        QVERIFY(index().startsWith(before + "\r\n#SERVICE: "));
        QCOMPARE(parseIndex(index()).entries.size(), 6);
        QVERIFY(m_box.waitForLog("box.log", "http reloadRecordings 6 movies, 0 missing"));

        // A second rebuild finds nothing new and leaves six entries.
        m_prompter->setNextAnswers({true});
        w->RecPanicClick();
        QCOMPARE(notices().last(),
                 QString("Result:\n- Recordings.epl is ok!\n- No lost movies found."));
        QCOMPARE(parseIndex(index()).entries.size(), 6);

        // A listing that fails changes nothing.
        const QByteArray now = index();
        write(host("New.ts"), "new");
        // New.ts exists, but with the listing failing the rebuild must leave the index unchanged.
        QVERIFY(m_box.setFaults({"ftp-list-fail"}));
        m_prompter->setNextAnswers({true});
        w->RecPanicClick();
        QCOMPARE(index(), now);

        QVERIFY(m_box.setFaults({}));
        // With no index on the box, the rebuild creates a new one under the name "Aufgenommene
        // Filme".
        std::filesystem::remove(host("recordings.epl"));
        m_prompter->setNextAnswers({true});
        w->RecPanicClick();
        QVERIFY(notices().last().startsWith("Result:\n- New recordings.epl created!"));
        QVERIFY(index().startsWith("#NAME Aufgenommene Filme\r\n"));
    }
};

QTEST_MAIN(TstRecordingsArea)
#include "tst_recordingsarea.moc"
