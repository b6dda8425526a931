// The main window's Telnet entry points: each forwards to the Telnet work area; the frame keeps
// what belongs to it (the connection flag, the status bar, the Tools log).

#include "app/clickpanel.h"
#include "app/panelstatusbar.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "telnet/outputscanner.h"
#include "telnet/telnetarea.h"
#include "telnet/telnetsession.h"
#include "tools/toolsarea.h"

#include <QPlainTextEdit>
#include <QStackedWidget>

// Sets up the signal connections: the session's four signals go to the frame's handlers, and the
// area's protocolLine goes straight into the TelnetPRT memo. Call it only once, because each
// further call adds another connection and every signal then arrives twice.
void TForm1::connectTelnet()
{
    connect(Telnet1Session, &Telnet::TelnetSession::dataAvailable, this,
            &TForm1::Telnet1DataAvailable);
    connect(Telnet1Session, &Telnet::TelnetSession::stringMatch, this, &TForm1::Telnet1StringMatch);
    connect(Telnet1Session, &Telnet::TelnetSession::sessionConnected, this,
            &TForm1::Telnet1SessionConnected);
    connect(Telnet1Session, &Telnet::TelnetSession::sessionClosed, this,
            &TForm1::Telnet1SessionClosed);
    connect(m_telnet.get(), &TelnetArea::protocolLine, TelnetPRT, &QPlainTextEdit::appendPlainText);
}

void TForm1::logLine(QPlainTextEdit *memo, const QString &line)
{
    memo->appendPlainText(line);
}

bool TForm1::RunBoxCommand(const QString &line)
{
    return m_telnet->RunBoxCommand(line);
}

void TForm1::Telnet1DataAvailable(const QByteArray &chunk)
{
    // The area gets every chunk first, empty ones included, so its scanner has seen the bytes
    // before the frame decides where the text goes.
    const Telnet::OutputScanner::Result result = m_telnet->Telnet1DataAvailable(chunk);
    if (chunk.isEmpty())
        return;
    // While the Tools area is in front and Scanner->MtdScanActive is set, the raw bytes go only to
    // scanMtd and the Tools log gets nothing. Otherwise the Tools area gets the scanner's logText
    // and is told whether it is visible.
    const bool toolsShown = GroupBar1->currentIndex() == AreaTools;
    if (toolsShown && Scanner->MtdScanActive)
        Scanner->scanMtd(chunk);
    else
        m_tools->boxOutput(result.logText, toolsShown); // the Tools jobs read it too
}

void TForm1::Telnet1StringMatch(int id)
{
    m_telnet->Telnet1StringMatch(id);
}

void TForm1::Telnet1SessionConnected()
{
    // The frame's flag, the area, the connection log, status panel 3 and the LED are updated
    // together. Telnet1SessionClosed undoes each of them in the same order.
    TelnetConnected = true;
    m_telnet->sessionConnected();
    m_connection->log(QStringLiteral("Telnet Connected"));
    StatusBar1->setPanelText(3, QStringLiteral("Telnet connected"));
    TelnetLed->setColor(QColor(0, 255, 0));
}

void TForm1::Telnet1SessionClosed()
{
    TelnetConnected = false;
    m_telnet->sessionClosed();
    m_connection->log(QStringLiteral("Telnet Disconnected"));
    StatusBar1->setPanelText(3, QStringLiteral("Telnet not connected"));
    TelnetLed->setColor(QColor(255, 0, 0));
}

// This and the handlers below only forward to the Telnet area's method of the same name, so a
// change in behaviour belongs there.
void TForm1::TNPanelResize()
{
    m_telnet->TNPanelResize();
}

void TForm1::TNCopyClick()
{
    m_telnet->TNCopyClick();
}

void TForm1::TNPasteClick()
{
    m_telnet->TNPasteClick();
}

void TForm1::TNEditFontClick()
{
    m_telnet->TNEditFontClick();
}

void TForm1::CfgScriptListe1Change()
{
    m_telnet->CfgScriptListe1Change();
}

void TForm1::CfgScript1Exit()
{
    m_telnet->CfgScript1Exit();
}

void TForm1::CfgScriptListe2Change()
{
    m_telnet->CfgScriptListe2Change();
}

void TForm1::CfgScript2Exit()
{
    m_telnet->CfgScript2Exit();
}

void TForm1::CfgScriptNeuClick()
{
    m_telnet->CfgScriptNeuClick();
}

void TForm1::CfgScriptDelClick()
{
    m_telnet->CfgScriptDelClick();
}

void TForm1::TNScriptListeChange()
{
    m_telnet->TNScriptListeChange();
}

void TForm1::RunTNClick()
{
    m_telnet->RunTNClick();
}

void TForm1::RunTN2Click()
{
    m_telnet->RunTN2Click();
}

void TForm1::TN_USBClick()
{
    m_telnet->TN_USBClick();
}
