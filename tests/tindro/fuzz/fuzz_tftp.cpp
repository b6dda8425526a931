// libFuzzer target: the request parser takes the input as one datagram; then the input drives a
// transfer as a list of events (time-out, ACK or DATA near the expected block, raw datagram),
// and every answer of the transfer is checked against the protocol.

#include "requestparser.h"
#include "tftppacket.h"
#include "transfer.h"

#include <QBuffer>

#include <cstdio>
#include <cstdlib>

using namespace Tftp;

namespace {

// Aborts on a broken rule, which libFuzzer reports as a crash together with the input that caused
// it.
void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Reads the fuzz input front to back; past its end byte() yields 0 and bytes() yields an empty
// array, so a short input never reads out of range.
class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(reinterpret_cast<const char *>(data))
        , m_size(qsizetype(size))
    {}
    bool atEnd() const { return m_pos >= m_size; }
    quint8 byte() { return atEnd() ? 0 : quint8(m_data[m_pos++]); }
    QByteArray bytes(qsizetype n)
    {
        // Clamps the count to what is left, so a length byte larger than the rest of the input
        // takes only the tail.
        n = std::min(n, m_size - m_pos);
        QByteArray out(m_data + m_pos, n);
        m_pos += n;
        return out;
    }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// A refusal must carry a text and one of two codes; an accepted request must hold a block size of
// 0 or one in the negotiable range, and a mode in lower case, so the parser has to normalise
// capitals.
void checkRequest(QByteArrayView datagram)
{
    const RequestResult result = parseRequest(datagram, QStringLiteral("127.0.0.1"), 1234);
    if (!result.request) {
        require(!result.errorText.isEmpty(), "a refusal has a text");
        require(result.errorCode == ErrorCode::IllegalOperation
                    || result.errorCode == ErrorCode::NotDefined,
                "refusal code");
        return;
    }
    const int size = result.request->blockSize;
    require(size == 0 || (size >= minBlockSize && size <= maxBlockSize), "block size in range");
    require(result.request->mode == u"octet" || result.request->mode == u"binary"
                || result.request->mode == u"netascii",
            "mode accepted");
}

// Follows what the server sent so far: DATA only on a download, ACK only on an upload, an OACK
// only if a block size was negotiated, and nothing but empty finished steps after the end.
struct Tracker
{
    Direction direction;
    int blockSize;
    quint16 lastBlock = 0; // of the last DATA or ACK the server sent
    bool finished = false;

    void check(const Transfer::Step &step)
    {
        require(!finished || (step.packet.isEmpty() && step.finished), "silent once finished");
        finished = step.finished;
        if (step.packet.isEmpty())
            return;
        const quint16 opcode = opcodeOf(step.packet);
        // Block size 0 means no option was negotiated, so DATA is bounded by the default size.
        const int size = blockSize > 0 ? blockSize : defaultBlockSize;
        switch (Opcode(opcode)) {
        case Opcode::Data:
            require(direction == Direction::Read, "DATA only when reading");
            require(step.packet.size() >= headerSize && step.packet.size() <= headerSize + size,
                    "DATA size");
            lastBlock = fieldOf(step.packet);
            break;
        case Opcode::Ack:
            require(direction == Direction::Write, "ACK only when writing");
            require(step.packet.size() == headerSize, "ACK size");
            lastBlock = fieldOf(step.packet);
            break;
        case Opcode::Oack:
            // The OACK must equal, byte for byte, the packet built for the negotiated size.
            require(blockSize > 0 && step.packet == oackPacket(blockSize), "OACK as negotiated");
            break;
        case Opcode::Error:
            require(step.finished, "ERROR ends the transfer");
            require(step.packet.endsWith('\0'), "ERROR text ends with zero");
            break;
        default:
            require(false, "known opcode");
        }
    }
};

void driveTransfer(Input &input)
{
    // One setup byte picks everything: bit 0 the direction, the bits above it modulo 5 an index
    // into these sizes, bit 7 a failing commit.
    static constexpr int blockSizes[] = {0, 8, 512, 1432, 65464};
    const quint8 setup = input.byte();
    const Direction direction = setup & 1 ? Direction::Write : Direction::Read;
    const int blockSize = blockSizes[(setup >> 1) % 5];
    const bool commitWorks = !(setup & 0x80);
    // Two bytes give a file of 0 to 9690 bytes (255 * 37 + 255).
    const int fileSize = input.byte() * 37 + input.byte();

    QByteArray content(fileSize, 'c');
    QByteArray stored;
    // A download serves the filled content; an upload writes into the empty stored array.
    QBuffer file(direction == Direction::Read ? &content : &stored);
    file.open(direction == Direction::Read ? QIODevice::ReadOnly : QIODevice::WriteOnly);
    Transfer transfer(direction, &file, blockSize, QStringLiteral("127.0.0.1"), 1234);
    int commits = 0;
    // Counts commits, so the end can check that an upload is stored at most once.
    transfer.setCommit([&] {
        ++commits;
        return commitWorks;
    });
    Tracker tracker{direction, blockSize};
    const int size = blockSize > 0 ? blockSize : defaultBlockSize;

    Transfer::Step step = transfer.start();
    tracker.check(step);
    // The cap of 5000 events bounds the run time of one input.
    for (int events = 0; !input.atEnd() && events < 5000; ++events) {
        const quint8 kind = input.byte();
        // The signed byte modulo 3 lies between -2 and 2, so the block lands near the last one
        // sent: with lastBlock 5 and byte 0xFE the block is 3; quint16 wraps at 0 and 65535.
        const quint16 block = quint16(tracker.lastBlock + qint8(input.byte()) % 3);
        switch (kind % 4) {
        case 0:
            step = transfer.timedOut();
            break;
        case 1:
            step = transfer.received(ackPacket(block));
            break;
        case 2: {
            const quint8 length = input.byte();
            // 255 sends a full block; other lengths modulo size + 2 can exceed a small block by
            // one byte: size 8 and length 19 give 9 bytes.
            const int payload = length == 255 ? size : length % (size + 2);
            step = transfer.received(dataPacket(block, QByteArray(payload, 'd')));
            break;
        }
        default:
            // Raw datagram: the next byte gives its length, the bytes after it its content.
            step = transfer.received(input.bytes(input.byte()));
            break;
        }
        tracker.check(step);
    }
    require(commits <= 1, "stored once");
    // Only a successful end promises a complete transfer: every byte of the file sent, or exactly
    // one commit that worked with all received bytes stored.
    if (step.finished && step.succeeded) {
        if (direction == Direction::Read)
            require(transfer.bytes() == content.size(), "everything sent");
        else
            require(commits == 1 && commitWorks && transfer.bytes() == stored.size(),
                    "everything stored");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The whole input is first one request datagram, then, read again from its start, the event
    // list.
    checkRequest(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    Input input(data, size);
    driveTransfer(input);
    return 0;
}
