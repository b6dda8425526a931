/*
 * Tests the channel-list model using lines built by SettingsFixture. services.dat holds "T"
 * transponder and "S" service lines, favourites.txt holds bouquets made of an "i" head, "s" lines
 * and "F" entries, and timer-events.dat holds timer lines that refer to services by number.
 * ChannelLists keeps these lists, looks services up by key or by number, and edits bouquets by
 * line index. Its rearrange call numbers the services in favourites order and rewrites the entries
 * and a TimerList to match. Text read in box form becomes single-byte local text and is turned
 * back on writing, and a failed write leaves the old file in place.
 */
#include "settings/channellists.h"
#include "settings/settingslines.h"
#include "settingsfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Settings;
using namespace SettingsFixture;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as a marker, so a missing file never compares equal to
    // expected empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // QVERIFY returns from this void helper on failure, so the test records the failure and
    // nothing is written.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Services on transponder 0001 with key(n) and number n, in the given order.
ChannelLists channels(const QList<int> &numbers, const QList<QByteArray> &favourites)
{
    // One transponder at 0x0C0 with key "0001", and for each n a service with key(n), type 1,
    // number n, provider "P" and name "N" followed by n.
    ChannelLists lists;
    lists.setTransponders({tLine(0x0C0, "0001")});
    QList<QByteArray> services;
    for (const int n : numbers)
        services.append(sLine("0001", key(n), 1, n, "P", "N" + QByteArray::number(n)));
    lists.setServices(services);
    lists.setFavourites(favourites);
    return lists;
}

QList<int> numbersOf(const QList<QByteArray> &services)
{
    QList<int> out;
    for (const QByteArray &line : services)
        out.append(serviceNumber(line));
    return out;
}

QList<QByteArray> keysOf(const QList<QByteArray> &services)
{
    QList<QByteArray> out;
    for (const QByteArray &line : services)
        out.append(serviceKey(line));
    return out;
}

} // namespace

class TestChannelLists : public QObject
{
    Q_OBJECT

private slots:
    void textToLocal_data();
    void textToLocal();
    void lineEndsAndKindsRoundTrip_data();
    void lineEndsAndKindsRoundTrip();
    void transponderValues_data();
    void transponderValues();
    void serviceFieldsAndRename();
    void entriesFindTheirService();
    void bouquetEditing();
    void rearrange_data();
    void rearrange();
    void timersKeepTheirBytes();
    void failedWritesKeepTheOldFile();
    void failedLoadNeverWritesEmptyServices();
};

void TestChannelLists::textToLocal_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<QByteArray>("local");
    QTest::newRow("plain") << QByteArray("ARD") << QByteArray("ARD");
    // The two-byte forms of ü and ß become the single bytes 0xFC and 0xDF.
    QTest::newRow("umlaut") << QByteArray("Gr\xC3\xBC\xC3\x9F") << QByteArray("Gr\xFC\xDF");
    // A pair starting with 0xC2 is dropped whole, and a lone 0xC3 with nothing after it is dropped
    // too.
    QTest::newRow("c2 pair dropped") << QByteArray("a\xC2\x86"
                                                   "b")
                                     << QByteArray("ab");
    QTest::newRow("c3 at the end") << QByteArray("a\xC3") << QByteArray("a");
}

void TestChannelLists::textToLocal()
{
    QFETCH(QByteArray, box);
    QFETCH(QByteArray, local);
    QCOMPARE(SettingsTextToLocal(box), local);
}

void TestChannelLists::lineEndsAndKindsRoundTrip_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TestChannelLists::lineEndsAndKindsRoundTrip()
{
    QFETCH(QByteArray, end);
    const QByteArray t1 = tLine(0x0C0, "0001"), t2 = tLine(0x11A, "0002");
    const QByteArray s1 = sLine("0001", key(1), 1, 1, "P", "One");
    const QByteArray s2 = sLine("0002", key(2), 2, 2, "P", "Two\xC2\x86");
    QTemporaryDir dir;
    // The file mixes T and S lines, holds a line of another kind and an empty line, and has no
    // final line end.
    writeAll(dir.filePath("services.dat"),
             s1 + end + "x other" + end + t1 + end + end + s2 + end + t2); // no last end
    writeAll(dir.filePath("favourites.txt"), "i B" + end + "s 0" + end + entry(1, 1));
    ChannelLists lists;
    QVERIFY(lists.load(dir.path()));
    // Only T and S lines are kept, each kind in file order, whatever the line ends are.
    QCOMPARE(lists.transponders(), QList<QByteArray>({t1, t2}));
    QCOMPARE(lists.services(), QList<QByteArray>({s1, s2}));
    QVERIFY(lists.writeServices(dir.path()));
    QVERIFY(lists.writeFavourites(dir.path()));
    // Written back with all transponders first, then all services, each line ended by LF; the
    // other line and the blank line are gone.
    QCOMPARE(readAll(dir.filePath("services.dat")), t1 + '\n' + t2 + '\n' + s1 + '\n' + s2 + '\n');
    QCOMPARE(readAll(dir.filePath("favourites.txt")), "i B\ns 0\n" + entry(1, 1) + '\n');
}

void TestChannelLists::transponderValues_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("entryValue");
    // The expected numbers fit an entry value made of the low eight bits with bit 3 cleared: 0xC8
    // (200) gives 0xC0 (192), and 0x11A (282) gives 0x1A and then 0x12 (18).
    QTest::newRow("19.2") << 0x0C0 << 192 << 192;
    QTest::newRow("20.0 keeps its bit 3") << 0x0C8 << 200 << 192;
    QTest::newRow("28.2 above eight bits") << 0x11A << 282 << 18;
}

void TestChannelLists::transponderValues()
{
    QFETCH(int, stored);
    QFETCH(int, position);
    QFETCH(int, entryValue);
    ChannelLists lists;
    lists.setTransponders({tLine(stored, "00AB", 'v')});
    const QByteArray service = sLine("00AB", key(1), 1, 12, "P", "S");
    QCOMPARE(lists.positionOf(service), position);
    QCOMPARE(lists.entryValueOf(service), entryValue);
    // The lower-case 'v' stored on the transponder is reported in upper case.
    QCOMPARE(lists.polarisationOf(service), 'V');
    QCOMPARE(lists.positionOf(sLine("00AC", key(1), 1, 12, "P", "S")), 0); // no transponder
}

void TestChannelLists::serviceFieldsAndRename()
{
    // Byte layout of an S line: 0 "S", 1–4 transponder, 5–20 key, 21–22 type, 23–24 "00", 25–29
    // number, 30–41 zeros, 42–43 provider length, 44–45 name length, then provider and name.
    const QByteArray line = sLine("0001", key(1), 2, 0x1A, "Pro\xC3\xA4 ", "  Name");
    QCOMPARE(serviceType(line), 2);
    QCOMPARE(serviceNumber(line), 26);
    // Hex "0001A" is 26; the provider loses its trailing blank and the name its leading blanks,
    // and ä becomes the single byte 0xE4.
    QCOMPARE(serviceProvider(line), QByteArray("Pro\xE4"));
    QCOMPARE(serviceName(line), QByteArray("Name"));
    // The header and four more bytes make 50, fewer than the six plus six bytes the lengths ask
    // for.
    QCOMPARE(serviceName(line.left(50)), QByteArray()); // lengths past the end: empty
    // A line too short to hold a number gives -1.
    QCOMPARE(serviceNumber("S00"), -1);

    ChannelLists lists = channels({1, 2}, {});
    QVERIFY(lists.renameService(2, "M\xFCnchen")); // local ü is two bytes on the box
    const QByteArray renamed = lists.services().at(1);
    // The lengths at 42 are rewritten: provider 1 byte, name 8 bytes, since ü takes two bytes on
    // the box.
    QCOMPARE(renamed.mid(42, 4), QByteArray("0108"));
    QCOMPARE(serviceNameBytes(renamed), QByteArray("M\xC3\xBCnchen"));
    QCOMPARE(serviceProviderBytes(renamed), QByteArray("P"));
    QCOMPARE(serviceName(renamed), QByteArray("M\xFCnchen"));
    // Service number 3 does not exist; 128 local 'ä' make 256 box bytes, more than two hex digits
    // can hold.
    QVERIFY(!lists.renameService(3, "x"));
    QVERIFY(!lists.renameService(1, QByteArray(128, '\xE4'))); // 256 bytes on the box
    // The refused rename left service 1 unchanged.
    QCOMPARE(serviceName(lists.services().at(0)), QByteArray("N1"));
}

void TestChannelLists::entriesFindTheirService()
{
    ChannelLists lists;
    lists.setTransponders({tLine(0x0C0, "0001")});
    const QByteArray service = sLine("0001", "0001000200030004", 1, 12, "P", "Zwölf");
    lists.setServices({sLine("0001", "0009000900090009", 1, 0, "P", "Zero"), service});
    // An F entry is the number padded to five digits, the key split into four words, and the
    // transponder's entry value.
    const QByteArray entry = "F 00012 0001 0002 0003 0004 192";
    QCOMPARE(lists.findByKey(entryKey(entry)), 1);
    QCOMPARE(entryNumber(entry), 12);
    // makeEntry rebuilds exactly this line from the service at index 1 and its transponder.
    QCOMPARE(lists.makeEntry(1), entry);
    // A service numbered 0 cannot be found by key or by number.
    QCOMPARE(lists.findByKey("0009000900090009"), -1); // number 0 is not found
    QCOMPARE(lists.findByNumber(12), 1);
    QCOMPARE(lists.findByNumber(0), -1);
}

void TestChannelLists::bouquetEditing()
{
    // Two bouquets of one name, a head without "s" line, and a line of another kind.
    ChannelLists lists;
    lists.setFavourites(
        {"i Same", "s 0", entry(1, 1), entry(2, 2), "", "i Same", entry(3, 3), "s 0", "i Other"});
    // The lines are 0 "i Same", 1 "s 0", 2–3 entries, 4 empty, 5 "i Same", 6 entry, 7 "s 0", 8 "i
    // Other", so every "i" line is a head even when a name repeats.
    QCOMPARE(lists.bouquetHeads(), QList<qsizetype>({0, 5, 8}));
    QCOMPARE(lists.bouquetEntries(5), QList<qsizetype>({6}));
    QCOMPARE(bouquetName(lists.favourites().at(5)), QByteArray("Same"));

    QCOMPARE(lists.insertEntry(5, 1, entry(9, 9)), 8); // after the last "s" line
    // Index 3 is past the end of a bouquet that now has two entries, so nothing is inserted.
    QCOMPARE(lists.insertEntry(5, 3, entry(9, 9)), -1);
    QCOMPARE(lists.insertEntry(0, 0, entry(8, 8)), 2);   // before the first entry
    QCOMPARE(lists.insertEntry(10, 0, entry(8, 8)), 11); // empty bouquet at the end
    QCOMPARE(lists.favourites().size(), 12);

    // Bouquet 0 now starts with the entry(8, 8) inserted earlier, so its entry index 1 is entry(1,
    // 1).
    QCOMPARE(lists.takeEntry(0, 1), entry(1, 1));
    QCOMPARE(lists.takeEntry(0, 5), QByteArray());
    // A bouquet runs from its head to the next head, so the empty line at 4 stays with the first
    // bouquet.
    const QList<QByteArray> second = lists.takeBouquet(4 + 1); // the second "Same"
    QCOMPARE(second, QList<QByteArray>({"i Same", entry(3, 3), "s 0", entry(9, 9)}));
    QCOMPARE(lists.insertBouquet(0, second), 0);
    // The moved bouquet now comes first; the old first bouquet's head is at 4 and "i Other" is at
    // 9.
    QCOMPARE(lists.bouquetHeads(), QList<qsizetype>({0, 4, 9}));
    QVERIFY(lists.renameBouquet(4, "Neu"));
    QCOMPARE(lists.favourites().at(4), QByteArray("i Neu"));
    // Position 7 lies inside the second bouquet, yet the new head lands at 11, the end of the
    // list.
    QCOMPARE(lists.insertBouquet(7, {"i Last"}), 11);
    QCOMPARE(lists.favourites().last(), QByteArray("i Last"));
    QVERIFY(!lists.renameBouquet(1, "x")); // no head
}

void TestChannelLists::rearrange_data()
{
    QTest::addColumn<QList<int>>("numbers"); // services in file order
    QTest::addColumn<QList<QByteArray>>("favourites");
    QTest::addColumn<QList<int>>("keyOrder");       // key(n) of the services afterwards
    QTest::addColumn<QList<QByteArray>>("entries"); // favourites afterwards
    QTest::addColumn<QList<int>>("timers");         // timer services before and after, pairs

    // Services come first in order of their first entry in the favourites and the rest follow in
    // file order; numbers are given again from 1. Here key(5) and key(2) come first and key(1)
    // last, so the timers change 5→1, 1→3 and 2→2.
    QTest::newRow("first line not number 1")
        << QList<int>{5, 1, 2} << QList<QByteArray>{"i B", entry(5, 5), entry(2, 2)}
        << QList<int>{5, 2, 1} << QList<QByteArray>{"i B", entry(1, 5), entry(2, 2)}
        << QList<int>{5, 1, 2, 2, 1, 3};
    // A service listed twice keeps the place of its first entry, and both entries get its new
    // number 1.
    QTest::newRow("same service in two bouquets")
        << QList<int>{1, 2, 3}
        << QList<QByteArray>{"i A", entry(3, 3), "i B", entry(3, 3), entry(1, 1)}
        << QList<int>{3, 1, 2}
        << QList<QByteArray>{"i A", entry(1, 3), "i B", entry(1, 3), entry(2, 1)}
        << QList<int>{3, 1, 1, 2, 2, 3};
    // The timers go 1→2 and 2→1, not on through both changes back to where they started.
    QTest::newRow("swap renumbers each timer once")
        << QList<int>{1, 2} << QList<QByteArray>{"i B", entry(2, 2), entry(1, 1)}
        << QList<int>{2, 1} << QList<QByteArray>{"i B", entry(1, 2), entry(2, 1)}
        << QList<int>{1, 2, 2, 1};
    // entry(7, 7) matches no service, so it stays as it is and so does the timer for 7; the "s 0"
    // line is kept in place.
    QTest::newRow("entry of a missing service stays")
        << QList<int>{1, 2} << QList<QByteArray>{"i B", entry(7, 7), "s 0", entry(2, 2)}
        << QList<int>{2, 1} << QList<QByteArray>{"i B", entry(7, 7), "s 0", entry(1, 2)}
        << QList<int>{7, 7, 2, 1};
    // The entry carries number 40 but key(3), so it is matched by key; the timer for 40 has no
    // service with that number and stays, while the timer for 3 becomes 1.
    QTest::newRow("wrong number in the entry")
        << QList<int>{1, 2, 3} << QList<QByteArray>{"i B", entry(40, 3)} << QList<int>{3, 1, 2}
        << QList<QByteArray>{"i B", entry(1, 3)} << QList<int>{40, 40, 3, 1};
}

void TestChannelLists::rearrange()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QList<QByteArray>, favourites);
    QFETCH(QList<int>, keyOrder);
    QFETCH(QList<QByteArray>, entries);
    QFETCH(QList<int>, timers);
    ChannelLists lists = channels(numbers, favourites);
    TimerList timerList;
    QList<QByteArray> timerLines;
    // One timer line per pair, using the old service number from each pair's first value.
    for (qsizetype i = 0; i < timers.size(); i += 2)
        timerLines.append(timer(timers.at(i)));
    timerList.setLines(timerLines);

    lists.rearrange(&timerList);

    QList<QByteArray> expectedKeys;
    for (const int n : keyOrder)
        expectedKeys.append(key(n));
    QCOMPARE(keysOf(lists.services()), expectedKeys);
    QList<int> expectedNumbers;
    for (int i = 1; i <= numbers.size(); ++i)
        expectedNumbers.append(i);
    // Whatever the old numbers, the services come out numbered 1 to n in their new order.
    QCOMPARE(numbersOf(lists.services()), expectedNumbers);
    QCOMPARE(lists.favourites(), entries);
    for (qsizetype i = 0; i < timers.size(); i += 2)
        QCOMPARE(timerServiceNumber(timerList.lines().at(i / 2)), timers.at(i + 1));
    // Renumbering replaces only the number and keeps the rest of the timer line.
    QVERIFY(timerList.lines().at(0).endsWith(" Film"));
    QCOMPARE(lists.findByNumber(1), 0); // the hashes follow the new order
}

void TestChannelLists::timersKeepTheirBytes()
{
    QTemporaryDir dir;
    const QByteArray kept = "Tatort \xC2\x86Spezial\xC2\x87 M\xC3\xBCnchen";
    // A line with pairs that start with 0xC2 and a two-byte ü, then a second line, both ended with
    // CR LF.
    writeAll(dir.filePath("timer-events.dat"), kept + "\r\nzwei\r\n");
    TimerList timers;
    QVERIFY(timers.load(dir.path()));
    const QByteArray shown = timers.localText();
    // The local text drops those pairs, turns ü into 0xFC, joins the lines with LF and has no
    // final line end.
    QCOMPARE(shown, QByteArray("Tatort Spezial M\xFCnchen\nzwei"));
    timers.setLocalText(shown + "\ndrei \xE4");
    QVERIFY(timers.write(dir.path()));
    // The unchanged first line is written back in its original box bytes, pairs included; the new
    // line's 0xE4 is written as two bytes; every line ends with LF.
    QCOMPARE(readAll(dir.filePath("timer-events.dat")), kept + "\nzwei\ndrei \xC3\xA4\n");

    // The fixed prefix of a timer line is 44 bytes long, so the service number starts at offset
    // 44.
    QByteArray line = timer(123, "x y");
    QVERIFY(setTimerServiceNumber(line, 7));
    QCOMPARE(line, timer(7, "x y"));
    QByteArray noNumber = timer(1).left(44) + "abc";
    // No digits at offset 44 means there is no number to replace.
    QVERIFY(!setTimerServiceNumber(noNumber, 7));
    QByteArray atEnd = timer(1).left(44) + "99";
    QVERIFY(setTimerServiceNumber(atEnd, 100000));
    // A number ending the line can be replaced by a longer one: "99" becomes "100000".
    QCOMPARE(atEnd.mid(44), QByteArray("100000"));
}

void TestChannelLists::failedWritesKeepTheOldFile()
{
    QTemporaryDir dir;
    // A file with one transponder and no services still loads.
    writeAll(dir.filePath("services.dat"), tLine(0x0C0, "0001") + "\n");
    ChannelLists lists;
    QVERIFY(lists.load(dir.path()));
    lists.setServices({sLine("0001", key(1), 1, 1, "P", "N")});
    // favourites.txt cannot be replaced (a folder holds its name); the folder survives.
    QVERIFY(QDir(dir.path()).mkdir("favourites.txt"));
    QString error;
    QVERIFY(!lists.writeFavourites(dir.path(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(dir.filePath("favourites.txt")).isDir());
    QVERIFY(!lists.writeServices(dir.filePath("gone"), &error));
    // Writing to a folder that does not exist fails and leaves the real services.dat untouched.
    QCOMPARE(readAll(dir.filePath("services.dat")), tLine(0x0C0, "0001") + "\n");
    QVERIFY(lists.writeServices(dir.path(), &error));
    QCOMPARE(readAll(dir.filePath("services.dat")),
             tLine(0x0C0, "0001") + "\n" + sLine("0001", key(1), 1, 1, "P", "N") + "\n");
}

void TestChannelLists::failedLoadNeverWritesEmptyServices()
{
    QTemporaryDir dir;
    ChannelLists lists;
    QString error;
    // An empty folder has no services.dat, so loading fails with a message.
    QVERIFY(!lists.load(dir.path(), &error));
    QVERIFY(!error.isEmpty());
    // After a failed load, writing services is refused, so no empty services.dat is created.
    QVERIFY(!lists.writeServices(dir.path()));
    QVERIFY(!QFile::exists(dir.filePath("services.dat")));
}

QTEST_GUILESS_MAIN(TestChannelLists)
#include "tst_channellists.moc"
