/*
 * Qt Test suite that drives the main window's commander page against a SimBox and checks the
 * remote list's filtering, sorting and locale-dependent sizes. It also covers navigation,
 * renaming, context-menu enabling, downloads, uploads, deletes, new folders, permissions, the
 * viewer and editor, the local pane, and a CommanderArea built without the window. initTestCase
 * fills the box's /hdd/t once. init then builds a fresh window per test, keeps it offline, shows
 * m_local and logs Ftp1 into /hdd/t, and cleanup resets the locale and destroys the window. Modal
 * dialogs are answered by ModalAnswerer, which polls every 20 ms while a blocking call runs, and
 * message boxes by ScriptedPrompter. Qt Test runs the slots in declaration order, so the exact
 * listing check comes before any test that leaves files on the box.
 */
#include "app/kvxwindows.h"
#include "app/tform1.h"
#include "ftp/commanderarea.h"
#include "ftp/ftpclient.h"
#include "ftp/overwritequestion.h"
#include "ftp/tattributedlg.h"
#include "ftp/teditdlg.h"
#include "ftp/teditorfrm.h"
#include "ftp/toverwritedlg.h"
#include "ftp/transferengine.h"
#include "offlineform.h"
#include "scriptedftppeer.h"
#include "scriptedprompter.h"
#include "simbox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

// The commander page of the main window against the simulated box: the remote list, its
// navigation and file operations, the local list, and the dialogs they use.
class TestCommander : public QObject
{
    Q_OBJECT

private:
    // Its path is exported as KVX_HOME once, before the first window is created.
    QTemporaryDir m_home;
    // Started once in initTestCase and shared by every test, so files it holds persist from one
    // test to the next.
    SimBox m_box;
    // Recreated in init and destroyed in cleanup, so no window state carries over between tests.
    std::unique_ptr<TForm1> w;
    // Lives for the whole run, so files written here are still present in later tests unless
    // overwritten.
    QTemporaryDir m_local;

    // Maps a box path under /hdd/t to the real file SimBox serves, so tests prepare and check box
    // files directly on disk.
    QString host(const QString &name) const { return m_box.hostPath("/hdd/t/" + name); }
    // QVERIFY returns only from this helper. A failed open marks the test failed and skips the
    // write, while the caller carries on.
    static void write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
    // "<missing>" tells an absent file apart from an empty one, which reads back as an empty
    // array.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The commander's controls, found by name.
    QTreeWidget *tree(const char *name) const
    {
        return w->findChild<QTreeWidget *>(QLatin1String(name));
    }
    QAction *action(const char *name) const { return w->findChild<QAction *>(QLatin1String(name)); }
    QPlainTextEdit *memoFtp() const
    {
        return w->findChild<QPlainTextEdit *>(QStringLiteral("MemoFTP"));
    }

    QStringList captions() const
    {
        QStringList list;
        for (int i = 0; i < tree("ListFTP")->topLevelItemCount(); ++i)
            list << tree("ListFTP")->topLevelItem(i)->text(0);
        return list;
    }
    // Returns the first top-level row whose first column matches, or null when there is none.
    QTreeWidgetItem *row(QTreeWidget *list, const QString &caption) const
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == caption)
                return list->topLevelItem(i);
        }
        return nullptr;
    }
    // Clears the selection, then selects each named row. It makes each row current with the Select
    // flag, so the rows selected before it stay selected. A missing name fails the test and
    // returns, leaving only the rows before it selected.
    void select(QTreeWidget *list, const QStringList &names)
    {
        list->clearSelection();
        for (const QString &name : names) {
            QTreeWidgetItem *item = row(list, name);
            QVERIFY2(item, qPrintable(name));
            item->setSelected(true);
            list->setCurrentItem(item, 0, QItemSelectionModel::Select);
        }
    }

    // Runs `act` on each modal dialog that comes up while the test goes on; `act` returns
    // true once it closed it.
    struct ModalAnswerer
    {
        // Fires every 20 ms in any running event loop, including the one inside a modal exec(). It
        // stops when the answerer goes out of scope.
        QTimer timer;
        // act runs again on every tick while the same dialog stays open. It must therefore ignore
        // dialogs it does not handle and guard against answering twice, as the tests do with lists
        // and counters.
        ModalAnswerer(std::function<void(QWidget *)> act)
        {
            QObject::connect(&timer, &QTimer::timeout, [act] {
                if (QWidget *modal = QApplication::activeModalWidget())
                    act(modal);
            });
            timer.start(20);
        }
    };

private slots:
    void initTestCase()
    {
        // Set before any window exists, so every window created in init sees it.
        qputenv("KVX_HOME", m_home.path().toLocal8Bit());
        QVERIFY2(m_box.start(), qPrintable(m_box.errorString()));
        // These files are what every test sees in /hdd/t. They include mixed-case names for
        // sorting, a dotfile hidden unless "list all" is on, and two empty files. There is also a
        // name with a backslash, a 1234567-byte file for thousands separators, a 1000001-byte file
        // one byte over the viewer's limit, and a link to the folder zz.
        QVERIFY(QDir().mkpath(host("zz")));
        for (const char *name : {"b.txt", "A.txt", ".profile"})
            write(host(name), "text\n");
        write(host("e1"), {});
        write(host("e2"), {});
        write(host("a\\b"), {});
        write(host("big"), QByteArray(1234567, 'x'));
        write(host("view1m"), QByteArray(1000001, 'v'));
        QVERIFY(QFile::link("zz", host("lnk")));
    }

    void init()
    {
        w.reset(CreateKvxWindows().Form1); // the transfer engine is one of the windows
        // Keeps the fresh window offline for the test.
        keepOffline(*w);
        QCoreApplication::processEvents(); // the commander binds its handlers after the constructor
        // Each test starts with m_local as the local pane.
        w->ShowLocalFolder(m_local.path());
        w->findChild<QLineEdit *>(QStringLiteral("CfgBoxIP"))
            ->setText(m_box.address()); // the transfer engine's own session
        w->findChild<QLineEdit *>(QStringLiteral("CfgNameF"))->setText("root");
        w->findChild<QLineEdit *>(QStringLiteral("CfgPassF"))->setText("plover");
        // Ftp1 is the session the commander lists with. Logging in and changing to /hdd/t fills
        // ListFTP, which is the starting state every test relies on.
        w->Ftp1->setHostName(m_box.address());
        w->Ftp1->setUserName("root");
        w->Ftp1->setPassword("plover");
        QVERIFY(w->Ftp1->connectToHost());
        QVERIFY(w->FtpConnected);
        QVERIFY(w->Ftp1->cwd("/hdd/t"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(), QString("/hdd/t"));
    }

    void cleanup()
    {
        // Undoes the German locale set by sizesUnderGermanNumberSettings, so later size texts are
        // not formatted with it.
        QLocale::setDefault(QLocale::c());
        w.reset();
    }

    void listingIsFilteredAndSorted()
    {
        // The order is "..", then the folder and the link shown as "lnk -> zz", then the files in
        // case-insensitive order. "A.txt" precedes "a\\b" because '.' sorts before '\\'.
        // ".profile" is hidden.
        QCOMPARE(captions(), (QStringList{"..", "zz", "lnk -> zz", "A.txt", "a\\b", "b.txt", "big",
                                          "e1", "e2", "view1m"}));
        // The size column shows DIR for the folder and also for the link to it. The mode column
        // shows the box's octal permissions.
        QCOMPARE(row(tree("ListFTP"), "zz")->text(1), QString("DIR"));
        QCOMPARE(row(tree("ListFTP"), "zz")->text(2), QString("755"));
        QCOMPARE(row(tree("ListFTP"), "lnk -> zz")->text(1), QString("DIR"));
        QCOMPARE(row(tree("ListFTP"), "lnk -> zz")->text(2), QString("777"));
        QCOMPARE(row(tree("ListFTP"), "A.txt")->text(2), QString("644"));
        QVERIFY(memoFtp()->toPlainText().contains("Moved to: /hdd/t"));

        // With "list all" the dotfile appears. At index 3 it comes before "A.txt", after "..",
        // "zz" and the link, but the "." entry is still dropped.
        w->commander()->stored().ftpListAll = true;
        w->RefreshRemoteList();
        QCOMPARE(captions().mid(3, 2), (QStringList{".profile", "A.txt"}));
        QVERIFY(!captions().contains("."));
    }

    void sizesUnderGermanNumberSettings()
    {
        // The German locale uses '.' as its thousands separator, so 1234567 shows as "1.234.567".
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        w->RefreshRemoteList();
        QCOMPARE(row(tree("ListFTP"), "big")->text(1), QString("1.234.567"));
        double size = -5;
        // The lookup matches "BIG" to "big" regardless of case. It returns the size and also
        // writes it into the double.
        QCOMPARE(w->LookupRemoteSize("BIG", &size), qint64(1234567));
        QCOMPARE(size, 1234567.0);
        size = -5;
        // An unknown name returns -1 and leaves the out-parameter untouched, so the -5 set before
        // survives.
        QCOMPARE(w->LookupRemoteSize("missing", &size), qint64(-1));
        QCOMPARE(size, -5.0);
        // A folder counts as size 0.
        QCOMPARE(w->LookupRemoteSize("zz"), qint64(0));
        QCOMPARE(TForm1::ParseSizeText("1.234.567"), 1234567.0);
        QCOMPARE(TForm1::ParseSizeText("DIR"), 0.0);
        // The result is 12.0, so neither the part after the comma nor the kB unit is applied.
        QCOMPARE(TForm1::ParseSizeText("12,5 kB"), 12.0);
    }

    void navigation()
    {
        // zz is still empty here, so after entering it the list holds only "..".
        select(tree("ListFTP"), {"zz"});
        w->ListFTPDblClick();
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(), QString("/hdd/t/zz"));
        QVERIFY(memoFtp()->toPlainText().contains("Moved to: /hdd/t/zz"));
        QCOMPARE(captions(), QStringList{".."});

        w->DirBackFTPClick();
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(), QString("/hdd/t"));

        // Entering the link keeps the link's own name in the path, giving /hdd/t/lnk rather than
        // the target's path.
        select(tree("ListFTP"), {"lnk -> zz"});
        w->ListFTPDblClick();
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(),
                 QString("/hdd/t/lnk"));
        select(tree("ListFTP"), {".."});
        w->ListFTPDblClick();
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(), QString("/hdd/t"));

        select(tree("ListFTP"), {"A.txt"}); // a file: nothing
        // An unchanged line count in the log shows that the double click on a file sent nothing.
        const int lines = memoFtp()->blockCount();
        w->ListFTPDblClick();
        QCOMPARE(memoFtp()->blockCount(), lines);

        w->FtpBusy = true; // a batch runs: no navigation
        select(tree("ListFTP"), {"zz"});
        w->ListFTPDblClick();
        w->DirBackFTPClick();
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(), QString("/hdd/t"));
        w->FtpBusy = false;

        // A refused change still ends with PWD and a re-read of the same folder.
        tree("ListFTP")->clear();
        // The tree was emptied beforehand, so a zz row afterwards can only come from the re-read
        // that follows the refused change.
        w->Ftp1->cwd("nowhere");
        QVERIFY(memoFtp()->toPlainText().contains("< 550"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(), QString("/hdd/t"));
        QVERIFY(captions().contains("zz"));
    }

    void closedSessionKeepsTheList()
    {
        // Quitting clears the connected flag and the folder caption, but the rows stay on screen.
        w->Ftp1->quit();
        QVERIFY(!w->FtpConnected);
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(),
                 QString("FTP not connected"));
        // The last folder is remembered so a reconnect can return to it, as folderCaptionOnConnect
        // checks.
        QCOMPARE(w->commander()->lastFolder(), QString("/hdd/t"));
        QVERIFY(captions().contains("zz"));
    }

    void renameInPlace()
    {
        write(host("r1"), "r");
        w->RefreshRemoteList();
        QTreeWidgetItem *item = row(tree("ListFTP"), "r1");
        // Changing the caption makes the commander rename on the box. The same item stays in the
        // list, with no re-read replacing it.
        item->setText(0, "r2"); // what an accepted edit does
        QVERIFY(QFile::exists(host("r2")));
        QVERIFY(!QFile::exists(host("r1")));
        QVERIFY(memoFtp()->toPlainText().contains("RNTO r2"));
        QCOMPARE(row(tree("ListFTP"), "r2"), item);
        QFile::remove(host("r2"));
    }

    void remoteMenuRules_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("enabled"); // view edit rename delete attributes new folder
        // Each character stands for one action, in the order given in the column comment. A
        // folder's "001111", for example, means no view or edit, but rename, delete, attributes
        // and new folder are enabled.
        QTest::newRow("nothing") << QStringList() << "000001";
        QTest::newRow("dotdot") << QStringList{".."} << "000001";
        // Having ".." in the selection turns off everything except new folder, even when a file is
        // selected too.
        QTest::newRow("dotdot with a file") << QStringList{"..", "A.txt"} << "000001";
        QTest::newRow("file") << QStringList{"A.txt"} << "111111";
        QTest::newRow("folder") << QStringList{"zz"} << "001111";
        QTest::newRow("link") << QStringList{"lnk -> zz"} << "000111";
        // For two files only delete and attributes are enabled. New folder is off as well, unlike
        // with no selection.
        QTest::newRow("two files") << QStringList{"A.txt", "b.txt"} << "000110";
    }

    void remoteMenuRules()
    {
        QFETCH(QStringList, selection);
        QFETCH(QString, enabled);
        select(tree("ListFTP"), selection);
        // Calling the popup handler directly updates the enabled states just as opening the menu
        // would.
        w->PopupFTPPopup();
        QString actual;
        for (const char *name :
             {"FTPView1", "FTPEdit1", "Rename1", "Delete1", "Attributes1", "NewFolder1"})
            actual += action(name)->isEnabled() ? '1' : '0';
        QCOMPARE(actual, enabled);
    }

    void downloadAsksBeforeOverwriting_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QByteArray>("e1");
        QTest::addColumn<QByteArray>("e2");
        QTest::newRow("Ja") << QStringList{"OKBtn", "OKBtn"} << QStringList{"e1", "e2"}
                            << QByteArray() << QByteArray();
        // "Alle" answers the question once for both files, so e2 is never asked about.
        QTest::newRow("Alle") << QStringList{"AlleBtn"} << QStringList{"e1"} << QByteArray()
                              << QByteArray();
        // "Nein" keeps e1 with its old contents, while e2 is still asked about and overwritten.
        QTest::newRow("Nein") << QStringList{"CancelBtn", "OKBtn"} << QStringList{"e1", "e2"}
                              << QByteArray("old") << QByteArray();
    }

    // Zero-byte files are made locally without a transfer, so the question is seen alone.
    void downloadAsksBeforeOverwriting()
    {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, asked);
        QFETCH(QByteArray, e1);
        QFETCH(QByteArray, e2);
        write(m_local.filePath("e1"), "old");
        write(m_local.filePath("e2"), "old");
        QStringList shown;
        // The answerer ignores other dialogs and stops answering once the list of answers runs
        // out.
        ModalAnswerer answerer([&](QWidget *modal) {
            auto *dialog = qobject_cast<TOverwriteDlg *>(modal);
            if (!dialog || answers.isEmpty())
                return;
            shown << dialog->Datei->text();
            QVERIFY(dialog->Label2->text().contains("Überschreiben"));
            dialog->findChild<QPushButton *>(answers.takeFirst())->click();
        });
        // ".." is part of the selection to show that it is skipped and deselected, not downloaded.
        select(tree("ListFTP"), {"..", "e1", "e2"});
        w->FTPDownloadClick();
        QCOMPARE(shown, asked);
        QCOMPARE(read(m_local.filePath("e1")), e1);
        QCOMPARE(read(m_local.filePath("e2")), e2);
        QCOMPARE(row(tree("ListFTP"), "e1")->isSelected(), !e1.isEmpty()); // "Nein" keeps it
        QVERIFY(!row(tree("ListFTP"), "..")->isSelected());
        // The batch resets FtpBusy when it ends.
        QVERIFY(!w->FtpBusy);
    }

    void transferButtonsMoveFilesAndFolders()
    {
        // A separate local folder is used so that only dl.txt exists locally, which makes it the
        // single file to be asked about.
        QTemporaryDir local;
        w->ShowLocalFolder(local.path());
        // Puts a file in zz so the folder download below has content to copy recursively.
        write(host("zz/inner.txt"), "inner");
        write(host("dl.txt"), "from the box");
        write(local.filePath("dl.txt"), "old");
        w->RefreshRemoteList();
        QStringList asked;
        ModalAnswerer answerer([&](QWidget *modal) {
            if (auto *dialog = qobject_cast<TOverwriteDlg *>(modal)) {
                asked << dialog->Datei->text();
                dialog->OKBtn->click();
            }
        });
        // The folder is downloaded with its contents without a question. Only the existing dl.txt
        // is asked about.
        select(tree("ListFTP"), {"zz", "dl.txt"});
        w->FTPDownloadClick();
        QCOMPARE(asked, QStringList{"dl.txt"});
        QCOMPARE(read(local.filePath("dl.txt")), QByteArray("from the box"));
        QCOMPARE(read(local.filePath("zz/inner.txt")), QByteArray("inner"));
        // Every row transferred successfully is deselected.
        QVERIFY(tree("ListFTP")->selectedItems().isEmpty());

        write(local.filePath("dl.txt"), "from the PC");
        write(local.filePath("up.txt"), "new");
        // Re-reads the local pane so that the new up.txt can be selected.
        w->UpdateFileList();
        select(tree("LocalFTP"), {"dl.txt", "up.txt"});
        w->FTPUploadClick();
        // The second "dl.txt" comes from the upload, because the file now exists on the box.
        // up.txt is new there and is not asked about.
        QCOMPARE(asked, (QStringList{"dl.txt", "dl.txt"}));
        QCOMPARE(read(host("dl.txt")), QByteArray("from the PC"));
        QCOMPARE(read(host("up.txt")), QByteArray("new"));
        // The remote list is refreshed after the upload, so the new file appears.
        QVERIFY(row(tree("ListFTP"), "up.txt"));
        for (const char *name : {"dl.txt", "up.txt", "zz/inner.txt"})
            QFile::remove(host(name));
    }

    void folderJobsFromTheCommander()
    {
        QTemporaryDir local;
        // A nested tree, so that both the upload and the delete have to work through subfolders.
        QVERIFY(QDir(local.path()).mkpath("F/g"));
        write(local.filePath("F/g/x.txt"), "x");
        w->ShowLocalFolder(local.path());
        select(tree("LocalFTP"), {"F"});
        w->FTPUploadClick();
        QCOMPARE(read(host("F/g/x.txt")), QByteArray("x"));
        QVERIFY(row(tree("ListFTP"), "F"));
        QVERIFY(tree("LocalFTP")->selectedItems().isEmpty());

        // The delete asks through the overwrite dialog, answered here with OK.
        ModalAnswerer answerer([&](QWidget *modal) {
            if (auto *dialog = qobject_cast<TOverwriteDlg *>(modal))
                dialog->OKBtn->click();
        });
        select(tree("ListFTP"), {"F"});
        // Deleting the folder removes its whole tree on the box and its row from the list.
        w->Delete1Click();
        QVERIFY(!QFileInfo::exists(host("F")));
        QVERIFY(!row(tree("ListFTP"), "F"));
    }

    void localNewFolderAndAttributes()
    {
        QTemporaryDir local;
        write(local.filePath("p.sh"), "p");
        w->ShowLocalFolder(local.path());
        ModalAnswerer answerer([&](QWidget *modal) {
            // TEditDlg asks for the folder name, and TAttributeDlg's VA1 leads to mode 777, as the
            // last check shows.
            if (auto *edit = qobject_cast<TEditDlg *>(modal)) {
                edit->Edit1->setText("neu");
                edit->OKBtn->click();
            } else if (auto *attr = qobject_cast<TAttributeDlg *>(modal)) {
                attr->VA1->click();
                attr->OKBtn->click();
            }
        });
        w->NewFolder2Click();
        QVERIFY(QFileInfo(local.filePath("neu")).isDir());
        QVERIFY(row(tree("LocalFTP"), "neu"));
        select(tree("LocalFTP"), {"p.sh"});
        w->Attribute2Click();
        QCOMPARE(row(tree("LocalFTP"), "p.sh")->text(4), QString("777"));
    }

    // Checks that names valid on the box but not usable locally never turn into local paths.
    void boxNamesNeverBecomeLocalPaths()
    {
        ScriptedPrompter prompter;
        // A backslash name could be read as a folder "a" holding "b", which is why both paths are
        // checked. The link is refused with a message instead of being followed.
        select(tree("ListFTP"), {"a\\b", "lnk -> zz"});
        w->FTPDownloadClick();
        QVERIFY(!QFile::exists(m_local.filePath("a\\b")));
        QVERIFY(!QFile::exists(m_local.filePath("a")));
        QVERIFY(memoFtp()->toPlainText().contains("Skipped, not a usable local name: a\\b"));
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown.first().text,
                 QString("lnk -> zz is a link. Transfer not possible!"));
    }

    void deleteAdjacentRows()
    {
        // Three neighbouring rows, to check that removing rows during the batch does not skip or
        // stop at the next one.
        for (const char *name : {"d1", "d2", "d3"})
            write(host(name), "d");
        w->RefreshRemoteList();
        QStringList asked;
        ModalAnswerer answerer([&](QWidget *modal) {
            if (auto *dialog = qobject_cast<TOverwriteDlg *>(modal)) {
                asked << dialog->Datei->text();
                QVERIFY(dialog->Label2->text().contains("gelöscht"));
                // "Alle" confirms once for the whole batch, so only d1 is asked about. ".." is
                // left alone.
                dialog->AlleBtn->click();
            }
        });
        select(tree("ListFTP"), {"..", "d1", "d2", "d3"});
        w->Delete1Click();
        QCOMPARE(asked, QStringList{"d1"});
        for (const char *name : {"d1", "d2", "d3"}) {
            QVERIFY(!QFile::exists(host(name)));
            QVERIFY(!row(tree("ListFTP"), name));
        }
        QVERIFY(row(tree("ListFTP"), ".."));
    }

    void newFolderAndAttributes()
    {
        ModalAnswerer answerer([&](QWidget *modal) {
            if (auto *edit = qobject_cast<TEditDlg *>(modal)) {
                // The dialog's German label shows it was opened for a new remote folder.
                QCOMPARE(edit->Label1->text(), QString("Neues Verzeichnis:"));
                edit->Edit1->setText("neu");
                edit->OKBtn->click();
            } else if (auto *attr = qobject_cast<TAttributeDlg *>(modal)) {
                // VA2 leads to mode 755, as the listing and the real file mode show below.
                attr->VA2->click();
                attr->OKBtn->click();
            }
        });
        w->NewFolder1Click();
        QVERIFY(QFileInfo(host("neu")).isDir());
        QVERIFY(row(tree("ListFTP"), "neu"));

        write(host("m.sh"), "#!/bin/sh\n");
        // Owner read and write only, which the listing shows as 600.
        QFile::setPermissions(host("m.sh"), QFile::ReadOwner | QFile::WriteOwner);
        w->RefreshRemoteList();
        QCOMPARE(row(tree("ListFTP"), "m.sh")->text(2), QString("600"));
        select(tree("ListFTP"), {"m.sh"});
        w->Attributes1Click();
        QCOMPARE(row(tree("ListFTP"), "m.sh")->text(2), QString("755"));
        // Zero-initialised, so the comparison below never reads leftover values.
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(host("m.sh")).constData(), &info), 0);
        // Checks the mode on disk, not just the listing, after the SITE chmod.
        QCOMPARE(info.st_mode & 0777, 0755u);
        QVERIFY(memoFtp()->toPlainText().contains("SITE chmod 755 m.sh"));
    }

    // A stale list after the main session dropped: nothing is deleted or fetched anywhere.
    void staleListRefusesDeleteAndTransfer()
    {
        // A zz at the box root, so a delete that resolved "zz" against another folder after the
        // drop would show up as a missing keep.txt.
        QVERIFY(QDir().mkpath(m_box.hostPath("/zz")));
        write(m_box.hostPath("/zz/keep.txt"), "keep");
        write(host("zz/inner.txt"), "inner");
        w->Ftp1->quit();
        QVERIFY(captions().contains("zz"));
        ScriptedPrompter prompter;
        ModalAnswerer answerer([](QWidget *modal) {
            if (auto *dialog = qobject_cast<TOverwriteDlg *>(modal))
                dialog->OKBtn->click();
        });
        // The log size before the actions. Nothing appended afterwards proves that no command
        // reached the box.
        const qsizetype start = m_box.readLog("ftp.log").size();
        select(tree("ListFTP"), {"zz"});
        w->Delete1Click();
        select(tree("ListFTP"), {"A.txt"});
        w->FTPDownloadClick();
        // Both the delete and the download are refused with the same message.
        QCOMPARE(prompter.shown.size(), 2);
        for (const ScriptedPrompter::Shown &notice : prompter.shown)
            QCOMPARE(notice.text, QString("FTP not connected"));
        QVERIFY(QFile::exists(m_box.hostPath("/zz/keep.txt")));
        QVERIFY(QFile::exists(host("zz/inner.txt")));
        QVERIFY(!QFile::exists(m_local.filePath("A.txt")));
        QCOMPARE(m_box.readLog("ftp.log").mid(start), QByteArray());
        QFile::remove(host("zz/inner.txt"));
    }

    // Folder and names outside Latin-1 travel as the box's bytes; only the screen converts.
    void boxBytesAllTheWay()
    {
        // A folder name with an en dash and a euro sign, neither of which is in Latin-1.
        const QString folder = QString::fromUtf8("Serien \u2013 \u20acuro");
        QVERIFY(QDir().mkpath(host(folder + "/tmp")));
        write(host(folder + "/tmp/inner"), "inner");
        write(host(folder + "/readme.txt"), "inside");
        write(host(folder + QString::fromUtf8("/Das M\u00e4rchen.txt")), "tale");
        write(host("readme.txt"), "outside");
        // A /tmp at the root, so deleting the subfolder "tmp" is shown to touch only the one in
        // the current folder.
        QVERIFY(QDir().mkpath(m_box.hostPath("/tmp")));
        write(m_box.hostPath("/tmp/keep"), "keep");

        // The folder is entered by its UTF-8 bytes, and the caption shows them decoded.
        QVERIFY(w->Ftp1->cwd(("/hdd/t/" + folder).toUtf8()));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(), "/hdd/t/" + folder);
        QCOMPARE(w->commander()->remoteList().currentDir(), ("/hdd/t/" + folder).toUtf8());
        // The folder "tmp" comes first, then the files by name.
        QCOMPARE(captions(), (QStringList{"..", "tmp", QString::fromUtf8("Das M\u00e4rchen.txt"),
                                          "readme.txt"}));

        // A local folder whose name looks like box bytes is used as it is.
        const QString odd = m_local.filePath(QString::fromUtf8("\u00c3l"));
        QVERIFY(QDir().mkpath(odd));
        w->ShowLocalFolder(odd);
        select(tree("ListFTP"), {"readme.txt", QString::fromUtf8("Das M\u00e4rchen.txt")});
        w->FTPDownloadClick();
        // This is the readme from the current folder, not the one in /hdd/t.
        QCOMPARE(read(odd + "/readme.txt"), QByteArray("inside"));
        QCOMPARE(read(odd + QString::fromUtf8("/Das M\u00e4rchen.txt")), QByteArray("tale"));

        write(odd + "/up.txt", "up");
        w->UpdateFileList();
        select(tree("LocalFTP"), {"up.txt"});
        w->FTPUploadClick();
        // The upload lands in the current remote folder named by its bytes.
        QCOMPARE(read(host(folder + "/up.txt")), QByteArray("up"));

        ModalAnswerer answerer([](QWidget *modal) {
            if (auto *dialog = qobject_cast<TOverwriteDlg *>(modal))
                dialog->OKBtn->click();
        });
        select(tree("ListFTP"), {"tmp"});
        // Only the current folder's tmp is deleted. /tmp/keep and the outer readme.txt stay
        // unchanged.
        w->Delete1Click();
        QVERIFY(!QFileInfo::exists(host(folder + "/tmp")));
        QCOMPARE(read(m_box.hostPath("/tmp/keep")), QByteArray("keep"));
        QCOMPARE(read(host("readme.txt")), QByteArray("outside"));
        QFile::remove(host("readme.txt"));
    }

    void folderCaptionOnConnect()
    {
        ScriptedPrompter prompter;
        // A folder name with a non-Latin-1 character, to check the caption and the stored folder
        // keep its bytes.
        const QString folder = QString::fromUtf8("/hdd/t/\u20acordner");
        QVERIFY(QDir().mkpath(m_box.hostPath(folder)));
        QVERIFY(w->Ftp1->cwd(folder.toUtf8()));
        w->Ftp1->quit();
        QCOMPARE(w->commander()->lastFolder(), folder);
        w->FtpLedClick(); // back to the folder, by the bytes the box named it with
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(), folder);
        QCOMPARE(w->commander()->remoteList().currentDir(), folder.toUtf8());

        // Reconnecting through Ftp1 directly sends no CWD, so no current folder is known and the
        // caption is empty.
        w->Ftp1->quit();
        QVERIFY(w->Ftp1->connectToHost());
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FTPCurDir"))->text(),
                 QString()); // no folder known yet
        const qsizetype start = m_box.readLog("ftp.log").size();
        // A download with no known folder fails with one message and sends no CWD.
        const Ftp::TransferResult result
            = w->DownloadFile("A.txt", m_local.filePath("A.txt"), true);
        QCOMPARE(result.status, Ftp::TransferResult::Failed);
        QCOMPARE(prompter.shown.size(), 1);
        QVERIFY(!m_box.readLog("ftp.log").mid(start).contains("CWD"));
        w->Ftp1->quit(); // closed before any change of folder: the last folder stays
        QCOMPARE(w->commander()->lastFolder(), folder);
    }

    // A box that refuses SIZE: the listing's exact size keeps the viewer's limit.
    void viewLimitWithoutSize()
    {
        // The scripted peer stands in for the box so that SIZE can be refused.
        ScriptedFtpPeer peer;
        // The PWD reply carries only the quoted path.
        peer.on("PWD", [&](const QByteArray &) { peer.reply("257 \"/hdd\""); });
        peer.on("SIZE", [&](const QByteArray &) { peer.reply("502 SIZE not implemented"); });
        peer.on("LIST", [&](const QByteArray &) {
            DataEnd::Job listing;
            // A listing line whose size field is 1000001, one byte over the limit, so the refusal
            // has to come from the listing.
            listing.payload
                = "-rw-r--r--" + QByteArray(22, ' ') + "   1000001" + " Jan  1 00:00 big.ts\r\n";
            peer.transfer(listing);
        });
        // Leaves the SimBox session, then logs in to the scripted peer on its own port.
        w->Ftp1->quit();
        w->Ftp1->setHostName("127.0.0.1");
        w->Ftp1->setPort(peer.port());
        QVERIFY(w->Ftp1->connectToHost());
        QVERIFY(w->Ftp1->cwd("/hdd"));
        QCOMPARE(captions(), QStringList{"big.ts"});
        ScriptedPrompter prompter;
        select(tree("ListFTP"), {"big.ts"});
        w->FTPView1Click();
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown.first().text, QString("Size > 1 MByte"));
        w->Ftp1->quit();
        w->Ftp1->setPort(21);
    }

    // Return means "Ja" each time the question opens, whatever was clicked before.
    void returnMeansJaEveryTime()
    {
        // The window's single overwrite dialog, which both OverwriteQuestion objects reuse.
        auto *dialog = w->findChild<TOverwriteDlg *>();
        QVERIFY(dialog);
        int shown = 0;
        ModalAnswerer answerer([&](QWidget *modal) {
            if (modal != dialog)
                return;
            // The first time, focus is placed on "Alle" before clicking it, so a leftover focus or
            // default could carry over into the next opening.
            if (++shown == 1) {
                dialog->AlleBtn->setFocus();
                dialog->AlleBtn->click();
            } else {
                // The second time, Return is sent to whatever has focus. It must answer Yes, not
                // Alle.
                QWidget *focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
                QTest::keyClick(focus, Qt::Key_Return);
            }
        });
        OverwriteQuestion first(dialog, false);
        QVERIFY(first.confirm("a"));
        // The first question records that "Alle" was chosen.
        QVERIFY(first.all());
        OverwriteQuestion second(dialog, true);
        QVERIFY(second.confirm("b"));
        // Return produced AnswerYes, and the second question is not in "all" mode.
        QCOMPARE(dialog->OverwriteAnswer, int(TOverwriteDlg::AnswerYes));
        QVERIFY(!second.all());
    }

    void viewRefusesMoreThanOneMillionBytes()
    {
        ScriptedPrompter prompter;
        // 1000001 bytes is one byte over the viewer's limit.
        select(tree("ListFTP"), {"view1m"});
        w->FTPView1Click();
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown.first().text, QString("Size > 1 MByte"));
        // No temporary copy is fetched for a refused view.
        QVERIFY(!QFile::exists(w->AppDir + "view.tmp"));
    }

    void viewAndEditRemoteFiles()
    {
        write(host("edit.txt"), "a\r\nb\r\n");
        // Exactly 1000000 bytes is still accepted by the viewer.
        write(host("view.bin"), QByteArray(1000000, 'v'));
        w->RefreshRemoteList();
        ScriptedPrompter prompter;
        prompter.setNextAnswers({true}); // replace the box file
        QStringList titles;
        ModalAnswerer answerer([&](QWidget *modal) {
            auto *editor = qobject_cast<TEditorFrm *>(modal);
            // Ignores hidden editors and editors already handled, because the timer keeps firing
            // while the same editor stays open.
            if (!editor || !editor->isVisible() || titles.contains(editor->windowTitle()))
                return;
            titles << editor->windowTitle();
            if (editor->ViewOnly) {
                QCOMPARE(editor->Memo1->toPlainText().size(), 1000000);
                editor->Beenden1Click();
            } else {
                editor->Memo1->appendPlainText("c");
                // Saving triggers the "replace?" question, which the prompter answers Yes.
                editor->Speichern1Click();
            }
        });
        select(tree("ListFTP"), {"view.bin"});
        w->FTPView1Click();
        select(tree("ListFTP"), {"edit.txt"});
        w->FTPEdit1Click();
        QCOMPARE(titles, (QStringList{"Datei Viewer > view.bin", "Datei Editor > edit.txt"}));
        QCOMPARE(prompter.shown.size(), 1);
        QCOMPARE(prompter.shown.first().text, QString("edit.txt wirklich ersetzen?"));
        // The box copy now has LF line ends, with "c" appended and a final newline.
        QCOMPARE(read(host("edit.txt")), QByteArray("a\nb\nc\n"));
        // The viewer's temporary file is removed after viewing.
        QVERIFY(!QFile::exists(w->AppDir + "view.tmp"));
        QFile::remove(host("view.bin"));
        QFile::remove(host("edit.txt"));
    }

    void attributeDialogDigits()
    {
        TAttributeDlg dialog;
        dialog.AttrValue = "600";
        dialog.FormShow();
        QString boxes;
        // Reads the boxes in the order owner rwx, group rwx, other rwx.
        auto read = [&] {
            QString bits;
            for (QCheckBox *box : {dialog.A4, dialog.A2, dialog.A1, dialog.B4, dialog.B2, dialog.B1,
                                   dialog.C4, dialog.C2, dialog.C1})
                bits += box->isChecked() ? '1' : '0';
            return bits;
        };
        // 600 sets only the owner's read and write boxes.
        QCOMPARE(read(), QString("110000000"));
        QCOMPARE(dialog.Panel1->text(), QString("600"));
        dialog.VA2->click();
        // VA2 gives 755, which is 111 101 101.
        QCOMPARE(read(), QString("111101101"));
        QCOMPARE(dialog.AttrValue, QString("755"));
        // Unticking other execute and ticking group write turns 755 into 774: 755 - 1 + 20.
        dialog.C1->click();
        dialog.B2->click();
        QCOMPARE(dialog.AttrValue, QString("774"));
        QCOMPARE(dialog.Panel1->text(), QString("774"));
        dialog.AttrValue = "44"; // a listed value whose owner digit was 0
        dialog.FormShow();
        // FormShow turns "44" into 644, with boxes 110 100 100.
        QCOMPARE(dialog.AttrValue, QString("644"));
        QCOMPARE(read(), QString("110100100"));
    }

    void editorSavesWithLfOnly()
    {
        ScriptedPrompter prompter;
        const QString path = m_local.filePath("crlf.txt");
        // A file with CRLF line ends.
        write(path, "one\r\ntwo\r\nthree\r\n");
        TEditorFrm editor;
        editor.EditorTitle = "crlf.txt";
        editor.EditorFile = path;
        editor.ViewOnly = false;
        editor.FormShow();
        QCOMPARE(editor.windowTitle(), QString("Datei Editor > crlf.txt"));
        // Shown with LF line ends and without the final newline.
        QCOMPARE(editor.Memo1->toPlainText(), QString("one\ntwo\nthree"));

        editor.Speichern1Click(); // nothing changed: cancel, file untouched
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        QCOMPARE(read(path), QByteArray("one\r\ntwo\r\nthree\r\n"));

        // Reopened, then changed so that closing has unsaved edits.
        editor.FormShow();
        editor.Memo1->appendPlainText("four");
        QVERIFY(!editor.FormCloseQuery()); // asked, answered No
        QCOMPARE(prompter.shown.last().text,
                 QString("Möchten Sie die Änderungen wirklich verwerfen?"));
        // The save writes LF line ends, with a final newline after "four".
        editor.Speichern1Click();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(read(path), QByteArray("one\ntwo\nthree\nfour\n"));

        // In view-only mode the memo is read-only and save is disabled.
        editor.ViewOnly = true;
        editor.FormShow();
        QCOMPARE(editor.windowTitle(), QString("Datei Viewer > crlf.txt"));
        QVERIFY(editor.Memo1->isReadOnly());
        QVERIFY(!editor.Speichern1->isEnabled());
    }

    void localPane()
    {
        QTemporaryDir local;
        // The local pane shows dotfiles, unlike the remote list.
        write(local.filePath(".hidden"), "h");
        write(local.filePath("f.txt"), "f");
        QVERIFY(QDir(local.path()).mkdir("sub"));
        w->ShowLocalFolder(local.path());
        QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("FTPLocalTree"))->currentText(),
                 QDir::toNativeSeparators(local.path()));
        QStringList names;
        for (int i = 0; i < tree("LocalFTP")->topLevelItemCount(); ++i)
            names << tree("LocalFTP")->topLevelItem(i)->text(0);
        // The order is "..", then folders, then files by name, with the dotfile first.
        QCOMPARE(names, (QStringList{"..", "sub", ".hidden", "f.txt"}));

        // ".." cannot be opened or renamed, but new folder stays enabled.
        select(tree("LocalFTP"), {".."});
        w->PopupFTP2Popup();
        QVERIFY(!action("FTPOpen2")->isEnabled());
        QVERIFY(!action("Rename2")->isEnabled());
        QVERIFY(action("NewFolder2")->isEnabled());
        // A folder cannot be viewed, and paste stays off while nothing has been copied.
        select(tree("LocalFTP"), {"sub"});
        w->PopupFTP2Popup();
        QVERIFY(!action("FTPView2")->isEnabled());
        QVERIFY(action("Rename2")->isEnabled());
        QVERIFY(!action("Paste2")->isEnabled());

        // Copy a file into the sub folder, then cut it back up under the same name.
        select(tree("LocalFTP"), {"f.txt"});
        // Remembers the file for a later paste, then moves into sub.
        w->Copy2Click();
        w->ShowLocalFolder(local.filePath("sub"));
        select(tree("LocalFTP"), {".."});
        w->PopupFTP2Popup();
        QVERIFY(action("Paste2")->isEnabled());
        // Pasting copies the file into sub and leaves the source in place.
        w->Paste2Click();
        QCOMPARE(read(local.filePath("sub/f.txt")), QByteArray("f"));
        QVERIFY(QFile::exists(local.filePath("f.txt")));

        // Changing the caption renames the file on disk.
        row(tree("LocalFTP"), "f.txt")->setText(0, "g.txt"); // an accepted rename
        QVERIFY(QFile::exists(local.filePath("sub/g.txt")));

        select(tree("LocalFTP"), {"g.txt"});
        QString opened;
        // Replaces the opener, so the test records the path instead of launching a program.
        w->commander()->OpenLocalFile = [&](const QString &path) {
            opened = path;
            return true;
        };
        w->FTPOpen2Click();
        QCOMPARE(opened, local.filePath("sub/g.txt"));

        ScriptedPrompter prompter;
        // Confirms the delete question with Yes.
        prompter.setNextAnswers({true});
        w->Delete2Click();
        QVERIFY(!QFile::exists(local.filePath("sub/g.txt")));

        select(tree("LocalFTP"), {".."});
        // ".." leads back to the parent folder.
        w->LocalFTPDblClick();
        QCOMPARE(w->LocalFolder(), local.path());
        // A stored folder that is not on this machine stays stored; the home folder is shown.
        w->ShowLocalFolder("c:\\");
        // The stored folder still names the last real folder, while the pane falls back to the
        // home folder.
        QCOMPARE(w->commander()->stored().localFtpDirectory, local.path());
        QCOMPARE(w->LocalFolder(), QDir::homePath());
    }

    // The area on its own: what it needs is passed in, its log lines go out as signals, the
    // shared values are written where the owner keeps them, and its widths follow the design.
    void areaStandsOnItsOwn()
    {
        // Built from its dependencies alone, with no main window.
        Ftp::FtpClient session; // never connected
        bool connected = false, busy = false, abort = false, keepAlive = false;
        CommanderArea::Dependencies deps;
        deps.session = &session;
        // The area writes the shared flags through these pointers into the test's local variables.
        deps.state = {&connected, &busy, &abort, &keepAlive};
        CommanderArea area(deps);
        // A reference, so the checks below see every later change to the stored folder.
        const QString &lastPath = area.stored().localFtpDirectory;
        QWidget *page = area.page();
        // The page contains the named tabs, lists and log, so they can be found by name.
        for (const char *name : {"PageControlFTP", "TabCommander", "TabRecordings", "ListFTP",
                                 "LocalFTP", "FTPLocalTree", "MemoFTP"})
            QVERIFY2(page->findChild<QWidget *>(name), name);
        QVERIFY(page->findChild<QAction *>("NewFolder2"));

        // Log lines leave the area as signals, so the spy sees the error text.
        QSignalSpy errors(&area, &CommanderArea::errorLine);
        area.Ftp1Error("550 refused");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), QString("550 refused"));

        area.ShowLocalFolder(m_local.path());
        QCOMPARE(lastPath, m_local.path());
        area.ShowLocalFolder("c:\\"); // not here: the home folder shows, the stored one stays
        QCOMPARE(lastPath, m_local.path());
        QCOMPARE(area.LocalFolder(), QDir::homePath());

        // At a scale of 1000 the host panel is 350 wide and the local columns take the widths
        // listed.
        area.scaleTo(1000);
        QCOMPARE(page->findChild<QWidget *>("FTPhostPanel")->width(), 350);
        QCOMPARE(area.localColumnWidths(), (std::array<int, 4>{45, 95, 175, 85}));

        // Without a session, the remote side shows "FTP not connected" and download is disabled.
        area.enter(false); // no session: the remote side is off
        QCOMPARE(page->findChild<QLabel *>("FTPCurDir")->text(), QString("FTP not connected"));
        QVERIFY(!page->findChild<QWidget *>("FTPDownload")->isEnabled());
    }
};

// Creates the QApplication and runs the slots in declaration order. The moc include is needed
// because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestCommander)
#include "tst_commander.moc"
