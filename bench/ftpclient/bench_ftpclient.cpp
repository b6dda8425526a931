// Memory of the FTP client against a hostile peer on loopback. The peer runs in a child process
// (plain sockets), so the peak resident size that this process reports is the client's alone.
//   kvx_bench_ftpclient greeting  "220-" and 100 MB of empty lines, then "220 ready"
//   kvx_bench_ftpclient lines     a listing of 1,000,000 lines, into a buffer and line by line
//   kvx_bench_ftpclient endless   a listing without end (the peer stops after 1 GiB)
// Run it under /usr/bin/time -v; the last line gives the peak resident size in MB.

#include "ftp/ftpclient.h"
#include "ftp/listingparser.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaEnum>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int listenOn(quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0)
        return -1;
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    port = ntohs(sa.sin_port);
    return fd;
}

// send may take fewer bytes than asked, so it loops until everything is out. MSG_NOSIGNAL turns a
// closed client into a false return instead of a SIGPIPE that would end the peer; a zero or
// negative result stops the loop.
bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool sendText(int fd, const std::string &text)
{
    return sendAll(fd, text.data(), text.size());
}

// Reads one byte at a time up to LF and drops CR. Returns an empty string on close or error, so an
// empty command line ends the peer's loop in the same way.
std::string readCommand(int fd)
{
    std::string line;
    char c;
    while (::recv(fd, &c, 1, 0) == 1) {
        if (c == '\n')
            return line;
        if (c != '\r')
            line += c;
    }
    return std::string(); // closed
}

// Sends `total` bytes of listing lines (a QUIT-less endless one when total is huge).
void sendListing(int data, qint64 lines, qint64 maxBytes)
{
    // One block of 1000 lines is built once and then sent again and again.
    std::string block;
    for (int i = 0; i < 1000; ++i)
        block += "-rw-r--r--    1 root     root         1234567 Jan  1 00:00 recording_"
                 + std::to_string(100000 + i) + ".ts\r\n";
    const qint64 linesPerBlock = 1000;
    qint64 sentBytes = 0;
    // Counts lines in steps of 1000, so the line count rounds up to whole blocks, and stops at
    // whichever limit comes first: "lines" sends 1,000,000 lines as 1000 blocks; for "endless" the
    // line limit is never reached and it stops once 1 GiB has gone, the last block possibly going
    // past it.
    for (qint64 sent = 0; sent < lines && sentBytes < maxBytes; sent += linesPerBlock) {
        if (!sendAll(data, block.data(), block.size()))
            return;
        sentBytes += qint64(block.size());
    }
}

void runPeer(int server, int dataServer, quint16 dataPort, const std::string &scenario)
{
    // Serves a single control connection; the child process ends when this returns.
    const int control = ::accept(server, nullptr, nullptr);
    if (control < 0)
        return;
    if (scenario == "greeting") {
        sendText(control, "220-hello\r\n");
        // 1 MiB of LF bytes sent 100 times: 100 MiB of empty continuation lines between
        // "220-hello" and the closing "220 ready".
        const std::string empty(1 << 20, '\n');
        for (int i = 0; i < 100; ++i)
            if (!sendAll(control, empty.data(), empty.size()))
                return;
        sendText(control, "220 ready\r\n");
    } else {
        sendText(control, "220 ready\r\n");
    }
    // Answers just enough for login, binary mode, passive mode and LIST; any other verb gets 502,
    // so the client always receives a reply.
    for (;;) {
        const std::string line = readCommand(control);
        if (line.empty())
            return;
        const std::string verb = line.substr(0, line.find(' '));
        if (verb == "USER") {
            sendText(control, "331 Password required\r\n");
        } else if (verb == "PASS") {
            sendText(control, "230 Logged in\r\n");
        } else if (verb == "TYPE") {
            sendText(control, "200 Type set to I\r\n");
        } else if (verb == "PASV") {
            // The data port goes out as its high and low byte: port 40000 becomes 156,64 (156 ×
            // 256 + 64).
            sendText(control, "227 Entering Passive Mode (127,0,0,1,"
                                  + std::to_string(dataPort >> 8) + ","
                                  + std::to_string(dataPort & 0xff) + ")\r\n");
        } else if (verb == "LIST") {
            sendText(control, "150 Here comes the listing\r\n");
            // Blocks until the client connects to the data listener that PASV announced; closing
            // the data socket afterwards marks the end of the listing before 226 is sent.
            const int data = ::accept(dataServer, nullptr, nullptr);
            if (scenario == "endless")
                sendListing(data, qint64(1) << 40, qint64(1) << 30);
            else
                sendListing(data, 1000000, qint64(1) << 40);
            ::close(data);
            sendText(control, "226 Transfer complete\r\n");
        } else if (verb == "QUIT") {
            sendText(control, "221 Goodbye\r\n");
            ::close(control);
            return;
        } else {
            sendText(control, "502 Command not implemented\r\n");
        }
    }
}

// ru_maxrss is in kilobytes on Linux and covers this process only, not the forked peer; callers
// divide by 1024 to get MB.
long peakKb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The peak counts from the start of the process, so later lines include earlier stages; the time
// counts from the clock's last restart.
void report(const char *what, bool ok, Ftp::FtpClient &client, const QElapsedTimer &clock)
{
    std::printf("%s: %s (%s), %lld ms, peak %ld MB so far\n", what, ok ? "ok" : "failed",
                QMetaEnum::fromType<Ftp::FtpClient::Result>().valueToKey(int(client.lastResult())),
                qint64(clock.elapsed()), peakKb() / 1024);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario != "greeting" && scenario != "lines" && scenario != "endless") {
        std::fprintf(stderr, "usage: %s greeting|lines|endless\n", argv[0]);
        return 2;
    }
    quint16 port = 0;
    quint16 dataPort = 0;
    // Both listeners are opened before fork, so the child inherits them and the parent already
    // knows both ports; the parent then closes its copies so that only the peer accepts.
    const int server = listenOn(port);
    const int dataServer = listenOn(dataPort);
    if (server < 0 || dataServer < 0)
        return 1;
    const pid_t peer = ::fork();
    // The child serves and then leaves through _exit, running none of the parent's exit handlers
    // or destructors.
    if (peer == 0) {
        runPeer(server, dataServer, dataPort, scenario);
        ::_exit(0);
    }
    ::close(server);
    ::close(dataServer);

    // The application object is created after fork, so the peer process holds no Qt state.
    QCoreApplication app(argc, argv);
    Ftp::FtpClient client;
    client.setHostName(QStringLiteral("127.0.0.1"));
    client.setPort(port);
    client.setUserName(QStringLiteral("root"));
    client.setPassword(QStringLiteral("x"));
    client.setTimeout(std::chrono::seconds(30)); // the main session's
    QElapsedTimer clock;
    clock.start();
    const bool connected = client.connectToHost();
    bool ok = connected;
    report("connect", ok, client, clock);
    // Only "lines" lists twice: first line by line, counting the lines parseListingLine accepts,
    // then into the buffer below.
    if (connected && scenario == "lines") {
        qint64 entries = 0;
        QObject::connect(&client, &Ftp::FtpClient::listingLine, [&](const QByteArray &line) {
            if (Ftp::parseListingLine(line, false))
                ++entries;
        });
        clock.restart();
        ok = client.dir();
        report("listing line by line", ok, client, clock);
        std::printf("entries: %lld\n", entries);
    }
    if (connected && scenario != "greeting") {
        QBuffer listing; // as the commander and the transfer dialog read it
        listing.open(QIODevice::WriteOnly);
        clock.restart();
        ok = client.dir(&listing);
        report("listing into a buffer", ok, client, clock);
        std::printf("buffered: %lld bytes\n", qint64(listing.size()));
    }
    // The session is aborted without QUIT; SIGTERM then stops the peer wherever it is, and waitpid
    // reaps it before the final peak is printed.
    client.abortSession();
    ::kill(peer, SIGTERM);
    ::waitpid(peer, nullptr, 0);
    std::printf("peak resident size: %ld MB\n", peakKb() / 1024);
    return 0;
}
