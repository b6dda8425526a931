/*
 * Exercises the language dispatcher, which holds one table per window name and an active language
 * that starts at 1. A change of language reaches every table and emits languageChanged once;
 * setting the same language again emits nothing, and invalid numbers are rejected without effect.
 * Adding a table for a window that already has one replaces its content in place. The export
 * writes all rows of all tables as semicolon-separated UTF-8 text with a byte-order mark and CRLF
 * line ends, and can write it to a file. The built-in tables load in the order of builtInWindows.
 */
#include "i18n/languagedispatcher.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace I18n;

namespace {

// A fixture that fails to parse ends the whole run through qFatal.
LanguageTable makeTable(const QString &window, const QString &text)
{
    LanguageTable table(window);
    if (!table.parse(text))
        qFatal("bad fixture table");
    return table;
}

} // namespace

class TestLanguageDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void germanByDefault();
    void changeReachesEveryTable();
    void invalidLanguageFailsAndChangesNothing();
    void addTableReplacesInPlace();
    void exportWritesEveryRow();
    void exportReplacesExistingFile();
    void builtInTablesLoad();
};

void TestLanguageDispatcher::germanByDefault()
{
    LanguageDispatcher dispatcher;
    QCOMPARE(dispatcher.activeLanguage(), 1);
    LanguageTable *table
        = dispatcher.addTable(makeTable("TForm1", "[stStrings]\nLanOK\tNetzwerk OK\tNetwork OK\n"));
    QCOMPARE(table->GetText("LanOK"), "Netzwerk OK");
    QCOMPARE(dispatcher.table("TForm1"), table);
    QCOMPARE(dispatcher.table("TNoSuchDlg"), nullptr);
}

void TestLanguageDispatcher::changeReachesEveryTable()
{
    LanguageDispatcher dispatcher;
    LanguageTable *main
        = dispatcher.addTable(makeTable("TForm1", "[stStrings]\nLanOK\tNetzwerk OK\tNetwork OK\n"));
    LanguageTable *search
        = dispatcher.addTable(makeTable("TSucheIPDlg", "[stStrings]\nSuche\tSuche\tSearch\n"));
    // Created after the tables are added, so it counts only the language changes.
    QSignalSpy spy(&dispatcher, &LanguageDispatcher::languageChanged);

    QVERIFY(dispatcher.setActiveLanguage(2));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(main->GetText("LanOK"), "Network OK");
    QCOMPARE(search->GetText("Suche"), "Search");

    // The same language again is no change.
    QVERIFY(dispatcher.setActiveLanguage(2));
    QCOMPARE(spy.count(), 1);

    // A table added later starts in the active language.
    LanguageTable *late
        = dispatcher.addTable(makeTable("TOverwriteDlg", "[stStrings]\nX\tja\tyes\n"));
    QCOMPARE(late->GetText("X"), "yes");

    QVERIFY(dispatcher.setActiveLanguage(1));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(main->GetText("LanOK"), "Netzwerk OK");
    QCOMPARE(late->GetText("X"), "ja");
}

void TestLanguageDispatcher::invalidLanguageFailsAndChangesNothing()
{
    LanguageDispatcher dispatcher;
    LanguageTable *table
        = dispatcher.addTable(makeTable("TForm1", "[stStrings]\nLanOK\tNetzwerk OK\tNetwork OK\n"));
    QVERIFY(dispatcher.setActiveLanguage(2));
    QSignalSpy spy(&dispatcher, &LanguageDispatcher::languageChanged);
    // The export header lists eight languages; 0 and 9 lie just outside 1 to 8, and each rejection
    // must explain itself through error.
    for (int language : {0, 9, 100, -1}) {
        QString error;
        QVERIFY(!dispatcher.setActiveLanguage(language, &error));
        QVERIFY(!error.isEmpty());
    }
    QCOMPARE(spy.count(), 0);
    QCOMPARE(dispatcher.activeLanguage(), 2);
    QCOMPARE(table->GetText("LanOK"), "Network OK");
}

void TestLanguageDispatcher::addTableReplacesInPlace()
{
    LanguageDispatcher dispatcher;
    LanguageTable *first = dispatcher.addTable(makeTable("TForm1", "[stStrings]\nA\talt\n"));
    // The same window name returns the first pointer with the new content, so pointers held
    // earlier stay valid.
    LanguageTable *second = dispatcher.addTable(makeTable("TForm1", "[stStrings]\nA\tneu\n"));
    QCOMPARE(second, first);
    QCOMPARE(dispatcher.tables().size(), 1);
    QCOMPARE(first->GetText("A"), "neu");
}

void TestLanguageDispatcher::exportWritesEveryRow()
{
    LanguageDispatcher dispatcher;
    dispatcher.addTable(makeTable("TForm1", "[stCaptions]\n"
                                            "TabCfgLan\tNetzwerk\tNetwork\t\t\t\t\t\tSíť\n"
                                            "[stStrings]\n"
                                            "FormatShure\tWirklich;\\nfortfahren?\n"
                                            "ReplaceShure\t wirklich ersetzen?\t\"sure\"\n"));
    // Tables are exported in the order they were added.
    dispatcher.addTable(makeTable("TSucheIPDlg", "[stStrings]\nSuche\tSuche\tSearch\n"));

    const QByteArray bytes = dispatcher.exportText();
    // The export starts with the UTF-8 byte-order mark, which is stripped here before the text is
    // split.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    QVERIFY(text.endsWith("\r\n"));
    // Each row always has 11 fields. A field containing a semicolon, a line break or a leading
    // space is quoted, and quotes are doubled, so "sure" becomes """sure""". The escaped \n of the
    // fixture is written as a real line break, and the last element is empty because of the
    // closing CRLF.
    QCOMPARE(text.split("\r\n"),
             (QStringList{
                 "Window;Section;Key;German;English;Nederlands;French;Italian;Polski;Spain;Czech",
                 "TForm1;stCaptions;TabCfgLan;Netzwerk;Network;;;;;;Síť",
                 "TForm1;stStrings;FormatShure;\"Wirklich;\nfortfahren?\";;;;;;;",
                 "TForm1;stStrings;ReplaceShure;\" wirklich ersetzen?\";\"\"\"sure\"\"\";;;;;;",
                 "TSucheIPDlg;stStrings;Suche;Suche;Search;;;;;;", ""}));
}

void TestLanguageDispatcher::exportReplacesExistingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("zrm_lang.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old file is longer than the export, so a leftover tail would make the content comparison
    // fail.
    old.write(QByteArray(10000, 'x'));
    old.close();

    LanguageDispatcher dispatcher;
    dispatcher.addTable(makeTable("TForm1", "[stStrings]\nA\ta\n"));
    QString error;
    QVERIFY2(dispatcher.exportToFile(path, &error), qPrintable(error));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), dispatcher.exportText());

    // A target in a missing folder fails with an error text rather than creating the folders.
    QVERIFY(!dispatcher.exportToFile(dir.filePath("no/such/folder/x.csv"), &error));
    QVERIFY(!error.isEmpty());
}

void TestLanguageDispatcher::builtInTablesLoad()
{
    LanguageDispatcher dispatcher;
    QString error;
    QVERIFY2(dispatcher.loadBuiltInTables(&error), qPrintable(error));
    QStringList names;
    for (const LanguageTable *table : dispatcher.tables())
        names.append(table->windowName());
    // The tables come back in the order of builtInWindows, with one table per name.
    QCOMPARE(names, LanguageTable::builtInWindows());
    QVERIFY(dispatcher.setActiveLanguage(2));
    QCOMPARE(dispatcher.table("TForm1")->GetText("LanOK"), "Network OK");
}

QTEST_GUILESS_MAIN(TestLanguageDispatcher)
#include "test_languagedispatcher.moc"
