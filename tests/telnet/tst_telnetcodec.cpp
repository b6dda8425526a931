/*
 * Tests Telnet::TelnetCodec. decode takes raw bytes from the box, returns the data bytes and
 * appends the answers the session owes to the reply buffer, keeping option and half-read command
 * state between calls. The negotiation table fixes the answer for each kind of offer, request and
 * subnegotiation. Two tests then check that every way of cutting the same input into calls gives
 * the same data and replies. encode is checked for the sending direction, and reset for starting a
 * new session.
 */
#include "telnet/telnetcodec.h"

#include <QTest>

namespace {

// Telnet command bytes and option numbers, with their standard values.
constexpr char iac = char(0xff);
constexpr char will = char(251);
constexpr char wont = char(252);
constexpr char doo = char(253);
constexpr char dont = char(254);
constexpr char sb = char(250);
constexpr char se = char(240);
constexpr char echo = 1;
constexpr char sga = 3;
constexpr char status = 5;
constexpr char ttype = 24;
constexpr char naws = 31;
constexpr char linemode = 34;

// Builds the array from its length, so NUL bytes inside the list are kept; a string literal passed
// to QByteArray would stop at the first NUL.
QByteArray bytes(std::initializer_list<char> list)
{
    return QByteArray(list.begin(), qsizetype(list.size()));
}

// The window size the codec reports: width 80 and height 25, each as two bytes with the high byte
// first.
const QByteArray nawsReply = bytes({iac, sb, naws, 0, 80, 0, 25, iac, se});
// The box asking for the terminal type (SEND is 1); the codec answers with IS (0) followed by
// "vt100".
const QByteArray ttypeSend = bytes({iac, sb, ttype, 1, iac, se});
const QByteArray ttypeIs = bytes({iac, sb, ttype, 0}) + "vt100" + bytes({iac, se});

// What the box's telnetd sends first, then login text, with every kind of command mixed in:
// a doubled IAC in data, a subnegotiation with a doubled IAC inside, CR NUL.
QByteArray boxOpening()
{
    // Expected to decode to "\r\nKorvex\rA\xffBkorvex login: ". CR NUL becomes a bare CR, the
    // doubled IAC becomes one 0xff byte, and the status subnegotiation and the IAC 241 command
    // vanish.
    return bytes({iac, will, echo, iac, will, sga, iac, doo, ttype, iac, doo, naws}) + ttypeSend
           + "\r\nKorvex\r" + bytes({0}) + "A" + bytes({iac, iac}) + "B"
           + bytes({iac, sb, status, 1, iac, iac, 2, iac, se}) + bytes({iac, char(241)})
           + "korvex login: ";
}

} // namespace

class TestTelnetCodec : public QObject
{
    Q_OBJECT
private slots:
    void negotiation_data();
    void negotiation();
    void commandsCutAtEveryByteGiveTheSameResult();
    void byteByByteGivesTheSameResult();
    void encode_data();
    void encode();
    void resetForgetsTheOptions();
};

void TestTelnetCodec::negotiation_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("reply");

    // Echo and suppress-go-ahead offered by the box are accepted with DO.
    QTest::newRow("server offers echo and sga")
        << bytes({iac, will, echo, iac, will, sga}) << QByteArray()
        << bytes({iac, doo, echo, iac, doo, sga});
    // WILL NAWS is followed straight away by the window size, without the box asking for it.
    QTest::newRow("server asks for ttype and naws")
        << bytes({iac, doo, ttype, iac, doo, naws}) << QByteArray()
        << bytes({iac, will, ttype, iac, will, naws}) + nawsReply;
    // The terminal type goes out only once DO TTYPE has been accepted; the next row shows the same
    // request being ignored otherwise.
    QTest::newRow("ttype send after do ttype")
        << bytes({iac, doo, ttype}) + ttypeSend << QByteArray()
        << bytes({iac, will, ttype}) + ttypeIs;
    QTest::newRow("ttype send without the option is ignored")
        << ttypeSend << QByteArray() << QByteArray();
    // DO ECHO is refused with WONT, even though WILL ECHO from the box is accepted.
    QTest::newRow("other offers and requests refused")
        << bytes({iac, will, status, iac, doo, linemode, iac, doo, echo}) << QByteArray()
        << bytes({iac, dont, status, iac, wont, linemode, iac, wont, echo});
    QTest::newRow("a repeated offer is answered once")
        << bytes({iac, will, echo, iac, will, echo, iac, doo, naws, iac, doo, naws}) << QByteArray()
        << bytes({iac, doo, echo, iac, will, naws}) + nawsReply;
    // A WONT or DONT for an option in force is confirmed once; the repeat finds the option already
    // off and gets no answer.
    QTest::newRow("withdrawn options acknowledged once")
        << bytes({iac, will, echo, iac, wont, echo, iac, wont, echo, iac, doo, ttype, iac, dont,
                  ttype, iac, dont, ttype})
        << QByteArray()
        << bytes({iac, doo, echo, iac, dont, echo, iac, will, ttype, iac, wont, ttype});
    QTest::newRow("refusals of what we never had need no answer")
        << bytes({iac, wont, status, iac, dont, linemode}) << QByteArray() << QByteArray();
    QTest::newRow("doubled iac is one data byte")
        << bytes({'A', iac, iac, 'B'}) << bytes({'A', iac, 'B'}) << QByteArray();
    // Only a NUL right after CR is dropped; the NUL after CR LF stays as data.
    QTest::newRow("cr nul is a bare cr, cr lf stays")
        << bytes({'a', '\r', 0, 'b', '\r', '\n', 0}) << bytes({'a', '\r', 'b', '\r', '\n', 0})
        << QByteArray();
    QTest::newRow("ga, nop and unknown subnegotiations vanish")
        << bytes({'x', iac, char(249), iac, char(241), iac, sb, status, 0, 1, iac, se, 'y'})
        << QByteArray("xy") << QByteArray();
    // The IAC of the next command closes the open subnegotiation; the expected result has no
    // answer and "z" as data.
    QTest::newRow("subnegotiation without se ends at the next command")
        << bytes({iac, sb, status, 1, 2, iac, will, 'z'}) << QByteArray("z") << QByteArray();
    // A subnegotiation that never ends gives way to data once it is too long, and the
    // session still answers afterwards.
    const qsizetype kept = Telnet::TelnetCodec::maxSubnegotiation - 1; // after the option byte
    // The first kept bytes of the 600 'j' fill the subnegotiation buffer and are dropped. The
    // other 600 - kept come out as data, followed by "hello". The TTYPE request after them is
    // still answered, so the DO TTYPE state survived.
    QTest::newRow("endless subnegotiation")
        << bytes({iac, doo, ttype, iac, sb, status}) + QByteArray(600, 'j') + "hello" + ttypeSend
        << QByteArray(600 - kept, 'j') + "hello" << bytes({iac, will, ttype}) + ttypeIs;
    // Each doubled IAC counts as one byte toward the limit, so the data keeps 600 - kept bytes of
    // 0xff.
    QTest::newRow("endless subnegotiation of doubled iac")
        << bytes({iac, sb, status}) + bytes({iac, iac}).repeated(600) + "hello"
        << QByteArray(600 - kept, char(iac)) + "hello" << QByteArray();
}

void TestTelnetCodec::negotiation()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, reply);
    Telnet::TelnetCodec codec;
    QByteArray gotReply;
    QCOMPARE(codec.decode(input, gotReply), data);
    QCOMPARE(gotReply, reply);
}

void TestTelnetCodec::commandsCutAtEveryByteGiveTheSameResult()
{
    const QByteArray input = boxOpening();
    Telnet::TelnetCodec whole;
    QByteArray wholeReply;
    const QByteArray wholeData = whole.decode(input, wholeReply);
    QCOMPARE(wholeData, QByteArray("\r\nKorvex\rA\xff"
                                   "Bkorvex login: "));
    QCOMPARE(wholeReply, bytes({iac, doo, echo, iac, doo, sga, iac, will, ttype, iac, will, naws})
                             + nawsReply + ttypeIs);
    // True because the box's WILL ECHO was accepted.
    QVERIFY(whole.serverEchoes());

    // cut runs from 0 to the full size, so an empty input on either side is tested too. The second
    // decode appends to the same reply buffer.
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        Telnet::TelnetCodec codec;
        QByteArray reply;
        QByteArray data = codec.decode(input.left(cut), reply);
        data += codec.decode(input.mid(cut), reply);
        QVERIFY2(data == wholeData, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QVERIFY2(reply == wholeReply, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
}

void TestTelnetCodec::byteByByteGivesTheSameResult()
{
    const QByteArray input = boxOpening();
    Telnet::TelnetCodec whole;
    QByteArray wholeReply;
    const QByteArray wholeData = whole.decode(input, wholeReply);
    Telnet::TelnetCodec codec;
    QByteArray reply;
    QByteArray data;
    for (const char c : input)
        data += codec.decode(QByteArray(1, c), reply);
    // Fed one byte per call, every command, doubled IAC and subnegotiation is split across calls,
    // yet data and replies must match the single call.
    QCOMPARE(data, wholeData);
    QCOMPARE(reply, wholeReply);
}

void TestTelnetCodec::encode_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("plain") << QByteArray("ls\n") << QByteArray("ls\n");
    // Every 0xff data byte is doubled, so the box does not read it as a command.
    QTest::newRow("iac doubled") << bytes({'A', iac, 'B', iac})
                                 << bytes({'A', iac, iac, 'B', iac, iac});
    QTest::newRow("cr lf kept") << QByteArray("root\r\n") << QByteArray("root\r\n");
    // A CR at the very end also gets its NUL; encode is static and keeps nothing for a following
    // call.
    QTest::newRow("bare cr gets nul")
        << QByteArray("a\rb\r") << bytes({'a', '\r', 0, 'b', '\r', 0});
}

void TestTelnetCodec::encode()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, wire);
    QCOMPARE(Telnet::TelnetCodec::encode(data), wire);
}

void TestTelnetCodec::resetForgetsTheOptions()
{
    Telnet::TelnetCodec codec;
    QByteArray reply;
    // Leaves the echo option on and a subnegotiation open, both of which reset has to clear.
    codec.decode(bytes({iac, will, echo, iac, sb}), reply);
    codec.reset();
    reply.clear();
    // A new session: the half subnegotiation is gone and the offer is answered again.
    QCOMPARE(codec.decode(bytes({'x', iac, will, echo}), reply), QByteArray("x"));
    // The offer is answered again; without reset, a repeated WILL ECHO gets no answer, as the
    // negotiation table shows.
    QCOMPARE(reply, bytes({iac, doo, echo}));
    QVERIFY(codec.serverEchoes());
}

QTEST_GUILESS_MAIN(TestTelnetCodec)
#include "tst_telnetcodec.moc"
