/*
 * Builds the network configuration page from its Designer form, draws the diagram's device
 * pictures in code, wires its buttons and runs the reconnect. The reconnect closes both sessions
 * and probes the box through BoxProbe with the replaceable PingHost. It colours the diagram's
 * lines green or red, registers the Telnet login events and connects Telnet and FTP. It then
 * checks the router for the chosen connection kind and picks a status text from the "TForm1"
 * language table. Address searches go through the injected searchAddress, and session events
 * become lines in the connection log.
 */
#include "connection/connectionarea.h"

#include "app/boundedlog.h"
#include "app/lineshape.h"
#include "app/textconv.h"
#include "connection/boxprobe.h"
#include "connection/fping.h"
#include "ftp/ftpclient.h"
#include "i18n/languagedispatcher.h"
#include "telnet/telnetsession.h"
#include "ui_networkpage.h"
#include "web/httpclient.h"

#include <QApplication>
#include <QPainter>

namespace {

// Diagram line colours: green for a link that answered, red for one that did not.
const QColor green(0, 255, 0);
const QColor red(255, 0, 0);

void paint(std::initializer_list<LineShape *> lines, const QColor &color)
{
    for (LineShape *line : lines)
        line->setColor(color);
}

// Simple pictures for the network diagram, drawn once so the program needs no image files.
QPixmap devicePicture(int kind)
{
    // Transparent 48×40 canvas; kind 0 is the PC, 1 the receiver and any other value the router or
    // switch.
    QPixmap pixmap(48, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 60), 1.2));
    if (kind == 0) { // PC: monitor on a stand
        p.setBrush(QColor(220, 225, 235));
        p.drawRoundedRect(QRectF(6, 2, 36, 26), 2, 2);
        p.setBrush(QColor(40, 90, 160));
        p.drawRect(QRectF(10, 6, 28, 18));
        p.setBrush(QColor(180, 185, 195));
        p.drawRect(QRectF(20, 28, 8, 5));
        p.drawRoundedRect(QRectF(12, 33, 24, 4), 1, 1);
    } else if (kind == 1) { // receiver: flat box with display and buttons
        p.setBrush(QColor(55, 58, 66));
        p.drawRoundedRect(QRectF(2, 14, 44, 16), 3, 3);
        p.setBrush(QColor(60, 200, 90));
        p.drawRect(QRectF(8, 19, 14, 6));
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(QRectF(30, 20, 4, 4));
        p.drawEllipse(QRectF(37, 20, 4, 4));
    } else { // router or switch: box with antennas and port lights
        p.setBrush(QColor(90, 110, 140));
        p.drawRoundedRect(QRectF(4, 18, 40, 14), 3, 3);
        p.drawLine(QPointF(12, 18), QPointF(8, 4));
        p.drawLine(QPointF(36, 18), QPointF(40, 4));
        p.setBrush(QColor(250, 210, 60));
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QRectF(11 + i * 7, 23, 4, 4));
    }
    return pixmap;
}

} // namespace

ConnectionArea::ConnectionArea(const Dependencies &dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(dependencies)
    , m_ui(std::make_unique<Ui::NetworkPage>())
    , m_page(new QWidget)
{
    // setupUi fills m_page. PingHost defaults to the real ping, and tests may replace it before a
    // reconnect.
    m_ui->setupUi(m_page);
    PingHost = [](const QString &address) { return Connection::PingHost(address); };

    QPalette white = m_ui->CfgDiagram->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_ui->CfgDiagram->setPalette(white);
    m_ui->CfgImage1->setPixmap(devicePicture(0));
    m_ui->CfgImage2->setPixmap(devicePicture(1));
    m_ui->CfgImage3->setPixmap(devicePicture(2));
    QPalette navy = m_ui->CfgStatus->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    m_ui->CfgStatus->setPalette(navy);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    courier.setPointSize(9);
    m_ui->CfgProtokoll->setFont(courier);

    // All three radio buttons share one handler, which reads the checked state itself.
    for (QRadioButton *kind : {m_ui->CfgV1, m_ui->CfgV2, m_ui->CfgV3})
        connect(kind, &QRadioButton::clicked, this, &ConnectionArea::CfgV1Click);
    connect(m_ui->CfgReconnect, &QPushButton::clicked, this, &ConnectionArea::CfgReconnectClick);
    connect(m_ui->CfgSucheBox, &QPushButton::clicked, this, &ConnectionArea::CfgSucheBoxClick);
    connect(m_ui->CfgSucheRouter, &QPushButton::clicked, this,
            &ConnectionArea::CfgSucheRouterClick);
    connect(m_ui->HTTPLogin, &QCheckBox::clicked, this, &ConnectionArea::HTTPLoginClick);
}

ConnectionArea::~ConnectionArea()
{
    // Once in the window's pages the page belongs to it.
    if (!m_page->parent())
        delete m_page;
}

QString ConnectionArea::text(const QString &key) const
{
    // With no dispatcher or no "TForm1" table, every message text comes back empty.
    const I18n::LanguageTable *table
        = m_deps.languages ? m_deps.languages->table(QStringLiteral("TForm1")) : nullptr;
    return table ? table->GetText(key) : QString();
}

void ConnectionArea::setLocalAddresses(const QStringList &addresses)
{
    m_ui->CfgLocalIP->clear();
    m_ui->CfgLocalIP->addItems(addresses);
    // The first local address is selected whenever there is one.
    if (m_ui->CfgLocalIP->count() > 0)
        m_ui->CfgLocalIP->setCurrentIndex(0);
    m_ui->CfgBoxIP->clear();
    m_ui->CfgRouterIP->clear();
}

QString ConnectionArea::boxAddress() const
{
    // Trimmed, unlike the FTP name and password, which are passed on as typed.
    return m_ui->CfgBoxIP->text().trimmed();
}

QString ConnectionArea::ftpUser() const
{
    return m_ui->CfgNameF->text();
}

QString ConnectionArea::ftpPassword() const
{
    return m_ui->CfgPassF->text();
}

void ConnectionArea::setLogLines(int lines)
{
    LimitLogLines(m_ui->CfgProtokoll, lines);
}

void ConnectionArea::log(const QString &line)
{
    m_ui->CfgProtokoll->appendPlainText(line);
}

void ConnectionArea::scrollLogToEnd()
{
    m_ui->CfgProtokoll->moveCursor(QTextCursor::End);
    m_ui->CfgProtokoll->ensureCursorVisible();
}

bool ConnectionArea::usbConfigured() const
{
    return m_ui->CfgUSB->isChecked();
}

bool ConnectionArea::cfConfigured() const
{
    return m_ui->CfgCF->isChecked();
}

bool ConnectionArea::hddConfigured() const
{
    return m_ui->CfgHDD->isChecked();
}

bool ConnectionArea::holdFtpSession() const
{
    return m_ui->FTPHold->isChecked();
}

void ConnectionArea::CfgV1Click()
{
    // A crossover cable shows only line K0. Every other kind shows K1 to K4 and the third device,
    // titled "Router" for CfgV3 and "Switch/Hub" otherwise.
    const bool crossover = m_ui->CfgV1->isChecked();
    m_ui->CfgK0->setVisible(crossover);
    for (QWidget *part : std::initializer_list<QWidget *>{
             m_ui->CfgK1, m_ui->CfgK2, m_ui->CfgK3, m_ui->CfgK4, m_ui->CfgImage3, m_ui->CfgTitel3})
        part->setVisible(!crossover);
    if (!crossover)
        m_ui->CfgTitel3->setText(m_ui->CfgV3->isChecked() ? QStringLiteral("Router")
                                                          : QStringLiteral("Switch/Hub"));
    // The router address field and its search button appear only with CfgV3.
    const bool router = m_ui->CfgV3->isChecked();
    for (QWidget *part : std::initializer_list<QWidget *>{m_ui->CfgRouterIP, m_ui->CfgSucheRouter,
                                                          m_ui->CfgLblRouterIP})
        part->setVisible(router);
}

void ConnectionArea::CfgReconnectClick()
{
    Ui::NetworkPage &ui = *m_ui;
    Telnet::TelnetSession *telnet = m_deps.telnet;
    Ftp::FtpClient *ftp = m_deps.ftp;
    // When the address's leading number is 0, the NoIP text is logged and nothing else changes;
    // this return comes before the cursor override.
    if (LeadingNumber(ui.CfgBoxIP->text()) == 0) {
        log(text(QStringLiteral("NoIP")));
        return;
    }
    // The HTTP login is set from the FTP fields at every reconnect, whatever the HTTPLogin check
    // box says.
    m_deps.http->setUser(ui.CfgNameF->text());
    m_deps.http->setPassword(ui.CfgPassF->text());

    // Paired with restoreOverrideCursor at the end; no return lies between the two.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (telnet->isConnected())
        telnet->disconnectFromBox();
    if (ftp->isConnected())
        ftp->quit();
    bool lanOk = false;
    bool boxAnswered = false;

    m_deps.telnetLog->clear();
    m_deps.ftpLog->clear();
    ui.CfgStatus->setText(text(QStringLiteral("CheckLan")));
    ui.CfgProtokoll->clear();
    // Lets the cleared logs and the status text paint before the probe blocks.
    QCoreApplication::processEvents();

    const QString box = ui.CfgBoxIP->text().trimmed();
    // Without ICMP the box is checked on its Telnet port instead; the log says so.
    const Connection::BoxProbe::Outcome probe = Connection::BoxProbe(PingHost).check(box);
    if (!probe.note.isEmpty())
        log(probe.note);
    if (!probe.reachable) {
        paint({ui.CfgK0, ui.CfgK1, ui.CfgK2}, red);
    } else {
        paint({ui.CfgK0, ui.CfgK1, ui.CfgK2}, green);
        // Telnet: the login answers its prompts whenever they come; the first shell prompt
        // (user + "@ ") ends it like a finished command.
        const QByteArray user = LocalTextToBox(ui.CfgNameT->text().toLatin1());
        const QByteArray password = LocalTextToBox(ui.CfgPassT->text().toLatin1());
        // Clearing first keeps events from an earlier reconnect from piling up.
        telnet->removeAllEvents();
        telnet->addEvent(1, "login", user + "\r\n", Telnet::TelnetSession::IgnoreCase);
        telnet->addEvent(2, "password", password + "\r\n", Telnet::TelnetSession::IgnoreCase);
        telnet->addEvent(10, user + "@ ", {}, Telnet::TelnetSession::IgnoreCase);
        telnet->connectToBox(box);

        // FTP logs in with the FTP fields, while Telnet uses CfgNameT and CfgPassT.
        ftp->setHostName(box);
        ftp->setUserName(ui.CfgNameF->text());
        ftp->setPassword(ui.CfgPassF->text());
        ftp->setPassive(true);
        ftp->connectToHost(); // waits, the Telnet session usually comes up meanwhile
        // ftpFolderReady is emitted only when the FTP session is up.
        if (ftp->isConnected()) {
            ftp->cwd("/");
            emit ftpFolderReady();
        }
        // Set even if a login fails; the session states are checked again before the method
        // returns.
        boxAnswered = true;
    }

    if (ui.CfgV3->isChecked()) {
        const QString router = ui.CfgRouterIP->text().trimmed();
        // An empty router field counts as no answer and sends no ping.
        const int result = router.isEmpty() ? -1 : PingHost(router);
        if (result < 0) {
            paint({ui.CfgK3, ui.CfgK4}, red);
        } else {
            paint({ui.CfgK1, ui.CfgK3, ui.CfgK4}, green);
            lanOk = true;
        }
    } else if (ui.CfgV2->isChecked()) {
        // With a switch the LAN side counts as good without any check.
        paint({ui.CfgK1, ui.CfgK3, ui.CfgK4}, green);
        lanOk = true;
    }

    QString key;
    // Example: router kind, box answers, router silent gives ReconLan. A box that answered with a
    // crossover or a working LAN gives LanOK.
    if (boxAnswered) {
        if (lanOk || ui.CfgV1->isChecked())
            key = QStringLiteral("LanOK");
        else if (ui.CfgV3->isChecked())
            key = QStringLiteral("ReconLan");
        else
            key = QStringLiteral("LanNotOK");
    } else {
        // A silent box behind a LAN that answered gives ReconBox.
        key = lanOk ? QStringLiteral("ReconBox") : QStringLiteral("LanNotOK");
    }
    ui.CfgStatus->setText(text(key));
    // When the box answered but either session is down, the login failure replaces the status
    // text, and K0 and K2 turn red.
    if (boxAnswered && (!telnet->isConnected() || !ftp->isConnected())) {
        paint({ui.CfgK0, ui.CfgK2}, red);
        ui.CfgStatus->setText(QStringLiteral("KV login failed!"));
    }
    QApplication::restoreOverrideCursor();
}

void ConnectionArea::HTTPLoginClick()
{
    const bool login = m_ui->HTTPLogin->isChecked();
    // Unchecking the box clears the HTTP user and password.
    m_deps.http->setUser(login ? m_ui->CfgNameF->text() : QString());
    m_deps.http->setPassword(login ? m_ui->CfgPassF->text() : QString());
}

void ConnectionArea::search(const QString &target, QLineEdit *field)
{
    // Without a search function both search buttons do nothing.
    if (!searchAddress)
        return;
    if (const std::optional<QString> address
        = searchAddress(target, m_ui->CfgLocalIP->currentText())) {
        // A search that returns nothing leaves the field unchanged.
        field->setText(*address);
        field->setModified(true); // saved at exit
    }
}

void ConnectionArea::CfgSucheBoxClick()
{
    search(QStringLiteral("Korvex"), m_ui->CfgBoxIP);
}

void ConnectionArea::CfgSucheRouterClick()
{
    search(QStringLiteral("ROUTER"), m_ui->CfgRouterIP);
}

void ConnectionArea::ftpSessionConnected()
{
    // Called by the main window when its FTP session reports the connection.
    log(QStringLiteral("FTP Connected"));
}

void ConnectionArea::ftpSessionClosed()
{
    log(QStringLiteral("FTP Disconnected"));
}
