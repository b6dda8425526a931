// The tables compiled into the program: they load, and every message key holds the German and
// English text byte for byte as the windows show it.
#include "i18n/languagetable.h"

#include <QSet>
#include <QTest>

using namespace I18n;

namespace {

// One expected message: the window whose built-in table holds it, its stStrings key, and the
// German and English texts as UTF-8 bytes, which messageTexts_data turns into QStrings.
struct Message
{
    // Window names must match the names from builtInWindows, because messageKeysAreTheListedOnes
    // pairs them by equality.
    const char *window;
    const char *key;
    // Texts are compared exactly, so leading blanks, doubled blanks and a text of two blanks, as
    // in Mount3, are part of the expectation.
    const char *german;
    const char *english;
};

// Written as the messages read; "\n" is a line break.
const Message messages[] = {
    {"TForm1", "ReplaceShure", " wirklich ersetzen?", " replace. Are You shure?"},
    {"TForm1", "Canceled", "Abgebrochen", "Canceled."},
    {"TForm1", "Mount1", "Achten Sie darauf, dass der Datenträger mit der Box verbunden ist,",
     "Please check up, if the drive connected and not mounted."},
    {"TForm1", "Mount2",
     "bzw. nicht bereits gemountet ist! Im letzteren Fall führen Sie bitte erst",
     "Is it mounted, run 'Unmount' first."},
    {"TForm1", "Mount3", "'Unmount' aus.", "  "},
    {"TForm1", "Unmount1", "Achten Sie darauf, dass sich das aktive Image und benötigte Dateien",
     "Please check up, if the active image and necessary files"},
    {"TForm1", "Unmount2", "nicht auf dem Laufwerk befinden, welches Sie unmounten wollen!",
     "not on this drive, what You want to mount."},
    {"TForm1", "Format1", "ACHTUNG: Alle Dateien auf dem Datenträger gehen verloren!",
     "ATTENTION: All files on this drive will be deleted!"},
    {"TForm1", "Format2", "Achten Sie darauf, dass sich das aktive Image und benötigte Dateien",
     "Please check up, if the active image and necessary files"},
    {"TForm1", "Format3", "nicht auf dem Laufwerk befinden, welches Sie formatieren wollen!",
     "not on this drive, what You want to format."},
    {"TForm1", "FormatShure",
     "Formatieren ausgewählt!!!\nAlle Dateien auf dem Datenträger werden gelöscht!\n"
     "Wirklich fortfahren?",
     "Format selected!!!!! \nAll files on the drive(s) will be deleted!\nAre You shure?"},
    {"TForm1", "LastChance", "Letzte Chanche! Wirklich formatieren?",
     "Last chance. Are You shure to format?"},
    {"TForm1", "InfoFormat", "Formatiere Datenträger...", "Format drive..."},
    {"TForm1", "InfoMount", "Mounte Datenträger...", "Mount drive..."},
    {"TForm1", "RecMovies", "Aufgenommene Filme", "Recorded Movies"},
    {"TForm1", "CantOpen", "Datei kann nicht geöffnet werden!", "Can't open file!"},
    {"TForm1", "NoFTP", "FTP nicht verbunden! In der Konfiguration Reconnect ausführen!",
     "FTP not connected. Please run 'Reconnect' in the configuration!"},
    {"TForm1", "NoTelnet", "Telnet nicht verbunden! In der Konfiguration Reconnect ausführen!",
     "Telnet not connected. Please run 'Reconnect' in the configuration!"},
    {"TForm1", "ReconBox", "IP-Adresse der Box prüfen!", "Check Box-IP!"},
    {"TForm1", "ReconLan", "IP-Adresse Router prüfen!", "Check Router-IP!"},
    {"TForm1", "NoIP", "Keine IP-Adresse für die Box eingetragen!", "Korvex has no IP-Address!"},
    {"TForm1", "CheckLan", "Prüfe Netzwerk...", "Checking network..."},
    {"TForm1", "LanOK", "Netzwerk OK", "Network OK"},
    {"TForm1", "LanNotOK", "Netzwerk nicht ok!", "Network not ok!"},
    {"TForm1", "NoPath", "Kein Verzeichnis ausgewählt!", "No path selected!"},
    {"TForm1", "NewPath", "Neues Verzeichnis:", "New Path:"},
    {"TForm1", "NoImageSel", "Keine Image-Datei ausgewählt!", "No image file selected!"},
    {"TForm1", "NewScript",
     "Neues Script (bitte Namen eingeben):", "New script (please enter name):"},
    {"TForm1", "DelScript", "Script wirklich löschen?", "Delete script. Are You shure?"},
    {"TForm1", "WaitEscape", "Warte auf die Box … Esc beendet das Warten",
     "Waiting for the box … Esc ends the wait"},
    {"TForm1", "CommandBusy",
     "Die Box führt noch ein Kommando aus. Bitte warten oder mit Esc das Warten beenden.",
     "The box is still running a command. Please wait, or end the wait with Esc."},
    {"TForm1", "BadScriptName",
     "Der Name \"%1\" ist nicht möglich: Er gehört einem Standard-Script oder enthält =, [ oder ].",
     "The name \"%1\" cannot be used: it belongs to a standard script or contains =, [ or ]."},
    {"TForm1", "WebAddressBad", "Web-Interface: Adresse der Box und Port (1-65535) prüfen!",
     "Web interface: check the box address and the port (1-65535)!"},
    {"TForm1", "SendSource", "Übertrage Quelldatei...", "Copy source file..."},
    {"TForm1", "SendFinish", "Übertragung abgeschlossen.", "Transfer finished."},
    {"TForm1", "MustFlash", "Auf der Box muss das Image im Flash aktiv sein!",
     "The active image must be in the flash!"},
    {"TForm1", "Update1", "An der Korvex in die Konfiguration wechseln.",
     "Select the configuration on the Korvex."},
    {"TForm1", "Update2", "Unter Experten Update und dann Manuelles Update auswählen.",
     "Then select Experts -> Update and activate manual update."},
    {"TForm1", "Update3", "Die Korvex führt dann das Update selbstständig aus.",
     "The Korvex is updating now by it self."},
    {"TForm1", "Update4", "ACHTUNG: Es wird immer das Image im Flash ersetzt!!!!",
     "ATTENTION: Only the image in the flash will be updated!!!!!"},
    {"TForm1", "Update5", "Sollten Sie MultiFlash einsetzen, müssen Sie es anschließend",
     "If You use MultiFlash, You must run a new installation"},
    {"TForm1", "Update6", "neu installieren.", "(without format)."},
    {"TForm1", "UpdateLAN", "Imagetransfer abgeschlossen.\nSoll KVX das Flashen über LAN starten?",
     "Imagetransfer finished.\nStart flashing via LAN?"},
    {"TForm1", "UpdateFinish",
     "Flashen abgeschlossen.\nWenn die Box keinen Reboot automatisch durchführt,\n"
     "führen Sie diesen bitte manuell aus.",
     "Flashing finished.\nIf the box doesn't restart automaticly,\n"
     "please restart your Box manually."},
    {"TForm1", "Flashtool1", "An der Korvex das Addon-Menü öffnen (gelbe oder blaue Taste)",
     "Please open the addon menu (yellow or blue)"},
    {"TForm1", "Flashtool2", "und MultiFlash-Setup auswählen.", "and activate MultiFlash-Setup."},
    {"TOverwriteDlg", "WillDelete", "wird gelöscht!  Sind Sie sicher?",
     "will be deleted!  Are You shure?"},
    {"TOverwriteDlg", "WillOverwrite", "existiert bereits!  Überschreiben?",
     "already exists!  Overwrite?"},
    {"TSetEditFrm", "SettingsSaved", "Settings wurden gesichert.", "Settings are saved."},
    {"TSetEditFrm", "TimerNotMod", "Timer ist nicht modifiziert!", "Timer is not modified!"},
    {"TSetEditFrm", "TimerSaved", "Timer wurde gesichert.", "Timer saved successfull."},
    {"TSetEditFrm", "CantOpen", "Fehler beim Öffnen von '", "Can't open '"},
    {"TSetEditFrm", "IsMod1", "Settings wurden geändert!\nWirklich beenden ohne zu sichern?",
     "Settings are modified and not saved!\nAre You shure?"},
    {"TSetEditFrm", "IsMod2", "Config wurde geändert!\nWirklich beenden ohne diese zu sichern?",
     "Config is modified and not saved!\nAre You shure?"},
    {"TSucheIPDlg", "NoLocalIP",
     "Keine Locale IP-Adresse gefunden!\\nNetzwerk-Konfiguration überprüfen.",
     "Local IP address not found.\nPlease check Your lan configuration."},
    {"TSucheIPDlg", "Abbruch", "Abbruch", "Cancel"},
    {"TSucheIPDlg", "Suche", "Suche", "Search"},
    {"TSucheIPDlg", "WinCaption", "IP Adresse suchen ", "Search for IP address "},
    {"TSucheIPDlg", "NoPing", "Ping nicht möglich: dieses Programm darf kein ICMP senden.",
     "Cannot ping: this program may not send ICMP."},
};

// The keys every built-in table must list in stDlgsCaptions, in exactly this order, each with a
// non-empty text in every language.
const char *const dialogWords[]
    = {"Warning", "Error", "Information", "Confirm", "Yes",       "No",         "OK",  "Cancel",
       "Abort",   "Retry", "Ignore",      "All",     "No To All", "Yes To All", "Help"};

// Loads the named window's built-in table, or ends the whole run with qFatal because every later
// check needs it. The caller gets its own LanguageTable value, so setLanguage on it affects only
// that test.
LanguageTable builtIn(const QString &window)
{
    QString error;
    std::optional<LanguageTable> table = LanguageTable::loadBuiltIn(window, &error);
    if (!table)
        qFatal("%s", qPrintable(error));
    return *table;
}

} // namespace

class TestLanguageTables : public QObject
{
    Q_OBJECT

private slots:
    void everyTableLoads_data();
    void everyTableLoads();
    void messageTexts_data();
    void messageTexts();
    void messageKeysAreTheListedOnes();
    void getTextInTheActiveLanguage();
    void mainWindowCharacterSets();
};

void TestLanguageTables::everyTableLoads_data()
{
    QTest::addColumn<QString>("window");
    // There is one data row per built-in window, named after it, so a failing table is reported by
    // name.
    for (const QString &window : LanguageTable::builtInWindows())
        QTest::newRow(qPrintable(window)) << window;
}

void TestLanguageTables::everyTableLoads()
{
    QFETCH(QString, window);
    LanguageTable table;
    QString error;
    // Loading through builtInPath also checks that the path leads to a table whose windowName is
    // the same window.
    QVERIFY2(table.load(LanguageTable::builtInPath(window), &error), qPrintable(error));
    QCOMPARE(table.windowName(), window);
    // Each table needs at least one caption row.
    QVERIFY(table.rowCount(Section::Captions) > 0);

    QStringList words;
    for (const char *word : dialogWords)
        words.append(QString::fromLatin1(word));
    // Comparing lists checks order as well as membership.
    QCOMPARE(table.keys(Section::DlgsCaptions), words);
    for (const QString &word : words) {
        // Languages run from 1 to languageCount inclusive, and the failure message names the word
        // and the language.
        for (int language = 1; language <= languageCount; ++language)
            QVERIFY2(!table.text(Section::DlgsCaptions, word, language).isEmpty(),
                     qPrintable(word + " in " + languageTableName(language)));
    }

    // What the applier sets: no text may carry a stray TAB or outer blanks (a sign of a
    // shifted column), and every row names its control.
    for (const Section section : {Section::Captions, Section::Hints, Section::Fonts,
                                  Section::Collections, Section::MultiLines}) {
        // Each key from keys has a row, so the pointer from row is dereferenced below for every
        // text of every language.
        for (const QString &key : table.keys(section)) {
            for (const QString &text : *table.row(section, key)) {
                // A text equal to its trimmed form has no whitespace at either end. The message
                // shows section:key and the text, for example Captions:Label1 'x '.
                QVERIFY2(!text.contains(u'\t') && text == text.trimmed(),
                         qPrintable(sectionName(section) + ":" + key + " '" + text + "'"));
            }
        }
    }
}

void TestLanguageTables::messageTexts_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("english");
    // addRow builds the row name from window and key, because a key such as CantOpen occurs in
    // both TForm1 and TSetEditFrm.
    for (const Message &m : messages) {
        // Window and key are ASCII, so Latin-1 suffices, while the texts are decoded as UTF-8 for
        // the umlauts and ellipses.
        QTest::addRow("%s %s", m.window, m.key)
            << QString::fromLatin1(m.window) << QString::fromLatin1(m.key)
            << QString::fromUtf8(m.german) << QString::fromUtf8(m.english);
    }
}

void TestLanguageTables::messageTexts()
{
    QFETCH(QString, window);
    QFETCH(QString, key);
    QFETCH(QString, german);
    QFETCH(QString, english);

    // Each row loads its own copy of the window's table through builtIn.
    const LanguageTable table = builtIn(window);
    QVERIFY2(table.contains(Section::Strings, key), "key missing");
    // Language 1 is German and language 2 English, compared character for character.
    QCOMPARE(table.text(Section::Strings, key, 1), german);
    QCOMPARE(table.text(Section::Strings, key, 2), english);
    // Our tables translate every message into the other six languages.
    for (int language = 3; language <= languageCount; ++language)
        QVERIFY2(!table.text(Section::Strings, key, language).isEmpty(),
                 qPrintable(languageTableName(language)));
}

void TestLanguageTables::messageKeysAreTheListedOnes()
{
    // For each built-in window, its stStrings keys must equal the keys messages lists for it, with
    // none extra and none missing.
    for (const QString &window : LanguageTable::builtInWindows()) {
        QSet<QString> listed;
        for (const Message &m : messages) {
            if (window == QLatin1String(m.window))
                listed.insert(QString::fromLatin1(m.key));
        }
        const QStringList keys = builtIn(window).keys(Section::Strings);
        // Comparing sets ignores order, which keys would otherwise keep from the file.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()), listed);
    }
}

void TestLanguageTables::getTextInTheActiveLanguage()
{
    // setLanguage changes the column GetText reads, here 1 then 2 then 8, on this copy only.
    LanguageTable main = builtIn("TForm1");
    QCOMPARE(main.GetText("LanOK"), "Netzwerk OK");
    QVERIFY(main.setLanguage(2));
    QCOMPARE(main.GetText("LanOK"), "Network OK");
    QVERIFY(main.setLanguage(8));
    QCOMPARE(main.GetText("LanOK"), "Síť je OK!");

    LanguageTable search = builtIn("TSucheIPDlg");
    // The German column of NoLocalIP holds a backslash followed by n, which GetText returns as two
    // characters, while the English column holds a real line break.
    const QString german = search.GetText("NoLocalIP");
    QVERIFY(german.contains("gefunden!\\nNetzwerk"));
    QVERIFY(!german.contains(u'\n'));
    QVERIFY(search.setLanguage(2));
    QVERIFY(search.GetText("NoLocalIP").contains("found.\nPlease"));
}

void TestLanguageTables::mainWindowCharacterSets()
{
    const LanguageTable main = builtIn("TForm1");
    // One charset name per language, in language order 1 to 8.
    const QStringList expected
        = {"DEFAULT_CHARSET", "DEFAULT_CHARSET",    "DEFAULT_CHARSET", "ANSI_CHARSET",
           "DEFAULT_CHARSET", "EASTEUROPE_CHARSET", "DEFAULT_CHARSET", "EASTEUROPE_CHARSET"};
    // The table needs at least one row, so the loop below has something to check.
    QVERIFY(main.rowCount(Section::CharSets) > 0);
    // Every control with a font row has its character sets too.
    QCOMPARE(main.keys(Section::CharSets), main.keys(Section::Fonts));
    // Every CharSets row must hold exactly these eight names. Texts is copied into a QStringList
    // for the comparison.
    for (const QString &key : main.keys(Section::CharSets)) {
        const LanguageTable::Texts &texts = *main.row(Section::CharSets, key);
        QCOMPARE(QStringList(texts.begin(), texts.end()), expected);
    }
}

QTEST_GUILESS_MAIN(TestLanguageTables)
#include "test_languagetables.moc"
