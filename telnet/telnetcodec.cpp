#include "telnet/telnetcodec.h"

namespace Telnet {

namespace {

constexpr unsigned char cr = '\r';
constexpr unsigned char lf = '\n';
constexpr unsigned char nul = 0;
constexpr unsigned char ttypeIs = 0;
constexpr unsigned char ttypeSend = 1;

void appendCommand(QByteArray &out, unsigned char verb, unsigned char opt)
{
    out.append(char(TelnetCodec::Iac));
    out.append(char(verb));
    out.append(char(opt));
}

// Inside SB ... IAC SE an IAC byte of the payload is doubled as well.
void appendSubData(QByteArray &out, unsigned char byte)
{
    out.append(char(byte));
    if (byte == TelnetCodec::Iac)
        out.append(char(byte));
}

} // namespace

bool TelnetCodec::isOn(const std::map<unsigned char, bool> &options, unsigned char opt)
{
    const auto it = options.find(opt);
    return it != options.end() && it->second;
}

void TelnetCodec::reset()
{
    m_state = State::Data;
    m_verb = 0;
    m_lastWasCr = false;
    m_sub.clear();
    m_remote.clear();
    m_local.clear();
}

QByteArray TelnetCodec::decode(const QByteArray &input, QByteArray &reply)
{
    QByteArray data;
    data.reserve(input.size());
    for (const char ch : input) {
        const auto byte = static_cast<unsigned char>(ch);
        if (m_state == State::Sub && byte != Iac && m_sub.size() >= maxSubnegotiation) {
            // A peer that never sends IAC SE would leave us deaf: drop what it sent so far
            // and read the rest as data again.
            m_sub.clear();
            m_state = State::Data;
        }
        switch (m_state) {
        case State::Data:
            if (byte == Iac) {
                m_state = State::Iac;
                break;
            }
            // NVT: CR NUL is a bare CR; the NUL is no character of its own.
            if (m_lastWasCr && byte == nul) {
                m_lastWasCr = false;
                break;
            }
            m_lastWasCr = byte == cr;
            data.append(ch);
            break;
        case State::Iac:
            m_state = State::Data;
            if (byte == Iac) {
                m_lastWasCr = false;
                data.append(ch);
            } else if (byte == Will || byte == Wont || byte == Do || byte == Dont) {
                m_verb = byte;
                m_state = State::Option;
            } else if (byte == Sb) {
                m_sub.clear();
                m_state = State::Sub;
            }
            // GA, NOP, DM, AYT and the rest carry nothing for a terminal.
            break;
        case State::Option:
            m_state = State::Data;
            option(m_verb, byte, reply);
            break;
        case State::Sub:
            if (byte == Iac)
                m_state = State::SubIac;
            else
                m_sub.append(ch);
            break;
        case State::SubIac:
            if (byte == Iac && m_sub.size() >= maxSubnegotiation) {
                m_sub.clear(); // too long, as above; this is a data byte 255 then
                m_state = State::Data;
                m_lastWasCr = false;
                data.append(ch);
            } else if (byte == Iac) {
                m_sub.append(ch);
                m_state = State::Sub;
            } else {
                // SE ends it; anything else is a peer that forgot SE: end it all the same.
                m_state = State::Data;
                subnegotiation(reply);
            }
            break;
        }
    }
    return data;
}

void TelnetCodec::option(unsigned char verb, unsigned char opt, QByteArray &reply)
{
    // Answer only a change of state (RFC 854 "Discussion"), so two peers never loop.
    switch (verb) {
    case Will:
        if (isOn(m_remote, opt))
            return;
        if (opt == OptEcho || opt == OptSuppressGoAhead) {
            m_remote[opt] = true;
            appendCommand(reply, Do, opt);
        } else {
            appendCommand(reply, Dont, opt);
        }
        return;
    case Wont:
        if (isOn(m_remote, opt)) {
            m_remote[opt] = false;
            appendCommand(reply, Dont, opt);
        }
        return;
    case Do:
        if (isOn(m_local, opt))
            return;
        if (opt == OptTerminalType || opt == OptWindowSize) {
            m_local[opt] = true;
            appendCommand(reply, Will, opt);
            if (opt == OptWindowSize) {
                // Sent unasked once the option is on (RFC 1073).
                reply.append(char(Iac));
                reply.append(char(Sb));
                reply.append(char(OptWindowSize));
                appendSubData(reply, windowColumns >> 8);
                appendSubData(reply, windowColumns & 0xff);
                appendSubData(reply, windowRows >> 8);
                appendSubData(reply, windowRows & 0xff);
                reply.append(char(Iac));
                reply.append(char(Se));
            }
        } else {
            appendCommand(reply, Wont, opt);
        }
        return;
    case Dont:
        if (isOn(m_local, opt)) {
            m_local[opt] = false;
            appendCommand(reply, Wont, opt);
        }
        return;
    }
}

void TelnetCodec::subnegotiation(QByteArray &reply)
{
    if (m_sub.size() < 2)
        return;
    const auto opt = static_cast<unsigned char>(m_sub.at(0));
    const auto command = static_cast<unsigned char>(m_sub.at(1));
    if (opt == OptTerminalType && command == ttypeSend && isOn(m_local, OptTerminalType)) {
        reply.append(char(Iac));
        reply.append(char(Sb));
        reply.append(char(OptTerminalType));
        reply.append(char(ttypeIs));
        reply.append(terminalType);
        reply.append(char(Iac));
        reply.append(char(Se));
    }
}

QByteArray TelnetCodec::encode(const QByteArray &data)
{
    QByteArray out;
    out.reserve(data.size() + 8);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto byte = static_cast<unsigned char>(data.at(i));
        out.append(data.at(i));
        if (byte == Iac)
            out.append(char(Iac));
        else if (byte == cr && (i + 1 >= data.size() || data.at(i + 1) != char(lf)))
            out.append(char(nul));
    }
    return out;
}

} // namespace Telnet
