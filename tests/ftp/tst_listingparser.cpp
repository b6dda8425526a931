/*
 * Feeds LIST lines in the box's fixed columns to Ftp::parseListingLine and checks which lines
 * become entries, and with what name, kind, size and permission value. A table of rows covers
 * modes, hidden and dot names, odd bytes, large sizes and short or foreign lines. Further tests
 * cover sizes a double cannot hold exactly, the 511-character cut, Ftp::isSafePathComponent and
 * Ftp::linkName. As QTest pairs them, each _data function feeds the slot of the same name one row
 * at a time.
 */
#include "ftp/listingparser.h"

#include <QTest>

using Ftp::parseListingLine;

// The box's LIST lines: fixed columns, the name filter and the permission value.
class TestListingParser : public QObject
{
    Q_OBJECT

private:
    // One line in the box's layout: size digits right-aligned in 33-41, the date column
    // in 43-54, the name from 56.
    static QByteArray line(const QByteArray &mode, qint64 size, const QByteArray &name)
    {
        // The 10-character mode plus this 23-character block puts the size field at 33.
        // rightJustified pads but never cuts, so a size longer than nine digits pushes the date
        // and the name to the right.
        return mode + "   1 root     root     " + QByteArray::number(size).rightJustified(9, ' ')
               + " Jan  1 00:00 " + name;
    }

private slots:
    void entries_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("listAll");
        QTest::addColumn<bool>("accepted");
        // An empty name in a row means the name is not compared. The kind, size and perm values
        // are only checked when the row is accepted.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("perm");

        // In these rows a '-' mode gives kind 4, 'd' gives 0 and 'l' gives 2. The permission value
        // is the three octal digits read as a decimal number, so rw-r--r-- gives 644.
        QTest::newRow("file") << line("-rw-r--r--", 1234, "file.txt") << false << true << "file.txt"
                              << 4 << 1234.0 << 644;
        QTest::newRow("folder") << line("drwxr-xr-x", 4096, "bin") << false << true << "bin" << 0
                                << 4096.0 << 755;
        // The link keeps the whole "lib -> /usr/lib" text as its name; linkName, tested at the
        // end, cuts it.
        QTest::newRow("link") << line("lrwxrwxrwx", 8, "lib -> /usr/lib") << false << true
                              << "lib -> /usr/lib" << 2 << 8.0 << 777;
        // "." is dropped even with listAll set, while ".." is kept without it.
        QTest::newRow("dot dropped")
            << line("drwxr-xr-x", 0, ".") << true << false << "" << 0 << 0.0 << 0;
        QTest::newRow("dotdot kept")
            << line("drwxr-xr-x", 0, "..") << false << true << ".." << 0 << 0.0 << 755;
        QTest::newRow("hidden dropped")
            << line("-rw-------", 5, ".profile") << false << false << "" << 4 << 0.0 << 0;
        QTest::newRow("hidden with list all")
            << line("-rw-------", 5, ".profile") << true << true << ".profile" << 4 << 5.0 << 600;
        // "..x" starts with a dot but is still kept without listAll, unlike ".profile".
        QTest::newRow("two dots start kept")
            << line("-rw-r--r--", 1, "..x") << false << true << "..x" << 4 << 1.0 << 644;
        QTest::newRow("no permissions")
            << line("----------", 0, "z") << false << true << "z" << 4 << 0.0 << 0;
        // An 's' or 't' in place of x adds nothing. rwsr-xr-x gives 6, 5, 5, that is 655, and
        // rwxrwxrwt gives 7, 7, 6, that is 776.
        QTest::newRow("setuid counts nothing")
            << line("-rwsr-xr-x", 1, "su") << false << true << "su" << 4 << 1.0 << 655;
        QTest::newRow("sticky") << line("drwxrwxrwt", 1, "tmp") << false << true << "tmp" << 0
                                << 1.0 << 776;
        QTest::newRow("name with blanks")
            << line("-rw-r--r--", 3, "a b  c") << false << true << "a b  c" << 4 << 3.0 << 644;
        // Ten digits overrun the nine-wide field, so the date and the name move one place right,
        // and the name must still come out whole.
        QTest::newRow("beyond 4 GiB") << line("-rw-r--r--", 5368709121, "big.ts") << false << true
                                      << "big.ts" << 4 << 5368709121.0 << 644;
        // A trailing CR is not part of the name.
        QTest::newRow("CR at the end") << line("-rw-r--r--", 7, "dos.txt") + "\r" << false << true
                                       << "dos.txt" << 4 << 7.0 << 644;
        // Each byte becomes one character, as with Latin-1; the bytes are not decoded as UTF-8.
        QTest::newRow("box bytes kept") << line("-rw-r--r--", 7, "M\xc3\xbc.ts") << false << true
                                        << QString::fromLatin1("M\xc3\xbc.ts") << 4 << 7.0 << 644;
        QTest::newRow("total") << QByteArray("total 8") << false << false << "" << 0 << 0.0 << 0;
        QTest::newRow("empty") << QByteArray() << false << false << "" << 0 << 0.0 << 0;
        // 51 characters end before the name column at 56, so the line is rejected.
        QTest::newRow("51 characters")
            << QByteArray(51, 'x') << false << false << "" << 0 << 0.0 << 0;
        // 52 characters or more, but the name part is empty: no row.
        QTest::newRow("no name") << line("-rw-r--r--", 1, "").left(54) << false << false << "" << 0
                                 << 0.0 << 0;
        // Size column starting left of 32 falls into the group name: an odd row with size 0.
        QTest::newRow("other layout")
            << QByteArray("-rw-r--r-- 1 someuser somegroupxyz 123 Jan  1 00:00 abcdefgh") << false
            << true << QString() << 4 << 0.0 << 644;
    }

    void entries()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, listAll);
        QFETCH(bool, accepted);
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(double, size);
        QFETCH(int, perm);

        // The second argument is the listAll flag from the row.
        const std::optional<DIR_ENTRY> entry = parseListingLine(text, listAll);
        QCOMPARE(entry.has_value(), accepted);
        if (!entry)
            return;
        // Only rows that give a name have it compared, which lets "other layout" leave its odd
        // name unchecked.
        if (!name.isEmpty())
            QCOMPARE(entry->EntryName, name);
        QCOMPARE(entry->EntryKind, kind);
        QCOMPARE(entry->EntrySize, size);
        QCOMPARE(entry->EntryPerm, perm);
    }

    // Sizes no file can have read as unknown; the name stays in its place after the column.
    void impossibleSizes_data()
    {
        QTest::addColumn<QByteArray>("sizeText");
        QTest::addColumn<double>("size");
        // 9007199254740992 is 2^53, which a double holds exactly.
        QTest::newRow("largest known") << QByteArray("9007199254740992") << 9007199254740992.0;
        // One more would round to the same double as the row above, so it must come out as unknown
        // instead of wrong.
        QTest::newRow("one more") << QByteArray("9007199254740993") << Ftp::unknownEntrySize;
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << Ftp::unknownEntrySize;
        QTest::newRow("10^23") << QByteArray("100000000000000000000000") << Ftp::unknownEntrySize;
        QTest::newRow("400 digits") << QByteArray(400, '9') << Ftp::unknownEntrySize;
        // 402 characters of digits still give 12: the rule is the value, not the digit count.
        QTest::newRow("leading zeros") << QByteArray(400, '0') + "12" << 12.0;
        QTest::newRow("negative") << QByteArray("-5") << Ftp::unknownEntrySize;
        QTest::newRow("plus") << QByteArray("+5") << Ftp::unknownEntrySize;
    }

    void impossibleSizes()
    {
        QFETCH(QByteArray, sizeText);
        QFETCH(double, size);
        // rightJustified never cuts, so a long size text pushes " Jan  1 00:00 movie.ts" further
        // right; the parser must find the name after the size column wherever it ends.
        const QByteArray text = "-rw-r--r--   1 root     root     "
                                + sizeText.rightJustified(9, ' ') + " Jan  1 00:00 movie.ts";
        const std::optional<DIR_ENTRY> entry = parseListingLine(text, false);
        QVERIFY(entry);
        QCOMPARE(entry->EntrySize, size);
        // sizeKnown has to agree with the expected size being non-negative, so unknownEntrySize
        // must lie below zero for these rows to pass.
        QCOMPARE(entry->sizeKnown(), size >= 0);
        // The name is compared only when the whole line lies within the 511 characters the parser
        // reads.
        if (text.size() <= 511)
            QCOMPARE(entry->EntryName, QString("movie.ts"));
        if (entry->sizeKnown()) // what the commander shows
            QCOMPARE(double(qint64(entry->EntrySize)), entry->EntrySize);
    }

    void onlyTheFirst511CharactersCount()
    {
        const QByteArray longName(600, 'n');
        const std::optional<DIR_ENTRY> entry
            = parseListingLine(line("-rw-r--r--", 1, longName), false);
        QVERIFY(entry);
        // The name starts at 56, so only 455 of its 600 characters remain. Characters past 511 are
        // dropped; the line is not rejected.
        QCOMPARE(entry->EntryName.size(), 511 - 56);
    }

    void safePathComponents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "movie.ts" << true;
        QTest::newRow("dots inside") << "a..b" << true;
        // ".", "..", the empty name and any slash or backslash all fail.
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dotdot") << ".." << false;
        QTest::newRow("slash") << "../etc" << false;
        QTest::newRow("backslash") << "..\\x" << false;
        QTest::newRow("backslash inside") << "a\\b" << false;
        QTest::newRow("empty") << "" << false;
        // The explicit length of 3 keeps the NUL inside the string.
        QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << false;
        QTest::newRow("ESC") << QString::fromLatin1("a\x1b[2Jb") << false;
        QTest::newRow("BEL") << QString::fromLatin1("a\ab") << false;
        QTest::newRow("tab") << QString::fromLatin1("a\tb") << false;
        QTest::newRow("line end") << QString::fromLatin1("a\nb") << false;
        // Every byte from 0x00 to 0x1F, and 0x7F, fails.
        QTest::newRow("0x1F") << QString::fromLatin1("a\x1f") << false;
        QTest::newRow("DEL") << QString::fromLatin1("a\x7f") << false;
        // Box bytes of a UTF-8 name, one per character: 0x80-0x9F are part of it.
        QTest::newRow("UTF-8 bytes") << QString::fromLatin1("\xe2\x82\xac.ts") << true;
    }

    void safePathComponents()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(Ftp::isSafePathComponent(name), safe);
    }

    void linkNameCutsBeforeTheArrow()
    {
        // The name is cut at " -> "; a name without an arrow comes back unchanged.
        QCOMPARE(Ftp::linkName("lib -> /usr/lib"), QString("lib"));
        QCOMPARE(Ftp::linkName("plain"), QString("plain"));
    }
};

// Runs every private slot under a QCoreApplication; no widgets are needed.
QTEST_GUILESS_MAIN(TestListingParser)
#include "tst_listingparser.moc"
