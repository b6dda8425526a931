/*
 * Unit tests for the request parser and for the resolver of file names inside the served folder,
 * both called directly without sockets. parse() feeds the rows built by parse_data() through
 * parseRequest() and checks either the accepted request or the refusal code and text.
 * initTestCase() lays out a temporary tree of files and symbolic links once, and folderBoundary()
 * checks for each name whether resolveInFolder() keeps it inside the served folder.
 */
#include "filenames.h"
#include "requestparser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Tftp;

class TestTftpRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void folderBoundary_data();
    void folderBoundary();

private:
    // Holds the whole tree; the served folder is a child of it, so files beside that child count
    // as outside.
    QTemporaryDir m_outside;
    QString m_folder;
};

// Puts the opcode in front in big-endian order: opcode 1 gives the bytes 0 and 1.
static QByteArray request(quint16 opcode, const QByteArray &fields)
{
    QByteArray out;
    out.append(char(opcode >> 8)).append(char(opcode & 0xff)).append(fields);
    return out;
}

void TestTftpRequest::parse_data()
{
    using namespace Qt::StringLiterals;
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("opcode"); // 0: refused
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("errorText");

    const QString unexpected = u"Unerwartete Operation von 127.0.0.9:4711"_s;
    QTest::newRow("rrq octet") << request(1, "kvimage.bin\0octet\0"_ba) << 1 << "kvimage.bin" << 0
                               << 0 << QString();
    QTest::newRow("wrq binary") << request(2, "up.bin\0binary\0"_ba) << 2 << "up.bin" << 0 << 0
                                << QString();
    QTest::newRow("mode in capitals")
        << request(1, "a\0OCTET\0"_ba) << 1 << "a" << 0 << 0 << QString();
    QTest::newRow("netascii") << request(1, "a\0NetAscii\0"_ba) << 1 << "a" << 0 << 0 << QString();
    QTest::newRow("mode mail") << request(1, "a\0mail\0"_ba) << 0 << "" << 0 << 4
                               << u"Nicht unterstützter Transfer-Modus: \"mail\""_s;
    // The last zero may be missing: the mode then runs to the end of the datagram.
    QTest::newRow("no zero after mode")
        << request(1, "a\0octet"_ba) << 1 << "a" << 0 << 0 << QString();
    // Without a zero after the name, the mode is empty and refused as unsupported.
    QTest::newRow("no zero after name")
        << request(1, "a"_ba) << 0 << "" << 0 << 4 << u"Nicht unterstützter Transfer-Modus: \"\""_s;
    QTest::newRow("opcode only") << request(1, {}) << 0 << "" << 0 << 4
                                 << u"Nicht unterstützter Transfer-Modus: \"\""_s;
    // Fewer than two bytes, or an opcode other than a read or write request, are refused as
    // unexpected.
    QTest::newRow("empty datagram") << QByteArray() << 0 << "" << 0 << 4 << unexpected;
    QTest::newRow("one byte") << QByteArray(1, '\1') << 0 << "" << 0 << 4 << unexpected;
    QTest::newRow("DATA on port 69") << request(3, "\0\1xyz"_ba) << 0 << "" << 0 << 4 << unexpected;
    QTest::newRow("opcode 0x0101")
        << request(0x0101, "a\0octet\0"_ba) << 0 << "" << 0 << 4 << unexpected;

    QTest::newRow("blksize 1432") << request(1, "a\0octet\0blksize\0001432\0"_ba) << 1 << "a"
                                  << 1432 << 0 << QString();
    // Sizes 0 and 7 and negative ones leave the block size at 0, the default; 511 is kept as
    // asked, and anything above 65464 is cut to it, even a value too long for an integer.
    QTest::newRow("blksize 0: ignored")
        << request(1, "a\0octet\0blksize\0000\0"_ba) << 1 << "a" << 0 << 0 << QString();
    QTest::newRow("blksize 7: ignored")
        << request(1, "a\0octet\0blksize\0007\0"_ba) << 1 << "a" << 0 << 0 << QString();
    QTest::newRow("blksize 8") << request(1, "a\0octet\0blksize\0008\0"_ba) << 1 << "a" << 8 << 0
                               << QString();
    QTest::newRow("blksize 511 as asked")
        << request(1, "a\0octet\0blksize\000511\0"_ba) << 1 << "a" << 511 << 0 << QString();
    QTest::newRow("blksize 65464")
        << request(2, "a\0octet\0blksize\00065464\0"_ba) << 2 << "a" << 65464 << 0 << QString();
    QTest::newRow("blksize 65465 capped")
        << request(1, "a\0octet\0blksize\00065465\0"_ba) << 1 << "a" << 65464 << 0 << QString();
    QTest::newRow("blksize huge") << request(1, "a\0octet\0blksize\00099999999999999999999999\0"_ba)
                                  << 1 << "a" << 65464 << 0 << QString();
    QTest::newRow("blksize negative")
        << request(1, "a\0octet\0blksize\0-1432\0"_ba) << 1 << "a" << 0 << 0 << QString();
    QTest::newRow("blksize hugely negative")
        << request(1, "a\0octet\0blksize\0-99999999999999999999\0"_ba) << 1 << "a" << 0 << 0
        << QString();
    // A value that is no whole number refuses the request, with error code 0 and a text naming the
    // value.
    QTest::newRow("blksize not a number") << request(1, "a\0octet\0blksize\0abc\0"_ba) << 0 << ""
                                          << 0 << 0 << u"'abc' ist kein gültiger Integerwert"_s;
    QTest::newRow("blksize with trailing junk")
        << request(1, "a\0octet\0blksize\00012x\0"_ba) << 0 << "" << 0 << 0
        << u"'12x' ist kein gültiger Integerwert"_s;
    QTest::newRow("blksize without value") << request(1, "a\0octet\0blksize\0"_ba) << 0 << "" << 0
                                           << 0 << u"'' ist kein gültiger Integerwert"_s;
    // A value may also run to the end of the datagram.
    QTest::newRow("blksize value without zero")
        << request(1, "a\0octet\0blksize\0001024"_ba) << 1 << "a" << 1024 << 0 << QString();
    // curl asks "tsize" first; blksize counts wherever it stands.
    QTest::newRow("tsize then blksize")
        << request(1, "a\0octet\0tsize\0000\0blksize\0001432\0timeout\0001\0"_ba) << 1 << "a"
        << 1432 << 0 << QString();
    QTest::newRow("option names ignore case")
        << request(1, "a\0octet\0BlkSize\0001432\0"_ba) << 1 << "a" << 1432 << 0 << QString();
    // Only the first blksize is read, so a broken second one does not refuse the request.
    QTest::newRow("first blksize counts")
        << request(1, "a\0octet\0blksize\0001024\0blksize\0abc\0"_ba) << 1 << "a" << 1024 << 0
        << QString();
    QTest::newRow("other options only")
        << request(1, "a\0octet\0tsize\0000\0timeout\0005\0"_ba) << 1 << "a" << 0 << 0 << QString();
    // The name's bytes are decoded as UTF-8.
    QTest::newRow("utf-8 name") << request(1, "Bild-\xc3\xa4.bin\0octet\0"_ba) << 1
                                << u"Bild-ä.bin"_s << 0 << 0 << QString();
}

// An opcode of 0 in the row means a refusal is expected; only the fields of the expected outcome
// are compared.
void TestTftpRequest::parse()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, opcode);
    QFETCH(QString, fileName);
    QFETCH(int, blockSize);
    QFETCH(int, errorCode);
    QFETCH(QString, errorText);

    const RequestResult result = parseRequest(datagram, QStringLiteral("127.0.0.9"), 4711);
    QCOMPARE(result.request.has_value(), opcode != 0);
    if (result.request) {
        QCOMPARE(int(result.request->opcode), opcode);
        QCOMPARE(result.request->fileName, fileName);
        QCOMPARE(result.request->blockSize, blockSize);
    } else {
        QCOMPARE(int(result.errorCode), errorCode);
        QCOMPARE(result.errorText, errorText);
    }
}

// Builds served/sub, elsewhere, served/image.bin and secret, then links in served: link-out to
// secret outside, link-in to image.bin inside, dangling to a missing file and dir-out to the
// elsewhere folder.
void TestTftpRequest::initTestCase()
{
    QVERIFY(m_outside.isValid());
    // The served folder lies inside the temporary one; "secret" lies beside it.
    const QDir root(m_outside.path());
    QVERIFY(root.mkpath(QStringLiteral("served/sub")));
    QVERIFY(root.mkpath(QStringLiteral("elsewhere")));
    m_folder = root.filePath(QStringLiteral("served"));
    for (const QString &name : {QStringLiteral("served/image.bin"), QStringLiteral("secret")}) {
        QFile file(root.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QDir served(m_folder);
    QVERIFY(QFile::link(root.filePath(QStringLiteral("secret")),
                        served.filePath(QStringLiteral("link-out"))));
    QVERIFY(QFile::link(served.filePath(QStringLiteral("image.bin")),
                        served.filePath(QStringLiteral("link-in"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("not-there")),
                        served.filePath(QStringLiteral("dangling"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere")),
                        served.filePath(QStringLiteral("dir-out"))));
}

// Names must stay inside the served folder once links are followed; a parent step is refused even
// where it would land inside again, as in sub/../image.bin.
void TestTftpRequest::folderBoundary_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path"); // inside the served folder; empty: refused

    QTest::newRow("plain") << "image.bin"
                           << "image.bin";
    QTest::newRow("dot slash") << "./image.bin"
                               << "image.bin";
    QTest::newRow("sub folder") << "sub/image.bin"
                                << "sub/image.bin";
    // A file that does not exist yet still resolves, so an upload can create it.
    QTest::newRow("new file") << "new.bin"
                              << "new.bin";
    QTest::newRow("link inside") << "link-in"
                                 << "link-in";
    QTest::newRow("absolute") << "/etc/hostname"
                              << "";
    QTest::newRow("backslash absolute") << "\\etc\\hostname"
                                        << "";
    QTest::newRow("parent") << "../secret"
                            << "";
    QTest::newRow("parent in the middle") << "sub/../image.bin"
                                          << "";
    QTest::newRow("parent with backslash") << "..\\secret"
                                           << "";
    QTest::newRow("just parent") << ".."
                                 << "";
    QTest::newRow("link out") << "link-out"
                              << "";
    QTest::newRow("dangling link") << "dangling"
                                   << "";
    // A new file below a linked folder would land outside, so it is refused too.
    QTest::newRow("through linked folder") << "dir-out/new.bin"
                                           << "";
}

void TestTftpRequest::folderBoundary()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    const std::optional<QString> resolved = resolveInFolder(m_folder, name);
    if (path.isEmpty()) {
        // On an unexpected success the resolved path is printed.
        QVERIFY2(!resolved, qPrintable(resolved.value_or(QString())));
        return;
    }
    QVERIFY(resolved);
    // The expected path starts at the served folder with its links resolved, since the temporary
    // folder's own path may contain links.
    QCOMPARE(*resolved, QDir(QFileInfo(m_folder).canonicalFilePath()).filePath(path));
}

QTEST_GUILESS_MAIN(TestTftpRequest)
#include "tst_tftprequest.moc"
