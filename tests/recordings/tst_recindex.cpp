// The index format, the listing look-ups, relative names, size texts and limits.
#include "recordings/recfiles.h"
#include "recordings/recindex.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Recordings;

// Qt Test runs each slot below as one test, and runs a slot that has a matching `_data` slot once
// per row added there, reading that row's columns through QFETCH.
class TstRecIndex : public QObject
{
    Q_OBJECT

private slots:
    // The same index is parsed with each of three line-end styles, so the parser must split lines
    // on CR LF, on a lone LF and on a lone CR alike.
    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("eol");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r");
    }
    void lineEnds()
    {
        QFETCH(QByteArray, eol);
        // The description has two leading spaces and a trailing space and tab, which must be
        // trimmed to "Film A". The reference's ten colon-separated fields before the path split
        // into groups of three, three and four: "1:0:1", "6d:3:85" and "c00000:0:0:0".
        const QByteArray data = "#NAME Meine Filme" + eol
                                + "#SERVICE: 1:0:1:6d:3:85:c00000:0:0:0:/hdd/movie/A.ts" + eol
                                + "#DESCRIPTION:  Film A \t" + eol + "#TYPE 16385" + eol
                                + "/hdd/movie/A.ts" + eol;
        const RecIndex index = parseIndex(data);
        QVERIFY(index.hasName);
        QCOMPARE(index.name, QByteArray("Meine Filme"));
        QCOMPARE(index.entries.size(), 1);
        const REC_ENTRY &e = index.entries.first();
        QCOMPARE(e.Description, QByteArray("Film A"));
        QCOMPARE(e.Path, QByteArray("/hdd/movie/A.ts"));
        QCOMPARE(e.RecType, QByteArray("16385"));
        QCOMPARE(e.RefHead, QByteArray("1:0:1"));
        QCOMPARE(e.RefIds, QByteArray("6d:3:85"));
        QCOMPARE(e.RefTail, QByteArray("c00000:0:0:0"));
        // A freshly parsed entry is neither queued nor dropped.
        QVERIFY(!e.Queued && !e.Dropped);
    }

    // Records at the edges of the file and records with missing lines.
    void records_data()
    {
        // Expected paths and descriptions are joined with "|", so a whole list compares as one
        // byte array and an empty array means no entries at all.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("paths");        // "|"-separated
        QTest::addColumn<QByteArray>("descriptions"); // "|"-separated
        QTest::addColumn<bool>("hasName");
        // The service line ends in the path "x", unlike the path lines that follow, so each row
        // also shows that Path comes from the record's own path line and not from the reference.
        const QByteArray s = "#SERVICE: 1:0:1:0:0:0:c00000:0:0:0:x\n";
        QTest::newRow("name only")
            << QByteArray("#NAME X\n") << QByteArray() << QByteArray() << true;
        QTest::newRow("record on the first line")
            << s + "#DESCRIPTION: A\n#TYPE 1\n/hdd/movie/A.ts\n"
            << QByteArray("/hdd/movie/A.ts") << QByteArray("A") << false;
        // The last record has no trailing line end and no #TYPE line, yet it still yields an
        // entry.
        QTest::newRow("final three-line record, no type")
            << "#NAME X\n" + s + "#DESCRIPTION: A\n/hdd/movie/A.ts" << QByteArray("/hdd/movie/A.ts")
            << QByteArray("A") << true;
        // Without a description line, the description falls back to the file name without its
        // folder and ".ts": "/hdd/movie/Tagesschau.ts" gives "Tagesschau".
        QTest::newRow("final two-line record")
            << "#NAME X\n" + s + "/hdd/movie/Tagesschau.ts\n"
            << QByteArray("/hdd/movie/Tagesschau.ts") << QByteArray("Tagesschau") << true;
        // A record that stops after its service and description lines, with no path line, yields
        // no entry.
        QTest::newRow("service line last: nothing")
            << "#NAME X\n" + s + "#DESCRIPTION: A\n#TYPE 1\n"
            << QByteArray() << QByteArray() << true;
        // A description of blanks also falls back to the name. For "News:Abend.ts.ts" the text up
        // to the colon is dropped and only one ".ts" is removed, giving "Abend".
        QTest::newRow("blank description, colon in name")
            << "#NAME X\n" + s + "#DESCRIPTION:   \n#TYPE 1\n/hdd/movie/News:Abend.ts.ts\n"
            << QByteArray("/hdd/movie/News:Abend.ts.ts") << QByteArray("Abend") << true;
        // The first record is cut off by the next #SERVICE line before it has a path, so only B
        // remains.
        QTest::newRow("record without path, then a good one")
            << "#NAME X\n" + s + "#DESCRIPTION: A\n" + s + "#DESCRIPTION: B\n#TYPE 1\n/m/B.ts\n"
            << QByteArray("/m/B.ts") << QByteArray("B") << true;
        // A bare "#NAME" still sets hasName. ".tsx" does not end in ".ts", so nothing is stripped
        // from it.
        QTest::newRow("name at .ts start kept")
            << "#NAME\n" + s + "/hdd/movie/.tsx\n"
            << QByteArray("/hdd/movie/.tsx") << QByteArray(".tsx") << true;
    }
    void records()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, paths);
        QFETCH(QByteArray, descriptions);
        QFETCH(bool, hasName);
        const RecIndex index = parseIndex(data);
        QCOMPARE(index.hasName, hasName);
        QByteArrayList gotPaths, gotDescriptions;
        for (const REC_ENTRY &e : index.entries) {
            gotPaths << e.Path;
            gotDescriptions << e.Description;
        }
        QCOMPARE(gotPaths.join('|'), paths);
        QCOMPARE(gotDescriptions.join('|'), descriptions);
    }

    void referenceGroups_data()
    {
        QTest::addColumn<QByteArray>("reference");
        QTest::addColumn<QByteArray>("groups");
        // The first three fields form RefHead, the next three RefIds and the next four RefTail.
        // The path after the tenth colon belongs to no group.
        QTest::newRow("full") << QByteArray("1:0:19:2b66:3f3:1:c00000:0:0:0:/p")
                              << QByteArray("1:0:19|2b66:3f3:1|c00000:0:0:0");
        // Per these rows, a group is taken from the reference only when all its fields are
        // present; otherwise it gets a default ("1:0:1", "0:0:0" or "c00000:0:0:0"). For "4:5:6:7"
        // the lone fourth field is dropped.
        QTest::newRow("two colons") << QByteArray("1:0") << QByteArray("1:0:1|0:0:0|c00000:0:0:0");
        QTest::newRow("head only")
            << QByteArray("4:5:6:7") << QByteArray("4:5:6|0:0:0|c00000:0:0:0");
        QTest::newRow("no tail") << QByteArray("4:5:6:7:8:9:a:b")
                                 << QByteArray("4:5:6|7:8:9|c00000:0:0:0");
    }
    void referenceGroups()
    {
        QFETCH(QByteArray, reference);
        QFETCH(QByteArray, groups);
        // A minimal index with CR LF line ends, a bare #NAME and a one-field path line.
        const RecIndex index = parseIndex("#NAME\r\n#SERVICE: " + reference + "\r\n/p\r\n");
        QCOMPARE(index.entries.size(), 1);
        const REC_ENTRY &e = index.entries.first();
        QCOMPARE(e.RefHead + '|' + e.RefIds + '|' + e.RefTail, groups);
    }

    // What the writer writes, the reader reads back byte for byte, names in any encoding.
    void writeThenRead()
    {
        // The literal is split because a \x escape takes every following hex digit, and "e" is
        // one. newRecord gives the default reference "1:0:1:0:0:0:c00000:0:0:0", as the written
        // prefix below shows.
        REC_ENTRY a = newRecord("/hdd/movie/Gr\xc3\xbc\xc3\x9f"
                                "e.ts",
                                "Gr\xc3\xbc\xc3\x9f"
                                "e");
        REC_ENTRY b;
        // A lone 0xb0 byte is not valid UTF-8, so this record checks that the fields travel as raw
        // bytes.
        b.Path = "/hdd/movie/raw\xb0.ts";
        b.Description = "Raw \xb0 Latin-1";
        b.RecType = "1";
        b.RefHead = "1:0:19";
        b.RefIds = "2b66:3f3:1";
        b.RefTail = "c00000:0:0:0";
        // The writer puts "#NAME " with a space, uses CR LF after every line, and keeps the
        // records in the given order, so b's type and path come last.
        const QByteArray written = writeIndex("Liste", {a, b});
        QVERIFY(
            written.startsWith("#NAME Liste\r\n#SERVICE: 1:0:1:0:0:0:c00000:0:0:0:/hdd/movie/"));
        QVERIFY(written.endsWith("#TYPE 1\r\n/hdd/movie/raw\xb0.ts\r\n"));
        const RecIndex back = parseIndex(written);
        QCOMPARE(back.entries.size(), 2);
        QCOMPARE(back.entries.at(0).Path, a.Path);
        QCOMPARE(back.entries.at(0).Description, a.Description);
        QCOMPARE(back.entries.at(1).Description, b.Description);
        QCOMPARE(back.entries.at(1).RefIds, b.RefIds);
        // Writing the parsed result again must reproduce the same bytes.
        QCOMPARE(writeIndex(back.name, back.entries), written);
    }

    // A title with a line end cannot smuggle a record of its own into the file.
    void lineEndInFieldStaysInItsLine()
    {
        // The title carries CR LF and then a complete service line for another path. After the
        // round trip there is still exactly one entry, with the original path.
        REC_ENTRY e
            = newRecord("/hdd/movie/A.ts", "A\r\n#SERVICE: 1:0:1:0:0:0:c00000:0:0:0:/etc/x");
        const RecIndex back = parseIndex(writeIndex("X", {e}));
        QCOMPARE(back.entries.size(), 1);
        QCOMPARE(back.entries.first().Path, QByteArray("/hdd/movie/A.ts"));
    }

    void partsAndSizes()
    {
        ListingIndex listing;
        // 5000000000 needs more than 32 bits. Parts .001 and .002 follow on without a gap, but
        // .003 is missing, so consecutiveParts stops there while allParts also finds .004.
        listing.add("A.ts", 5000000000LL);
        listing.add("A.ts.001", 1000);
        listing.add("A.ts.002", 1);
        listing.add("A.ts.004", 7);
        listing.add("B.TS", 3);
        // The false marks "sub" as a non-file: its size reads -1 and only contains, not
        // containsFile, finds it.
        listing.add("sub", 0, false);
        QCOMPARE(listing.consecutiveParts("A.ts"), (QList<QByteArray>{"A.ts.001", "A.ts.002"}));
        QCOMPARE(listing.allParts("A.ts"), (QList<QByteArray>{"A.ts.001", "A.ts.002", "A.ts.004"}));
        QCOMPARE(listing.size("b.ts"), 3); // the case of the letters is not looked at
        QCOMPARE(listing.size("sub"), -1);
        QVERIFY(listing.contains("sub") && !listing.containsFile("sub"));
        // The movie is the main file plus the two consecutive parts, and the sizes add up as
        // 5000000000 + 1000 + 1 = 5000001001.
        const MovieFiles movie
            = movieFiles(newRecord("/hdd/movie/A.ts", "A"), "/hdd/movie", listing);
        QCOMPARE(movie.files.size(), 3);
        QCOMPARE(totalSize(movie.files, listing), 5000001001LL); // past 2^32, exact

        ListingIndex many;
        // Parts .001 to .999 are present together with ".1000", yet consecutiveParts returns
        // exactly 999 names, ending at "M.ts.999".
        for (int part = 1; part <= 999; ++part)
            many.add(partName("M.ts", part), 1);
        many.add("M.ts.1000", 1);
        QCOMPARE(many.consecutiveParts("M.ts").size(), 999);
        QCOMPARE(many.consecutiveParts("M.ts").last(), QByteArray("M.ts.999"));
    }

    void relativeNames_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("folder");
        // "-" stands for an empty optional, put in by value_or in relativeNames.
        QTest::addColumn<QByteArray>("relative"); // "-" for none
        QTest::addColumn<QByteArray>("inFolder");
        QTest::newRow("default model folder")
            << QByteArray("/mnt/hd/Film.ts") << QByteArray("/mnt/hd") << QByteArray("Film.ts")
            << QByteArray("Film.ts");
        // A trailing slash on the folder makes no difference.
        QTest::newRow("folder with slash")
            << QByteArray("/hdd/movie/Film.ts") << QByteArray("/hdd/movie/")
            << QByteArray("Film.ts") << QByteArray("Film.ts");
        // For a path in another folder, relativeName still returns the last component, while
        // nameInFolder returns nothing.
        QTest::newRow("other folder: last component")
            << QByteArray("/hdd/old/Film.ts") << QByteArray("/hdd/movie") << QByteArray("Film.ts")
            << QByteArray("-");
        // "/hdd/movie2" begins with the folder's text but is not inside it.
        QTest::newRow("prefix only, not the folder")
            << QByteArray("/hdd/movie2/F.ts") << QByteArray("/hdd/movie") << QByteArray("F.ts")
            << QByteArray("-");
        // A subfolder, "..", the folder itself and a path with backslashes give nothing from
        // either function.
        QTest::newRow("subfolder") << QByteArray("/hdd/movie/sub/F.ts") << QByteArray("/hdd/movie")
                                   << QByteArray("-") << QByteArray("-");
        QTest::newRow("dot dot") << QByteArray("/hdd/movie/..") << QByteArray("/hdd/movie")
                                 << QByteArray("-") << QByteArray("-");
        QTest::newRow("folder itself") << QByteArray("/hdd/movie/") << QByteArray("/hdd/movie")
                                       << QByteArray("-") << QByteArray("-");
        QTest::newRow("backslash") << QByteArray("/x/a\\..\\b") << QByteArray("/hdd")
                                   << QByteArray("-") << QByteArray("-");
        QTest::newRow("raw byte kept")
            << QByteArray("/hdd/movie/\xb0.ts") << QByteArray("/hdd/movie") << QByteArray("\xb0.ts")
            << QByteArray("\xb0.ts");
    }
    void relativeNames()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, relative);
        QFETCH(QByteArray, inFolder);
        QCOMPARE(relativeName(path, folder).value_or("-"), relative);
        QCOMPARE(nameInFolder(path, folder).value_or("-"), inFolder);
    }

    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The rows use a German locale and 1000-based units. Up to 1000 the value is shown in
        // bytes with a thousands dot. Just above 1000 it is shown in KByte with one decimal, which
        // stays until past 1000000 ("1.000,0 KByte"). MByte and GByte use two decimals: 1234567890
        // / 10^9 gives "1,23".
        QTest::newRow("0") << qint64(0) << QString("0 Byte");
        QTest::newRow("1000") << qint64(1000) << QString("1.000 Byte");
        QTest::newRow("1001") << qint64(1001) << QString("1,0 KByte");
        QTest::newRow("1000000") << qint64(1000000) << QString("1.000,0 KByte");
        QTest::newRow("1234567") << qint64(1234567) << QString("1,23 MByte");
        QTest::newRow("1234567890") << qint64(1234567890) << QString("1,23 GByte");
        QTest::newRow("past 4 GiB") << qint64(5000000000LL) << QString("5,00 GByte");
    }
    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatSize(bytes, QLocale(QLocale::German, QLocale::Germany)), text);
    }

    void sizeLimits()
    {
        // vfat and msdos get 2^32 - 1 = 4294967295 bytes, and ext4 and ntfs get 0.
        QCOMPARE(sizeLimitFor("vfat"), Q_INT64_C(4294967295));
        QCOMPARE(sizeLimitFor("msdos"), Q_INT64_C(4294967295));
        QCOMPARE(sizeLimitFor("ext4"), 0);
        QCOMPARE(sizeLimitFor("ntfs"), 0);
        // The limit is formatted by the same rules as sizeTexts: 4294967295 gives "4,29 GByte".
        QCOMPARE(sizeLimitMessage("vfat", sizeLimitFor("vfat"),
                                  QLocale(QLocale::German, QLocale::Germany)),
                 QString("Filesize to big!!!!\nFilesystem: vfat\nMax. Filesize: 4,29 GByte\n"
                         "Please download single files or select other drive!"));
        // A folder that does not exist yet is judged by its nearest existing parent.
        QTemporaryDir dir;
        // "a/b/c" does not exist below the temporary folder, yet it reports the same type as the
        // folder itself.
        QCOMPARE(fileSystemTypeOf(dir.filePath("a/b/c")), fileSystemTypeOf(dir.path()));
        QVERIFY(!fileSystemTypeOf(dir.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstRecIndex)
#include "tst_recindex.moc"
