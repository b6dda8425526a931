#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QWidget;
namespace Telnet {
class TelnetSession;
}

namespace Ftp {
class FtpClient;
}
namespace Web {
class HttpClient;
}
namespace I18n {
class LanguageDispatcher;
}
namespace Ui {
class NetworkPage;
}

// The connection work area: the Konfiguration page "Netzwerk" (connection kind, drives, the
// network diagram, addresses, logins, system options, the connection log) and the reconnect
// sequence that brings up the Telnet and FTP sessions. It owns the page's widgets (a Designer
// file, objectName = fixed name); the main window owns the sessions, forwards its handlers
// here and shows the page in its Konfiguration pages.
class ConnectionArea : public QObject
{
    Q_OBJECT

public:
    // What the area uses and does not own; every pointer outlives the area.
    struct Dependencies
    {
        Telnet::TelnetSession *telnet = nullptr;
        Ftp::FtpClient *ftp = nullptr;
        Web::HttpClient *http = nullptr;
        QPlainTextEdit *telnetLog = nullptr; // protocol memos, cleared at each reconnect
        QPlainTextEdit *ftpLog = nullptr;
        const I18n::LanguageDispatcher *languages = nullptr; // message texts of "TForm1"
    };

    explicit ConnectionArea(const Dependencies &dependencies, QObject *parent = nullptr);
    ~ConnectionArea() override;

    QWidget *page() const { return m_page; }
    // The page's controls, for the settings binding that loads and saves them.
    const Ui::NetworkPage &widgets() const { return *m_ui; }

    // At start: the PC's own addresses for "Dieser PC"; both box fields start empty.
    void setLocalAddresses(const QStringList &addresses);
    // The box address and FTP login as the page holds them (the transfer engine's session).
    QString boxAddress() const;
    QString ftpUser() const;
    QString ftpPassword() const;
    // A line for the connection log, which keeps its last `lines` lines.
    void log(const QString &line);
    void setLogLines(int lines);
    void scrollLogToEnd();

    // The drives the user says the box has.
    bool usbConfigured() const;
    bool cfConfigured() const;
    bool hddConfigured() const;
    bool holdFtpSession() const; // FTPHold

    // Shows the diagram's part for the chosen connection kind.
    void CfgV1Click();
    // Logs out both sessions, checks the path to the box (and router) and logs in again.
    void CfgReconnectClick();
    void HTTPLoginClick();
    void CfgSucheBoxClick();
    void CfgSucheRouterClick();
    // The main FTP session came up or closed: a line in the connection log.
    void ftpSessionConnected();
    void ftpSessionClosed();

    // One ICMP echo: the reply's TTL, or -1. Tests put a silent box in its place.
    std::function<int(const QString &)> PingHost;
    // The IP search for a target ("Korvex" or "ROUTER") from the PC's address: the address
    // the user chose, or nothing.
    std::function<std::optional<QString>(const QString &target, const QString &localAddress)>
        searchAddress;

signals:
    // The FTP session came up in the reconnect and stands in "/": the commander lists it.
    void ftpFolderReady();

private:
    QString text(const QString &key) const;
    void search(const QString &target, QLineEdit *field);

    Dependencies m_deps;
    std::unique_ptr<Ui::NetworkPage> m_ui;
    QWidget *m_page;
};
