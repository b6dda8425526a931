// The editor's save and the rebuild as plans, and carried out on a folder in memory whose
// requests can be refused one by one.
#include "recordings/recedit.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace Recordings;

namespace {

// The recordings folder of a box: file name -> content.
class FakeFolder : public RemoteFolder
{
public:
    QMap<QByteArray, QByteArray> files;
    QByteArrayList refuse;     // "RNTO recordings.epl", "DELE", "STOR", "SIZE" ...
    qint64 cutUploadAt = -1;   // the upload lands short and says so
    bool silentCut = false;    // the upload lands short and claims success
    bool noRenameOver = false; // the server will not rename over an existing file
    QByteArrayList requests;

    bool refused(const QByteArray &verb, const QByteArray &name)
    {
        requests << verb + ' ' + name;
        return refuse.contains(verb) || refuse.contains(verb + ' ' + name);
    }
    bool upload(const QString &localPath, const QByteArray &name) override
    {
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray data = file.readAll();
        if (refused("STOR", name))
            return false;
        if (cutUploadAt >= 0 || silentCut) {
            files[name] = data.left(qMax<qint64>(0, cutUploadAt));
            return silentCut;
        }
        files[name] = data;
        return true;
    }
    qint64 remoteSize(const QByteArray &name) override
    {
        if (refused("SIZE", name) || !files.contains(name))
            return -1;
        return files.value(name).size();
    }
    bool rename(const QByteArray &from, const QByteArray &to) override
    {
        if (refused("RNTO", to) || !files.contains(from) || (noRenameOver && files.contains(to)))
            return false;
        const QByteArray data = files.take(from);
        files.insert(to, data);
        return true;
    }
    bool remove(const QByteArray &name) override
    {
        if (refused("DELE", name))
            return false;
        return files.remove(name) > 0;
    }

    ListingIndex listing() const
    {
        ListingIndex index;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            index.add(it.key(), it.value().size());
        return index;
    }
};

REC_ENTRY movie(const QByteArray &name, const QByteArray &title)
{
    return newRecord("/hdd/movie/" + name, title);
}

QByteArrayList names(const QList<QByteArray> &list)
{
    return QByteArrayList(list.begin(), list.end());
}

} // namespace

class TstRecEdit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString temp() const { return m_dir.filePath("recordings.$$$"); }

    // Three movies; B has parts, "B.ts.bak" and "Bx.ts" only look like B's.
    void fillBox(FakeFolder &box, QList<REC_ENTRY> *entries)
    {
        *entries = {movie("A.ts", "A"), movie("B.ts", "B"), movie("C.ts", "C")};
        box.files = {{"A.ts", "a"},        {"B.ts", "b"},
                     {"B.ts.001", "b1"},   {"B.ts.002", "b2"},
                     {"B.ts.bak", "bak"},  {"Bx.ts", "x"},
                     {"B.ts.0001", "odd"}, {"C.ts", "c"},
                     {"C.ts.001", "c1"},   {"recordings.epl", writeIndex("Filme", *entries)}};
    }

private slots:
    void renameNamesAndTheirParts()
    {
        FakeFolder box;
        QList<REC_ENTRY> entries;
        fillBox(box, &entries);
        box.files["Tagesschau_ 20_15.ts"] = "taken";
        const EditPlan plan = planEdit(entries, {{0, "A"}, {1, "Tagesschau, 20.15"}, {2, "C"}},
                                       true, "/hdd/movie", box.listing());
        QCOMPARE(plan.renames.size(), 1);
        QCOMPARE(plan.renames.first().newPath, QByteArray("/hdd/movie/Tagesschau_ 20_15 [1].ts"));
        const EditOutcome out = runEdit(box, plan, "Filme", temp());
        QVERIFY(out.indexWritten);
        QCOMPARE(box.files.value("Tagesschau_ 20_15 [1].ts"), QByteArray("b"));
        QCOMPARE(box.files.value("Tagesschau_ 20_15 [1].ts.001"), QByteArray("b1"));
        QCOMPARE(box.files.value("Tagesschau_ 20_15 [1].ts.002"), QByteArray("b2"));
        QCOMPARE(box.files.value("Tagesschau_ 20_15.ts"), QByteArray("taken"));
        QVERIFY(box.files.contains("B.ts.bak") && !box.files.contains("B.ts"));
        const RecIndex index = parseIndex(box.files.value("recordings.epl"));
        QCOMPARE(index.entries.at(1).Path, QByteArray("/hdd/movie/Tagesschau_ 20_15 [1].ts"));
        QCOMPARE(index.entries.at(1).Description, QByteArray("Tagesschau, 20.15"));
        QVERIFY(!box.files.contains(remoteTempName) && !QFile::exists(temp()));
    }

    // Two rows given one title, and a title naming an existing movie, replace nothing.
    void renamesNeverReplaceAMovie()
    {
        FakeFolder box;
        QList<REC_ENTRY> entries;
        fillBox(box, &entries);
        const EditPlan plan = planEdit(entries, {{0, "Neu"}, {1, "Neu"}, {2, "A"}}, true,
                                       "/hdd/movie", box.listing());
        const EditOutcome out = runEdit(box, plan, "Filme", temp());
        QVERIFY(out.indexWritten);
        QCOMPARE(box.files.value("Neu.ts"), QByteArray("a"));
        QCOMPARE(box.files.value("Neu [1].ts"), QByteArray("b"));
        QCOMPARE(box.files.value("Neu [1].ts.002"), QByteArray("b2"));
        QCOMPARE(box.files.value("A [1].ts"), QByteArray("c"));
        QCOMPARE(box.files.value("A [1].ts.001"), QByteArray("c1"));
        QCOMPARE(box.files.size(), 10);
    }

    void titlesThatCannotBeNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("description");
        QTest::newRow("slash") << QString("a/b") << QByteArray("a/b");
        QTest::newRow("backslash") << QString("..\\x") << QByteArray("..\\x");
        QTest::newRow("empty") << QString("  ") << QByteArray("B");
        QTest::newRow("control only") << QString("\x01\n") << QByteArray("B");
    }
    void titlesThatCannotBeNames()
    {
        QFETCH(QString, title);
        QFETCH(QByteArray, description);
        FakeFolder box;
        QList<REC_ENTRY> entries;
        fillBox(box, &entries);
        const EditPlan plan = planEdit(entries, {{0, "A"}, {1, title}, {2, "C"}}, true,
                                       "/hdd/movie", box.listing());
        QVERIFY(plan.renames.isEmpty());
        QCOMPARE(plan.entries.at(1).Description, description);
        QCOMPARE(plan.entries.at(1).Path, QByteArray("/hdd/movie/B.ts"));
        QVERIFY(!plan.notes.isEmpty());
    }

    // A line end typed into a title does not reach the index as a line of its own.
    void controlCharactersLeaveTheTitle()
    {
        FakeFolder box;
        QList<REC_ENTRY> entries;
        fillBox(box, &entries);
        const EditPlan plan
            = planEdit(entries, {{0, "X\r\n#TYPE 9"}}, false, "/hdd/movie", box.listing());
        QCOMPARE(plan.entries.first().Description, QByteArray("X#TYPE 9"));
    }

    // An unchanged caption keeps the box's bytes, also when they are no UTF-8.
    void unchangedTitleKeepsItsBytes()
    {
        FakeFolder box;
        QList<REC_ENTRY> entries{movie("\xb0.ts", "Grad \xb0")};
        box.files = {{"\xb0.ts", "g"}};
        const EditPlan plan = planEdit(entries, {{0, "Grad °"}}, true, "/hdd/movie", box.listing());
        QCOMPARE(plan.entries.first().Description, QByteArray("Grad \xb0"));
        QVERIFY(plan.renames.isEmpty());
    }

    void deletesHitExactlyTheDroppedMovie()
    {
        FakeFolder box;
        QList<REC_ENTRY> entries;
        fillBox(box, &entries);
        entries.append(movie("C.ts", "C again")); // a second record of C's file
        entries.append(movie("", "no name"));
        entries.append(newRecord("/hdd/other/A.ts", "elsewhere"));
        const EditPlan plan
            = planEdit(entries, {{0, "A"}, {2, "C"}}, false, "/hdd/movie", box.listing());
        QCOMPARE(plan.dropped, 4);
        QCOMPARE(names(plan.deletes), (QByteArrayList{"B.ts", "B.ts.001", "B.ts.002"}));
        const EditOutcome out = runEdit(box, plan, "Filme", temp());
        QVERIFY(out.indexWritten);
        QCOMPARE(out.deleted, 3);
        for (const char *kept : {"A.ts", "B.ts.bak", "Bx.ts", "B.ts.0001", "C.ts", "C.ts.001"})
            QVERIFY2(box.files.contains(kept), kept);
        QCOMPARE(parseIndex(box.files.value("recordings.epl")).entries.size(), 2);
    }

    // A movie renamed onto nothing frees its old name, yet a dropped record of that old name
    // does not delete the renamed files.
    void deleteSparesFilesARenameTakes()
    {
        FakeFolder box;
        QList<REC_ENTRY> entries{movie("A.ts", "A"), movie("A.ts", "dup")};
        box.files = {{"A.ts", "a"}, {"A.ts.001", "a1"}};
        const EditPlan plan = planEdit(entries, {{0, "Neu"}}, true, "/hdd/movie", box.listing());
        QVERIFY(plan.deletes.isEmpty());
    }

    // Whatever request fails, the index on the box is either the old one byte for byte or the
    // whole new one, and after a failure no file is deleted and no rename stays.
    void failuresLeaveTheBoxAsItWas_data()
    {
        QTest::addColumn<QByteArrayList>("refuse");
        QTest::addColumn<qint64>("cut");
        QTest::addColumn<bool>("silentCut");
        QTest::addColumn<bool>("written");
        QTest::newRow("upload cut") << QByteArrayList() << qint64(100) << false << false;
        QTest::newRow("cut, reported done") << QByteArrayList() << qint64(100) << true << false;
        QTest::newRow("STOR refused") << QByteArrayList{"STOR"} << qint64(-1) << false << false;
        QTest::newRow("SIZE refused") << QByteArrayList{"SIZE"} << qint64(-1) << false << false;
        QTest::newRow("every rename refused")
            << QByteArrayList{"RNTO"} << qint64(-1) << false << false;
        QTest::newRow("rename of a part refused")
            << QByteArrayList{"RNTO Neu.ts.002"} << qint64(-1) << false << true;
        QTest::newRow("DELE refused") << QByteArrayList{"DELE"} << qint64(-1) << false << true;
    }
    void failuresLeaveTheBoxAsItWas()
    {
        QFETCH(QByteArrayList, refuse);
        QFETCH(qint64, cut);
        QFETCH(bool, silentCut);
        QFETCH(bool, written);
        FakeFolder box;
        QList<REC_ENTRY> entries;
        fillBox(box, &entries);
        const QByteArray oldIndex = box.files.value("recordings.epl");
        const auto before = box.files;
        box.refuse = refuse;
        box.cutUploadAt = cut;
        box.silentCut = silentCut;
        const EditPlan plan
            = planEdit(entries, {{1, "Neu"}, {2, "C"}}, true, "/hdd/movie", box.listing());
        const EditOutcome out = runEdit(box, plan, "Filme", temp());
        QCOMPARE(out.indexWritten, written);
        QVERIFY(!box.files.contains(remoteTempName));
        if (!written) {
            QCOMPARE(box.files, before); // renames undone, nothing deleted, index unchanged
            QCOMPARE(box.files.value("recordings.epl"), oldIndex);
            QVERIFY(out.log.join('\n').contains("Upload canceled!"));
            return;
        }
        const RecIndex index = parseIndex(box.files.value("recordings.epl"));
        QCOMPARE(index.entries.size(), 2);
        // Every path of the new index names a file the box has.
        for (const REC_ENTRY &e : index.entries)
            QVERIFY2(box.files.contains(e.Path.mid(11)), e.Path.constData());
    }

    // A server that refuses to rename over a file: the old index steps aside and is removed
    // only after the new one is in place.
    void serverWithoutRenameOver()
    {
        FakeFolder box;
        QList<REC_ENTRY> entries;
        fillBox(box, &entries);
        box.noRenameOver = true;
        QString error;
        QVERIFY2(replaceIndex(box, "#NAME N\r\n", temp(), &error), qPrintable(error));
        QCOMPARE(box.files.value("recordings.epl"), QByteArray("#NAME N\r\n"));
        QVERIFY(!box.files.contains(remoteAsideName));
        QVERIFY(box.requests.indexOf("RNTO " + remoteAsideName)
                < box.requests.indexOf("DELE " + remoteAsideName));

        // Renames onto the index refused whatever the case: the old one goes back.
        box.noRenameOver = false;
        box.refuse = {"RNTO recordings.epl"};
        QVERIFY(!replaceIndex(box, "#NAME M\r\n", temp(), &error));
        QVERIFY(error.contains("recordings.epl.old"));
        QCOMPARE(box.files.value(remoteAsideName), QByteArray("#NAME N\r\n"));
    }

    void rebuild()
    {
        const QList<QByteArray> listing{"recordings.epl", "A.ts", "A.ts.001", "B.ts",
                                        "C.TS",           "D.ts", "x\nE.ts"};
        const QByteArray index = writeIndex("Filme", {movie("A.ts", "A")});
        RebuildPlan plan = planRebuild(index, listing, "/hdd/movie", "Aufgenommene Filme");
        QVERIFY(!plan.created);
        QCOMPARE(plan.lost, 2);
        QVERIFY(plan.content.startsWith(index)); // the index as the box has it, then the new
        const RecIndex back = parseIndex(plan.content);
        QCOMPARE(back.entries.size(), 3);
        QCOMPARE(back.entries.at(1).Path, QByteArray("/hdd/movie/B.ts"));
        QCOMPARE(back.entries.at(1).Description, QByteArray("B"));
        QCOMPARE(back.entries.at(1).RecType, QByteArray("16385"));

        // Run again on its own result: nothing more to add.
        plan = planRebuild(plan.content, listing, "/hdd/movie", "Aufgenommene Filme");
        QCOMPARE(plan.lost, 0);

        // An index without a final line end: the first new record starts on a line of its own.
        plan = planRebuild(index.chopped(2), listing, "/hdd/movie", "X");
        QCOMPARE(parseIndex(plan.content).entries.size(), 3);

        plan = planRebuild(std::nullopt, {}, "/hdd/movie", "Aufgenommene Filme");
        QVERIFY(plan.created);
        QCOMPARE(plan.content, QByteArray("#NAME Aufgenommene Filme\r\n"));
    }
};

QTEST_GUILESS_MAIN(TstRecEdit)
#include "tst_recedit.moc"
