/*
 * Checks what the main window loads from kvx.ini and its script and NFS files when first
 * activated, and what it writes back when destroyed. Tests write an ini and build a window through
 * started, which activates it. They then read controls, destroy the window with reset or a closing
 * scope, and read the files through App::IniFile. Only keys that are always written, changed by
 * the user, or found to differ from what the controls hold reach the file. Damaged or foreign
 * content is tolerated and kept.
 */
#include "app/inifile.h"
#include "app/settingsbinding.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "offlineform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

// kvx.ini: what the activation loads into the controls and what the exit writes back.
namespace {
// The named line edit of the window, or null when none has that name.
QLineEdit *field(const TForm1 &window, const char *name)
{
    return window.findChild<QLineEdit *>(QLatin1String(name));
}
} // namespace

class TestTForm1Settings : public QObject
{
    Q_OBJECT

private:
    // Temporary home shared by the whole run; init clears the three ini files the window reads and
    // writes.
    QTemporaryDir m_home;

    QString iniPath(const char *name = "kvx.ini") const { return m_home.filePath(name); }

    void writeIni(const QByteArray &content, const char *name = "kvx.ini")
    {
        QFile file(iniPath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // The whole file, or an empty array when it cannot be opened.
    QByteArray readIni(const char *name = "kvx.ini")
    {
        QFile file(iniPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // "Section/Key=value" for every key in the file, in file order.
    QStringList entries()
    {
        QStringList list;
        App::IniFile ini(iniPath());
        for (const QString &section : ini.readSections()) {
            for (const QString &key : ini.readSection(section))
                list << section + '/' + key + '=' + ini.readString(section, key);
        }
        return list;
    }

    // Builds a window and activates it once, so its settings are loaded; destroying the returned
    // pointer is what writes them back.
    std::unique_ptr<TForm1> started()
    {
        auto w = std::make_unique<TForm1>();
        keepOffline(*w);
        w->FormActivate();
        return w;
    }

private slots:
    void initTestCase() { qputenv("KVX_HOME", m_home.path().toLocal8Bit()); }

    void init()
    {
        // All three files go before each test so no stored state carries over.
        for (const char *name : {"kvx.ini", "kvxscript.ini", "kvxnfs.ini"})
            QFile::remove(iniPath(name));
    }

    void exitWithoutChangesWritesOnlyTheAlwaysKeys()
    {
        // Exit with nothing changed writes only these keys, in this order.
        auto w = started();
        // LocalIP is written only when the local address combo holds text, which can be empty, so
        // its text is read before the window goes.
        const QString local = w->findChild<QComboBox *>("CfgLocalIP")->currentText();
        w.reset();
        QStringList expected{"Network/LastPath=c:\\", "Network/MoviePath=c:\\",
                             "Network/PacketDelay=0"};
        if (!local.isEmpty())
            expected << "Network/LocalIP=" + local;
        expected << "System/ModelAuto=1"
                 << "System/Language=0"
                 << "System/SaveSize=0";
        QCOMPARE(entries(), expected);
    }

    void onlyTheBoxAddressStored()
    {
        // Only the box address is stored; every other field keeps its built-in default, and text
        // set by the load is not marked modified.
        writeIni("[Network]\nKorvexIP=10.0.0.5\n");
        auto w = started();
        QCOMPARE(w->findChild<QLineEdit *>("CfgBoxIP")->text(), QString("10.0.0.5"));
        QCOMPARE(w->findChild<QLineEdit *>("CfgNameT")->text(), QString("root"));
        QCOMPARE(w->findChild<QLineEdit *>("CfgNameF")->text(), QString("root"));
        QVERIFY(w->findChild<QRadioButton *>("CfgV1")->isChecked());
        QVERIFY(!w->findChild<QCheckBox *>("CfgHDD")->isChecked()
                && !w->findChild<QCheckBox *>("CfgCF")->isChecked()
                && !w->findChild<QCheckBox *>("CfgUSB")->isChecked());
        QVERIFY(!w->findChild<QLineEdit *>("CfgBoxIP")->isModified());
        w.reset();
        // The stored address is kept after exit.
        QCOMPARE(App::IniFile(iniPath()).readString("Network", "KorvexIP"), QString("10.0.0.5"));
    }

    void loadedValuesThatDifferAreWrittenBack()
    {
        // Stored values that differ from what the controls can hold are mapped onto them and mark
        // each group dirty, so the whole group is written. LanType 7 selects the third option and
        // comes back as 2. Browser 3 selects Browser2 and comes back as 1. Unset companions such
        // as HTTPLogin and USB are written as 0.
        writeIni("[Network]\nLanType=7\nFTPHold=0\n[Drives]\nHDD=1\n[System]\nBrowser=3\n");
        auto w = started();
        QVERIFY(w->findChild<QRadioButton *>("CfgV3")->isChecked());
        QVERIFY(!w->findChild<QCheckBox *>("FTPHold")->isChecked());
        QVERIFY(w->findChild<QCheckBox *>("CfgHDD")->isChecked());
        QVERIFY(w->findChild<QRadioButton *>("Browser2")->isChecked());
        const SettingsBinding &settings = *w->settingsBinding();
        QVERIFY(settings.LanTypeDirty && settings.NetOptionsDirty && settings.DrivesDirty
                && settings.BrowserDirty);
        w.reset();
        App::IniFile ini(iniPath());
        QCOMPARE(ini.readString("Network", "LanType"), QString("2"));
        QCOMPARE(ini.readString("Network", "FTPHold"), QString("0"));
        QCOMPARE(ini.readString("Network", "HTTPLogin"), QString("0"));
        QCOMPARE(ini.readString("Drives", "HDD"), QString("1"));
        QCOMPARE(ini.readString("Drives", "USB"), QString("0"));
        QCOMPARE(ini.readString("System", "Browser"), QString("1"));
    }

    void modelAutoDecidesThePaths_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("recordings");
        QTest::addColumn<QString>("plugins");
        QTest::addColumn<bool>("enabled");
        // ModelAuto 0 fills the paths from stored values or their defaults and leaves them
        // editable; 1 uses the form's own paths and disables the fields.
        QTest::newRow("off: stored defaults") << QByteArray("0") << "/hdd/movie"
                                              << "/var/tuxbox/plugins" << true;
        QTest::newRow("on: form defaults") << QByteArray("1") << "/mnt/hd"
                                           << "/mnt/usb" << false;
    }

    void modelAutoDecidesThePaths()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, recordings);
        QFETCH(QString, plugins);
        QFETCH(bool, enabled);
        writeIni("[System]\nModelAuto=" + stored + "\n");
        auto w = started();
        QCOMPARE(field(*w, "PathRecordings")->text(), recordings);
        QCOMPARE(field(*w, "PathPlugins")->text(), plugins);
        QCOMPARE(field(*w, "PathSatellites")->isEnabled(), enabled);
        if (enabled)
            QCOMPARE(field(*w, "PathBouquets")->text(), QString("/var/tuxbox/config/enigma"));
    }

    void pathFieldsAreNormalisedOnLeaving()
    {
        auto w = started();
        // Leaving a path field converts backslashes to slashes and drops the trailing separator,
        // and a bare slash becomes empty.
        field(*w, "PathRecordings")->setText("\\hdd\\movie\\");
        w->PathRecordingsExit(field(*w, "PathRecordings"));
        QCOMPARE(field(*w, "PathRecordings")->text(), QString("/hdd/movie"));
        QVERIFY(field(*w, "PathRecordings")->isModified());
        field(*w, "PathPlugins")->setText("/");
        w->PathRecordingsExit(field(*w, "PathPlugins"));
        QCOMPARE(field(*w, "PathPlugins")->text(), QString());
        // QLineEdit::setText clears the modified flag, so a field whose text the exit handler
        // leaves alone stays unmodified and is not written.
        field(*w, "PathSatellites")->setText("/var/etc");
        w->PathRecordingsExit(field(*w, "PathSatellites"));
        QVERIFY(!field(*w, "PathSatellites")->isModified()); // nothing changed, nothing to save
        w.reset();
        App::IniFile ini(iniPath());
        // Only fields the exit handler changed reach the file; the emptied plugins path is written
        // as an existing key.
        QCOMPARE(ini.readString("System", "PathRecordings"), QString("/hdd/movie"));
        QVERIFY(ini.valueExists("System", "PathPlugins"));
        QVERIFY(!ini.valueExists("System", "PathSatellites"));
    }

    void untouchedPasswordIsNotWritten()
    {
        // A password set by the program must not be written; one cleared by keystrokes must be.
        writeIni("[Telnet]\nPassword=secret\n");
        {
            auto w = started();
            QCOMPARE(w->findChild<QLineEdit *>("CfgPassT")->text(), QString("secret"));
            w->findChild<QLineEdit *>("CfgPassT")
                ->setText(QString()); // set by the program: not the user's change
        }
        // First window: the program emptied the field without marking it modified, so the stored
        // password survives.
        QCOMPARE(App::IniFile(iniPath()).readString("Telnet", "Password"), QString("secret"));
        {
            auto w = started();
            w->findChild<QLineEdit *>("CfgPassT")->selectAll();
            QTest::keyClick(w->findChild<QLineEdit *>("CfgPassT"),
                            Qt::Key_Delete); // cleared by the user
            // Typing into the box address marks it modified too, and it is written with the
            // appended character.
            QTest::keyClicks(w->findChild<QLineEdit *>("CfgBoxIP"), "x");
            QVERIFY(w->findChild<QLineEdit *>("CfgPassT")->isModified());
        }
        App::IniFile ini(iniPath());
        // Second window: the user's deletion is saved as an empty value, not as a removed key.
        QVERIFY(ini.valueExists("Telnet", "Password"));
        QCOMPARE(ini.readString("Telnet", "Password"), QString());
        QCOMPARE(ini.readString("Network", "KorvexIP"), QString("192.168.0.123x"));
    }

    void windowBoundsOnlyWithSaveSize()
    {
        // With SaveSize 0 the stored bounds are ignored on start and left untouched on exit; once
        // SaveSize is on, they size the window and the size at exit replaces them.
        writeIni("[System]\nSaveSize=0\nLeft=5\nTop=6\nWidth=1000\nHeight=700\n");
        {
            auto w = started();
            QCOMPARE(w->size(), QSize(800, 601));
        }
        App::IniFile ini(iniPath());
        QCOMPARE(ini.readString("System", "SaveSize"), QString("0"));
        QCOMPARE(ini.readString("System", "Width"), QString("1000")); // left as it was
        ini.writeBool("System", "SaveSize", true);
        {
            auto w = started();
            QCOMPARE(w->size(), QSize(1000, 700));
            w->resize(900, 650);
        }
        QCOMPARE(ini.readString("System", "Width"), QString("900"));
        QCOMPARE(ini.readString("System", "Height"), QString("650"));
    }

    void loadIsNotReenteredWhileItsReconnectWaits()
    {
        writeIni("[Network]\nKorvexIP=127.0.0.9\n");
        TForm1 w;
        keepOffline(w);
        // ReconnectOnLoad makes the load ping the box; the stubbed ping fails with -1 and on its
        // first call activates the window again, which must not start a second load.
        w.ReconnectOnLoad = true;
        int pings = 0;
        w.connectionArea()->PingHost = [&](const QString &address) {
            requireLoopback(address);
            if (++pings == 1)
                w.FormActivate(); // an activation while the reconnect waits
            return -1;
        };
        w.FormActivate();
        QCOMPARE(pings, 1); // the load reconnected once, the nested activation did not
        QCOMPARE(w.LoadCount, 1);
        // A live FTP session or a pending restart also blocks reloading, so the count stays at 1.
        w.FtpConnected = true;
        w.FormActivate();
        QCOMPARE(w.LoadCount, 1);
        w.FtpConnected = false;
        w.RestartPending = true;
        w.FormActivate();
        QCOMPARE(w.LoadCount, 1);
    }

    void scriptsAndNfsChecks()
    {
        // In the script file the USB mount section stores a line count and numbered lines, and
        // UserScripts lists user script names, each with its own section.
        writeIni(
            "[MOUNT USB DISC]\nLines=2\nLine1=mkdir -p /mnt/usb\nLine2=mount /dev/sda /mnt/usb\n"
            "[UserScripts]\nClean=1\n[Clean]\nLine1=rm -f /var/tmp/*\n",
            "kvxscript.ini");
        {
            auto w = started();
            QCOMPARE(w->findChild<QPlainTextEdit *>("CfgScript1")->toPlainText(),
                     QString("mkdir -p /mnt/usb\nmount /dev/sda /mnt/usb"));
            // One user script is listed, and its single line is shown as its body.
            QCOMPARE(w->findChild<QComboBox *>("CfgScriptListe2")->count(), 1);
            QCOMPARE(w->findChild<QPlainTextEdit *>("CfgScript2")->toPlainText(),
                     QString("rm -f /var/tmp/*"));
            // Ticking the second NFS entry and marking the checks dirty makes exit write all five
            // mount-point sections, with the second checked and the third not.
            w->findChild<QTreeWidget *>(QStringLiteral("NFSListe"))
                ->topLevelItem(1)
                ->setCheckState(0, Qt::Checked);
            w->settingsBinding()->NfsChecksDirty = true;
        }
        App::IniFile nfs(iniPath("kvxnfs.ini"));
        QCOMPARE(nfs.readSections(), QStringList({"MOUNTPOINT_1", "MOUNTPOINT_2", "MOUNTPOINT_3",
                                                  "MOUNTPOINT_4", "MOUNTPOINT_5"}));
        QCOMPARE(nfs.readString("MOUNTPOINT_2", "Checked"), QString("1"));
        QCOMPARE(nfs.readString("MOUNTPOINT_3", "Checked"), QString("0"));
    }

    void damagedIniStartsWithDefaults()
    {
        // The file holds a broken section header, binary bytes, a non-numeric port, duplicate keys
        // and a mebibyte of filler. The address under the broken header is ignored. The first
        // Login wins, so the Telnet name is admin.
        QByteArray junk(300, '\xff');
        writeIni("\x00\x01[Network\nKorvexIP=127.0.0.9\n" + junk
                 + "\n[Network]\nWebPort=abc\n"
                   "[Network]\nWebPort=81\n[Telnet]\nLogin=admin\nLogin=other\n"
                 + QByteArray(1 << 20, 'z'));
        const QByteArray before = readIni();
        {
            auto w = started();
            QCOMPARE(w->findChild<QLineEdit *>("CfgBoxIP")->text(), QString("192.168.0.123"));
            QCOMPARE(field(*w, "WebPort")->text(), QString("80")); // the first WebPort is no number
            QCOMPARE(w->findChild<QLineEdit *>("CfgNameT")->text(), QString("admin"));
        }
        // Every line KVX does not own is still there, in its order.
        const QByteArray after = readIni();
        // Each line of the old file must be found after the end of the previous match in the new
        // file, which proves order as well as presence.
        qsizetype from = 0;
        for (const QByteArray &line : before.split('\n')) {
            const qsizetype at = after.indexOf(line, from);
            QVERIFY2(at >= 0, line.left(40).constData());
            from = at + line.size();
        }
    }
};

// Runs the settings tests inside a full application object.
QTEST_MAIN(TestTForm1Settings)
#include "tst_tform1settings.moc"
