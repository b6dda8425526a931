/*
 * Unit tests for LanguageTable parsing and lookup. Each case feeds tab-separated text with [stXxx]
 * section headers through parse or load, then reads it back through text, GetText, keys and
 * rowCount. The data-driven slots pair a _data method, which adds rows, with a test method, which
 * fetches the columns, so parseTexts and parseErrors run once per row. Besides the text format,
 * the cases fix the accepted language range, that GetText reads stStrings in the active language
 * with no fallback, that a failed parse keeps earlier content, and the quoting rules of
 * splitListText.
 */
#include "i18n/languagetable.h"

#include <QTemporaryDir>
#include <QTest>

using namespace I18n;

class TestLanguageTable : public QObject
{
    Q_OBJECT

private slots:
    void parseTexts_data();
    void parseTexts();
    void parseErrors_data();
    void parseErrors();
    void getTextHasNoFallback();
    void invalidLanguageIsRefused();
    void keysKeepFileOrder();
    void loadNamesTableAfterFile();
    void splitListText_data();
    void splitListText();
};

void TestLanguageTable::parseTexts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected");

    // Each row builds a one-key stStrings file. %1 is the tab-separated text columns after the
    // key, and column n is language n, so German comes first and English second.
    const QString row = QStringLiteral("[stStrings]\nKey\t%1\n");
    QTest::newRow("German") << row.arg("Netzwerk OK\tNetwork OK") << 1 << "Netzwerk OK";
    QTest::newRow("English") << row.arg("Netzwerk OK\tNetwork OK") << 2 << "Network OK";
    // Only two columns are given but language 8 is asked for, so absent trailing columns read as
    // empty rather than failing the parse.
    QTest::newRow("missing trailing texts are empty") << row.arg("de\ten") << 8 << "";
    QTest::newRow("empty text between others") << row.arg("de\t\tnl") << 2 << "";
    // Seven filler columns push the Czech text into the eighth column, the highest language a row
    // takes.
    QTest::newRow("Czech column") << row.arg("1\t2\t3\t4\t5\t6\t7\tSíť") << 8 << "Síť";
    QTest::newRow("line break escape") << row.arg(R"(Zeile 1\nZeile 2)") << 1 << "Zeile 1\nZeile 2";
    // An escaped backslash followed by n yields a backslash and an n, not a line break, so escapes
    // are read left to right in pairs.
    QTest::newRow("backslash then n stays two characters")
        << row.arg(R"(gefunden!\\nNetzwerk)") << 1 << R"(gefunden!\nNetzwerk)";
    QTest::newRow("tab escape") << row.arg(R"(a\tb)") << 1 << "a\tb";
    // The \s escape lets a text end in a blank that would be hard to see in the file.
    QTest::newRow("blank escape at the end") << row.arg(R"(suchen\s)") << 1 << "suchen ";
    // Blanks around a text are not trimmed, because only the tab separates columns.
    QTest::newRow("outer blanks kept")
        << row.arg(" wirklich ersetzen? ") << 1 << " wirklich ersetzen? ";
    QTest::newRow("two blanks") << row.arg("x\t  ") << 2 << "  ";
    // The CR before each LF is dropped, so the English column reads en without a trailing carriage
    // return.
    QTest::newRow("CR LF line ends") << "[stStrings]\r\nKey\tde\ten\r\n" << 2 << "en";
    // A leading U+FEFF, lines starting with # and empty lines are all skipped, also inside a
    // section.
    QTest::newRow("byte order mark, comments, blank lines")
        << QString(QChar(0xFEFF)) + "# comment\n\n[stStrings]\n# another\nKey\tde\n\n"
        << 1 << "de";
}

void TestLanguageTable::parseTexts()
{
    QFETCH(QString, file);
    QFETCH(int, language);
    QFETCH(QString, expected);

    LanguageTable table;
    QString error;
    QVERIFY2(table.parse(file, &error), qPrintable(error));
    QVERIFY(table.contains(Section::Strings, "Key"));
    QCOMPARE(table.text(Section::Strings, "Key", language), expected);
}

void TestLanguageTable::parseErrors_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("errorPart");

    // Error texts name the line, counted from 1, and the rows below check them by substring.
    QTest::newRow("row before a section") << "Key\tde\n"
                                          << "line 1";
    QTest::newRow("unknown section") << "[stStrings]\nA\ta\n[stTexts]\n"
                                     << "line 3";
    QTest::newRow("section without ]") << "[stStrings\n"
                                       << "line 1";
    QTest::newRow("duplicate key") << "[stStrings]\nA\ta\nA\tb\n"
                                   << "duplicate key A";
    // For an unknown escape, the error quotes the escape itself.
    QTest::newRow("unknown escape") << "[stStrings]\nA\t\\x\n"
                                    << "\\x";
    QTest::newRow("backslash at the end") << "[stStrings]\nA\tab\\\n"
                                          << "line 2";
    // Nine text columns are more than a row can hold, so the row is refused.
    QTest::newRow("nine texts") << "[stStrings]\nA\t1\t2\t3\t4\t5\t6\t7\t8\t9\n"
                                << "line 2";
    QTest::newRow("empty key") << "[stStrings]\n\tde\n"
                               << "line 2";
}

void TestLanguageTable::parseErrors()
{
    QFETCH(QString, file);
    QFETCH(QString, errorPart);

    LanguageTable table;
    // The table is filled first so the test can show that a later failed parse neither clears it
    // nor half-replaces it.
    QVERIFY(table.parse(QStringLiteral("[stStrings]\nKept\tbleibt\n")));
    QString error;
    QVERIFY(!table.parse(file, &error));
    QVERIFY2(error.contains(errorPart), qPrintable(error));
    // A failed parse leaves the table as it was.
    QCOMPARE(table.keys(Section::Strings), QStringList{"Kept"});
    QCOMPARE(table.GetText("Kept"), "bleibt");
}

void TestLanguageTable::getTextHasNoFallback()
{
    LanguageTable table;
    QVERIFY(table.parse(QStringLiteral("[stStrings]\n"
                                       "LanOK\tNetzwerk OK\tNetwork OK\tNetwerk ok !!\n"
                                       "OnlyEnglish\t\tEnglish text\n"
                                       "OnlyGerman\tDeutscher Text\n"
                                       "[stCaptions]\n"
                                       "LanOK\tCaption\n")));
    // A new table starts in language 1, which is German.
    QCOMPARE(table.language(), 1);
    QCOMPARE(table.GetText("LanOK"), "Netzwerk OK");
    // OnlyEnglish has an empty German column, and GetText returns that empty text instead of the
    // English one.
    QCOMPARE(table.GetText("OnlyEnglish"), "");
    QCOMPARE(table.GetText("Unknown"), "");

    QVERIFY(table.setLanguage(2));
    QCOMPARE(table.GetText("LanOK"), "Network OK");
    QCOMPARE(table.GetText("OnlyEnglish"), "English text");
    QCOMPARE(table.GetText("OnlyGerman"), "");

    // Neither German nor English stands in for a missing Dutch text.
    QVERIFY(table.setLanguage(3));
    QCOMPARE(table.GetText("LanOK"), "Netwerk ok !!");
    QCOMPARE(table.GetText("OnlyEnglish"), "");
    QCOMPARE(table.GetText("OnlyGerman"), "");
    // Messages come from stStrings only.
    QCOMPARE(table.text(Section::Captions, "LanOK", 1), "Caption");
}

void TestLanguageTable::invalidLanguageIsRefused()
{
    LanguageTable table;
    // Language 8 is accepted as the top one. The loop then tries 0, 9 and -1, and each must fail,
    // fill error and leave 8 active.
    QVERIFY(table.setLanguage(8));
    for (int language : {0, 9, -1}) {
        QString error;
        QVERIFY(!table.setLanguage(language, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(table.language(), 8);
    }
}

void TestLanguageTable::keysKeepFileOrder()
{
    LanguageTable table;
    // stHints appears twice, and the second block appends to the first instead of being refused or
    // restarting it.
    QVERIFY(table.parse(QStringLiteral("[stHints]\nZ\tz\nA\ta\nM\tm\n[stCaptions]\nB\tb\n"
                                       "[stHints]\nC\tc\n")));
    // Keys come back in file order, not sorted: Z comes before A, and C, from the second block,
    // comes last.
    QCOMPARE(table.keys(Section::Hints), (QStringList{"Z", "A", "M", "C"}));
    QCOMPARE(table.rowCount(Section::Captions), 1);
}

void TestLanguageTable::loadNamesTableAfterFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The window name comes from the file's base name, so windowName must report TEditDlg.
    const QString path = dir.filePath("TEditDlg.lang");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // These bytes encode ü in UTF-8, so load must decode the file as UTF-8.
    file.write("[stStrings]\nKey\tT\xC3\xBCr\n");
    file.close();

    LanguageTable table;
    QString error;
    QVERIFY2(table.load(path, &error), qPrintable(error));
    QCOMPARE(table.windowName(), "TEditDlg");
    QCOMPARE(table.GetText("Key"), QString::fromUtf8("T\xC3\xBCr"));

    // A missing file fails load, and the error names the file.
    QVERIFY(!table.load(dir.filePath("missing.lang"), &error));
    QVERIFY(error.contains("missing.lang"));
}

void TestLanguageTable::splitListText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");

    // An empty text yields no items, not one empty item.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("two items") << "Name,Provider" << QStringList{"Name", "Provider"};
    QTest::newRow("quoted item with blank and comma")
        << R"("Service provider","a,b",X)" << QStringList{"Service provider", "a,b", "X"};
    QTest::newRow("doubled quote") << R"("say ""hi""")" << QStringList{R"(say "hi")"};
    // Empty fields are kept, including the one after the trailing comma, so a,,b, gives four
    // items.
    QTest::newRow("empty items") << "a,,b," << QStringList{"a", "", "b", ""};
}

void TestLanguageTable::splitListText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(I18n::splitListText(text), items);
}

QTEST_GUILESS_MAIN(TestLanguageTable)
#include "test_languagetable.moc"
