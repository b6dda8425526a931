#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTime;
class QWidget;
namespace Ui {
class BoxCommandPage;
}

// The Tools page "Kommando senden": an on-screen message to the box (now or once at a time of
// day), the power commands over HTTP and the restart over Telnet. It owns the page's widgets
// (a Designer file, objectName = fixed name); the main window sends the requests, forwards its
// handlers and its clock here and shows the page in TabTools3.
class BoxCommandArea : public QObject
{
    Q_OBJECT

public:
    // What the area uses and does not own.
    struct Dependencies
    {
        std::function<bool(const QByteArray &)> httpGet; // GET of a path on the box
        std::function<bool()> rebootBox;                 // restart and reconnect
        std::function<bool()> ftpConnected;              // the main FTP session is up
        std::function<void(const QString &)> log;        // a line in ToolsMemo
    };

    explicit BoxCommandArea(const Dependencies &dependencies, QObject *parent = nullptr);
    ~BoxCommandArea() override;

    QWidget *page() const { return m_page; }

    // The message and power controls work only while the FTP session is up.
    void setSessionUp(bool up);

    void SendMessageClick();
    void ShutdownBtnClick();
    void StandbyBtnClick();
    void WakeupBtnClick();
    void RestartBtnClick();
    // Each tick of the main window's clock: the armed message goes out once at its minute.
    void clockTick(const QTime &now);

    // 108 dashes, the separator of the HTTP commands and the restart in a log.
    static QString separatorLine();

private:
    void log(const QString &line);
    void powerCommand(const QString &logLine, const QByteArray &path);

    Dependencies m_deps;
    std::unique_ptr<Ui::BoxCommandPage> m_ui;
    QWidget *m_page;
};
