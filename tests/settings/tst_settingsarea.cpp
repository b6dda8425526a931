/*
 * Runs the settings area's backup, restore, delete and edit actions against a SimBox whose
 * settings folder lives on the host, so every result is checked as files on both sides. init
 * builds a fresh application folder, ini file, FTP session and transfer engine before each test
 * and hands them to SettingsArea as Dependencies, together with pointers to the flags below and
 * callbacks for listing, transfer, restart, date and editor. SimBox fault strings make single
 * transfers fail, and ScriptedPrompter supplies the yes or no answers and records each message
 * shown.
 */
#include "app/inifile.h"
#include "ftp/ftpclient.h"
#include "ftp/remotelisting.h"
#include "ftp/transferengine.h"
#include "scriptedprompter.h"
#include "settings/settingsarea.h"
#include "settings/tseteditfrm.h"
#include "simbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// The Backup / Restore page against the simulated box: the main session, the transfer engine
// and the box's settings folder are real; the restart is a fake that counts.
class TestSettingsArea : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and shared by every test; its faults are cleared in init.
    SimBox m_box;
    std::unique_ptr<QTemporaryDir> m_app;
    std::unique_ptr<App::IniFile> m_ini;
    std::unique_ptr<Ftp::FtpClient> m_session;
    std::unique_ptr<Ftp::TransferEngine> m_engine;
    Ftp::RemoteListing m_list;
    std::unique_ptr<SettingsArea> m_area;
    // The area holds pointers to these four flags and the counter changes through the restart
    // fake, so tests can set the flags and read the results directly.
    bool m_connected = true;
    bool m_abort = false;
    bool m_restartPending = false;
    int m_reboots = 0;
    bool m_pageEnabledInReboot = true;
    // Handed out by the editor callback; null except while quirksBoxBackupAndEditor has a local
    // editor alive.
    TSetEditFrm *m_editor = nullptr;

    QString boxFile(const char *name) const
    {
        // The box's settings folder as a path on the host.
        return m_box.hostPath(QStringLiteral("/var/share/dvb2001/") + QLatin1String(name));
    }
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static void writeAll(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    QPushButton *button(const char *name) const
    {
        // Buttons are found by object name on the area's page.
        return m_area->page()->findChild<QPushButton *>(QLatin1String(name));
    }
    QString memo() const { return m_area->memo()->toPlainText(); }
    void choose(const QString &name) { m_area->nameBox()->setEditText(name); }
    void tick(const QList<int> &options)
    {
        // Six restore options: the listed ones are checked and all others unchecked, so no state
        // carries over from an earlier test.
        for (int i = 0; i < 6; ++i)
            m_area->restoreOption(i)->setChecked(options.contains(i));
    }
    QStringList uploadsLeft() const
    {
        // Files with the upload suffix left in the box's settings folder; every restore, failed or
        // not, must leave none.
        return QDir(m_box.hostPath(QStringLiteral("/var/share/dvb2001")))
            .entryList({QStringLiteral("*.kvx-upload")}, QDir::Files);
    }

private slots:
    void initTestCase()
    {
        SimBox::Options options;
        options.address = QStringLiteral("127.0.0.120");
        QVERIFY2(m_box.start(options), qPrintable(m_box.errorString()));
        // Box quirks: a subfolder and a link beside the files are not copied.
        QVERIFY(QDir(boxFile("")).mkdir(QStringLiteral("sub")));
        // A relative link, so it points at services.dat in the same folder.
        QVERIFY(QFile::link(QStringLiteral("services.dat"), boxFile("link.dat")));
    }

    void init()
    {
        m_app = std::make_unique<QTemporaryDir>();
        m_ini = std::make_unique<App::IniFile>(m_app->filePath(QStringLiteral("kvx.ini")));
        m_session = std::make_unique<Ftp::FtpClient>();
        m_session->setHostName(m_box.address());
        m_session->setUserName(QStringLiteral("root"));
        m_session->setPassword(QStringLiteral("plover"));
        QVERIFY(m_session->connectToHost());
        QVERIFY(m_session->pwd());
        m_list.clear();
        // The remote listing starts in the folder the FTP server reports after login.
        m_list.setCurrentDir(m_session->dirResult());
        m_engine = std::make_unique<Ftp::TransferEngine>();
        Ftp::SessionSettings engine;
        engine.host = m_box.address();
        engine.user = QStringLiteral("root");
        engine.password = QStringLiteral("plover");
        m_engine->setSettings(engine);
        m_reboots = 0;
        m_box.setFaults({});

        SettingsArea::Dependencies deps;
        deps.ftpConnected = &m_connected;
        deps.abortRequested = &m_abort;
        deps.restartPending = &m_restartPending;
        deps.ini = m_ini.get();
        deps.appDir = m_app->path();
        deps.session = m_session.get();
        deps.remoteList = &m_list;
        deps.refreshRemoteList = [this] {
            m_list.clear();
            // Listing lines are collected only while this dir() call runs; the connection is
            // removed afterwards so later sessions do not add to the list.
            const auto lines
                = connect(m_session.get(), &Ftp::FtpClient::listingLine, this,
                          [this](const QByteArray &line) { m_list.addLine(line, false); });
            m_session->dir();
            disconnect(lines);
            m_list.sort();
        };
        deps.runTransfer = [this](const Ftp::TransferJob &job) {
            Ftp::TransferJob inFolder = job;
            inFolder.remoteDir = m_list.currentDir(); // as the commander does
            return m_engine->run(inFolder);
        };
        deps.rebootBox = [this] {
            ++m_reboots;
            // Records whether the page could still be used while the restart was under way.
            m_pageEnabledInReboot = m_area->tab()->isEnabled();
            return m_restartPending; // the activation handler must be held off meanwhile
        };
        // A fixed date, so the date stored in the ini can be compared exactly.
        deps.today = [] { return QStringLiteral("14.12.2026"); };
        deps.editor = [this] { return m_editor; };
        m_area = std::make_unique<SettingsArea>(deps);
    }

    void backupThenRestore()
    {
        ScriptedPrompter prompter;
        // The listing carries an unexpected extra line, and the backup must still succeed.
        QVERIFY(m_box.setFaults({QStringLiteral("ftp-extra-line=total 0 and then some")}));
        choose(QStringLiteral("Eins"));
        m_area->SettingsBackupClick();
        m_box.setFaults({});
        const QString folder = m_app->filePath(QStringLiteral("Eins"));
        // Each restore file in the backup matches the box's copy byte for byte.
        for (const char *name : SettingsArea::restoreFiles)
            QCOMPARE(readAll(folder + QLatin1Char('/') + QLatin1String(name)),
                     readAll(boxFile(name)));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/sub")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/link.dat")));
        // 0x0077 covers every group and other permission bit; the backup folder has none of them.
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(m_ini->readString(QStringLiteral("Settings"), QStringLiteral("Eins")),
                 QStringLiteral("14.12.2026"));
        QVERIFY(button("SettingsRestore")->isEnabled());
        // A finished action ends its log with "OK." and a line of 108 dashes.
        QVERIFY2(memo().endsWith(QStringLiteral("OK.\n") + QString(108, QLatin1Char('-'))),
                 qPrintable(memo()));
        QCOMPARE(m_list.currentDir(), QByteArray("/")); // back where the user was

        // The backup is changed locally so the restore can be seen on the box.
        const QByteArray changed = readAll(folder + QStringLiteral("/services.dat")) + "S0000\n";
        writeAll(folder + QStringLiteral("/services.dat"), changed);
        tick({0, 1});
        prompter.setNextAnswers({true});
        m_area->SettingsRestoreClick();
        QCOMPARE(readAll(boxFile("services.dat")), changed);
        QCOMPARE(m_reboots, 1);
        // The restart fake saw the page disabled, and it is enabled again afterwards with the
        // pending flag cleared.
        QVERIFY(!m_pageEnabledInReboot); // no second action while the box restarts
        QVERIFY(m_area->tab()->isEnabled());
        QVERIFY(!m_restartPending);
        QVERIFY(uploadsLeft().isEmpty());
        QVERIFY2(memo().endsWith(QStringLiteral("OK.\n") + QString(108, QLatin1Char('-'))),
                 qPrintable(memo()));
    }

    void failedRestoreLeavesTheBoxAlone_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QList<int>>("options");
        QTest::addColumn<bool>("removeLocal");
        QTest::newRow("dropped upload")
            << QStringList{QStringLiteral("ftp-drop=1000")} << QList<int>{0, 1} << false;
        QTest::newRow("dropped upload of one file")
            << QStringList{QStringLiteral("ftp-drop=1000"),
                           QStringLiteral("ftp-fault-file=services.dat.kvx-upload")}
            << QList<int>{0, 1} << false;
        QTest::newRow("disk full")
            << QStringList{QStringLiteral("ftp-disk-full=services.dat.kvx-upload")}
            << QList<int>{0, 1} << false;
        QTest::newRow("refused rename")
            << QStringList{QStringLiteral("ftp-refuse-rename=favourites.txt")} << QList<int>{0, 1}
            << false;
        // These two rows have no fault at all: nothing ticked, and a ticked file missing from the
        // backup.
        QTest::newRow("nothing ticked") << QStringList() << QList<int>() << false;
        QTest::newRow("file missing locally") << QStringList() << QList<int>{0, 1} << true;
    }

    void failedRestoreLeavesTheBoxAlone()
    {
        QFETCH(QStringList, faults);
        QFETCH(QList<int>, options);
        QFETCH(bool, removeLocal);
        ScriptedPrompter prompter;
        const QString folder = m_app->filePath(QStringLiteral("Zwei"));
        QVERIFY(QDir(m_app->path()).mkdir(QStringLiteral("Zwei")));
        QVERIFY(m_ini->writeString(QStringLiteral("Settings"), QStringLiteral("Zwei"),
                                   QStringLiteral("d")));
        for (const char *name : SettingsArea::restoreFiles)
            writeAll(folder + QLatin1Char('/') + QLatin1String(name), QByteArray(22279, 'x'));
        if (removeLocal)
            QVERIFY(QFile::remove(folder + QStringLiteral("/services.dat")));
        const QByteArray services = readAll(boxFile("services.dat"));
        const QByteArray favourites = readAll(boxFile("favourites.txt"));
        QVERIFY(m_box.setFaults(faults));
        tick(options);
        choose(QStringLiteral("Zwei"));
        prompter.setNextAnswers({true});
        m_area->SettingsRestoreClick();
        m_box.setFaults({});
        QCOMPARE(readAll(boxFile("services.dat")), services);
        // Neither file on the box may change, even though the fault hit only one of them or one
        // file was missing locally.
        QCOMPARE(readAll(boxFile("favourites.txt")), favourites);
        QCOMPARE(m_reboots, 0);
        QVERIFY(uploadsLeft().isEmpty());
        // The log must not report success.
        QVERIFY(!memo().contains(QStringLiteral("OK.")));
    }

    void failedBackupKeepsTheOldOne()
    {
        ScriptedPrompter prompter;
        QVERIFY(QDir(m_app->path()).mkdir(QStringLiteral("Alt")));
        writeAll(m_app->filePath(QStringLiteral("Alt/services.dat")), "old");
        QVERIFY(m_ini->writeString(QStringLiteral("Settings"), QStringLiteral("Alt"),
                                   QStringLiteral("01.01.2020")));
        // The download fails partway, and "alt" in lower case names the existing "Alt".
        QVERIFY(m_box.setFaults({QStringLiteral("ftp-drop=100")}));
        choose(QStringLiteral("alt"));
        m_area->SettingsBackupClick();
        m_box.setFaults({});
        // The old backup's file, date and folder list are untouched, and no staging folder is
        // left.
        QCOMPARE(readAll(m_app->filePath(QStringLiteral("Alt/services.dat"))), QByteArray("old"));
        QCOMPARE(m_ini->readString(QStringLiteral("Settings"), QStringLiteral("Alt")),
                 QStringLiteral("01.01.2020"));
        QCOMPARE(QDir(m_app->path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Alt")});
    }

    void refusedFolderStopsEverything()
    {
        ScriptedPrompter prompter;
        const QString settings = m_box.hostPath(QStringLiteral("/var/share/dvb2001"));
        const QString aside = settings + QStringLiteral(".aside");
        // The box's settings folder is moved away, so the session cannot enter it.
        QVERIFY(QDir().rename(settings, aside));
        QVERIFY(QDir(m_app->path()).mkdir(QStringLiteral("Drei")));
        writeAll(m_app->filePath(QStringLiteral("Drei/favourites.txt")), "i B\n");
        writeAll(m_app->filePath(QStringLiteral("Drei/services.dat")), "T\n");
        QVERIFY(m_ini->writeString(QStringLiteral("Settings"), QStringLiteral("Drei"),
                                   QStringLiteral("d")));
        choose(QStringLiteral("Vier"));
        m_area->SettingsBackupClick();
        tick({0, 1});
        choose(QStringLiteral("Drei"));
        prompter.setNextAnswers({true});
        m_area->SettingsRestoreClick();
        // Put back before the checks so a failed check cannot leave later tests without the
        // folder.
        QVERIFY(QDir().rename(aside, settings));
        QVERIFY(!QFileInfo::exists(m_app->filePath(QStringLiteral("Vier"))));
        QVERIFY(!m_ini->valueExists(QStringLiteral("Settings"), QStringLiteral("Vier")));
        QCOMPARE(m_reboots, 0);
        // The restore must not fall back to uploading into the box's root folder.
        QVERIFY(!QFileInfo::exists(m_box.hostPath(QStringLiteral("/favourites.txt.kvx-upload"))));
        QVERIFY(!QFileInfo::exists(m_box.hostPath(QStringLiteral("/favourites.txt"))));
    }

    void namesOutsideAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("parent path") << QStringLiteral("../x");
        QTest::newRow("sub path") << QStringLiteral("a/b");
        QTest::newRow("dot") << QStringLiteral(".");
    }

    void namesOutsideAreRefused()
    {
        QFETCH(QString, name);
        ScriptedPrompter prompter;
        // A bad name stored in the ini file, as if it had been written by hand, with listings of
        // the application folder and of its parent to compare afterwards.
        QVERIFY(m_ini->writeString(QStringLiteral("Settings"), name, QStringLiteral("d")));
        const QStringList before
            = QDir(m_app->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList outside = QDir(m_app->path() + QStringLiteral("/..")).entryList();
        choose(name);
        m_area->SettingsBackupClick();
        QVERIFY(!prompter.shown.isEmpty());
        // The backup refuses the name with a message instead of creating a folder.
        QVERIFY(prompter.shown.last().text.startsWith(QStringLiteral("Cannot create ")));
        // Two yes answers for any confirmation that delete and restore might ask for.
        prompter.setNextAnswers({true, true});
        m_area->SettingsDelClick();
        m_area->SettingsRestoreClick();
        QCOMPARE(prompter.shown.last().text.left(12), QStringLiteral("Cannot find "));
        m_area->SettingsEditClick();
        // None of the four actions created, removed or changed anything inside or beside the
        // application folder, and the box was never restarted.
        QCOMPARE(QDir(m_app->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QDir(m_app->path() + QStringLiteral("/..")).entryList(), outside);
        QCOMPARE(m_reboots, 0);
    }

    // A box with every quirk of real settings folders: the backup takes the plain files only,
    // the editor opens it, and a file it saves is ticked for the next restore.
    void quirksBoxBackupAndEditor()
    {
        SimBox quirks;
        SimBox::Options options;
        options.address = QStringLiteral("127.0.0.121");
        options.arguments = {QStringLiteral("--settings-quirks")};
        QVERIFY2(quirks.start(options), qPrintable(quirks.errorString()));
        // The session and the engine are moved to the second box; init builds new ones for the
        // next test.
        m_session->quit();
        m_session->setHostName(quirks.address());
        QVERIFY(m_session->connectToHost());
        QVERIFY(m_session->pwd());
        m_list.setCurrentDir(m_session->dirResult());
        Ftp::SessionSettings engine = m_engine->settings();
        engine.host = quirks.address();
        m_engine->setSettings(engine);
        TSetEditFrm editor;
        m_editor = &editor;
        ScriptedPrompter prompter;
        choose(QStringLiteral("Quirks"));
        m_area->SettingsBackupClick();
        const QString folder = m_app->filePath(QStringLiteral("Quirks"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"config", "favourites.txt", "libDVB.config", "services.dat",
                              "timer-events.dat", "views.txt"}));
        QCOMPARE(QFileInfo(folder + QStringLiteral("/views.txt")).size(), 0);

        // Unchecked so the test can see the editor's save check it again.
        m_area->restoreOption(1)->setChecked(false);
        int shownServices = -1;
        // Runs once the event loop turns inside SettingsEditClick while the editor is shown; it
        // records how many services the editor loaded, saves them as modified and closes the
        // editor.
        QTimer::singleShot(0, &editor, [&] {
            shownServices = editor.Lists.services().size();
            editor.SrvModified = true;
            editor.WriteSettings();
            editor.accept();
        });
        m_area->SettingsEditClick();
        // The editor is a local, so the callback must not hand it out after this test.
        m_editor = nullptr;
        QCOMPARE(editor.SettingsFolder, folder);
        QCOMPARE(shownServices, 4);
        // Saving services in the editor checked option 1 again for the next restore.
        QVERIFY(m_area->restoreOption(1)->isChecked());
    }

    void deleteAndChoose()
    {
        ScriptedPrompter prompter;
        QVERIFY(m_ini->writeString(QStringLiteral("Settings"), QStringLiteral("Weg"),
                                   QStringLiteral("d")));
        QVERIFY(m_ini->writeString(QStringLiteral("Settings"), QStringLiteral("Da"),
                                   QStringLiteral("d")));
        QVERIFY(QDir(m_app->path()).mkdir(QStringLiteral("Da")));
        // Two ini keys, and only "Da" has a folder.
        m_area->showItem(0);
        QCOMPARE(m_area->nameBox()->count(), 2);
        // Delete stays disabled until a name is picked from the list.
        QVERIFY(!button("SettingsDel")->isEnabled());
        m_area->nameBox()->setCurrentIndex(1);
        m_area->SettingsBnameClick();
        QVERIFY(button("SettingsDel")->isEnabled());
        choose(QStringLiteral("Weg"));
        prompter.setNextAnswers({true});
        m_area->SettingsDelClick();
        // "Weg" has no folder, so delete reports that and drops only its key.
        QVERIFY(memo().contains(QStringLiteral("Settings 'Weg' path not found!")));
        QCOMPARE(m_ini->readSection(QStringLiteral("Settings")), QStringList{QStringLiteral("Da")});
        choose(QStringLiteral("Da"));
        prompter.setNextAnswers({true});
        m_area->SettingsDelClick();
        QVERIFY(!QFileInfo::exists(m_app->filePath(QStringLiteral("Da"))));
        QVERIFY(m_ini->readSection(QStringLiteral("Settings")).isEmpty());
        // With no backup left, delete is disabled again.
        QVERIFY(!button("SettingsDel")->isEnabled());
    }
};

QTEST_MAIN(TestSettingsArea)
#include "tst_settingsarea.moc"
