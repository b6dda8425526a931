#pragma once

#include <QByteArray>

#include <map>

namespace Telnet {

// The client side of Telnet (RFC 854/855): separates the box's data bytes from its commands and
// answers option negotiation. We agree to the server's ECHO and SUPPRESS-GO-AHEAD, tell it our
// terminal type (RFC 1091) and window size (RFC 1073), and refuse every other option. The state
// survives between calls, so a command cut anywhere between two reads is still understood.
class TelnetCodec
{
public:
    enum : unsigned char {
        Se = 240,
        Nop = 241,
        Sb = 250,
        Will = 251,
        Wont = 252,
        Do = 253,
        Dont = 254,
        Iac = 255,
    };
    enum : unsigned char {
        OptEcho = 1,
        OptSuppressGoAhead = 3,
        OptTerminalType = 24,
        OptWindowSize = 31,
    };
    static constexpr char terminalType[] = "vt100";
    static constexpr int windowColumns = 80;
    static constexpr int windowRows = 25;
    // Ours are a few bytes long; a longer subnegotiation is dropped and what follows is data.
    static constexpr int maxSubnegotiation = 512;

    // Returns the data bytes of `input`; the answers to its commands are appended to `reply`
    // and must go to the server as they are.
    QByteArray decode(const QByteArray &input, QByteArray &reply);
    // Data for the wire: IAC doubled, and a CR that does not start CR LF followed by NUL.
    static QByteArray encode(const QByteArray &data);
    // A new connection starts with every option off.
    void reset();

    bool serverEchoes() const { return isOn(m_remote, OptEcho); }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };

    void option(unsigned char verb, unsigned char opt, QByteArray &reply);
    void subnegotiation(QByteArray &reply);
    static bool isOn(const std::map<unsigned char, bool> &options, unsigned char opt);

    State m_state = State::Data;
    unsigned char m_verb = 0;
    bool m_lastWasCr = false;
    QByteArray m_sub;
    std::map<unsigned char, bool> m_remote; // options the server does (WILL/WONT)
    std::map<unsigned char, bool> m_local;  // options we do (DO/DONT)
};

} // namespace Telnet
