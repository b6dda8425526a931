#pragma once

#include "telnet/outputscanner.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace App {
class IniFile;
}
namespace Telnet {
class TelnetSession;
}
class TerminalView;
class QWidget;

namespace I18n {
class LanguageDispatcher;
}
namespace Ui {
class TelnetPage;
class ScriptsPage;
} // namespace Ui

// The Telnet work area: the pages "Standard Scripts" and "User Scripts" with the terminal and
// its toolbar below them, the command runner that waits for a line's end marker, and the
// Konfiguration page "Scripts" that edits kvxscript.ini. It owns those widgets (Designer
// files, objectName = fixed name) and the runner's state; the main window forwards its
// handlers here and puts the two pages into its page stack.
class TelnetArea : public QObject
{
    Q_OBJECT

public:
    // What the area uses and does not own; every pointer outlives the area.
    struct Dependencies
    {
        Telnet::TelnetSession *session
            = nullptr; // the main session; its isConnected() is the state read
        Telnet::OutputScanner *scanner = nullptr; // shared with the Tools area (the /proc/mtd scan)
        App::IniFile *scriptIni = nullptr; // kvxscript.ini; null: scripts load empty, nothing saved
        App::IniFile *settingsIni = nullptr; // kvx.ini, for [Telnet] FontName; may be null
        const I18n::LanguageDispatcher *languages = nullptr; // message texts of "TForm1"
    };

    // The Telnet actions of the outlook bar, in their order there.
    enum Action { Mount = 0, Unmount = 1, Format = 2, UserScripts = 3 };

    explicit TelnetArea(const Dependencies &dependencies, QObject *parent = nullptr);
    ~TelnetArea() override;

    // The work area for the main window's page stack, and the Scripts page's content.
    QWidget *page() const { return m_page; }
    QWidget *scriptsPage() const { return m_scriptsPage; }

    // Navigation: an item of the Telnet group was chosen (clicked: by the user, with its
    // caption), and the area was entered with the drives configured on the Netzwerk page.
    void showItem(int index, bool clicked, const QString &caption);
    void enter(bool usbConfigured, bool cfConfigured, bool hddConfigured);
    void PageControlTNChange();
    int TelnetAction() const { return m_telnetAction; }
    void setTelnetAction(int action) { m_telnetAction = action; }

    // At settings load: the first standard script and the user scripts of kvxscript.ini.
    void loadScripts();
    // At settings load: [Telnet] FontName; the terminal keeps its cell size rule.
    void setFontFamily(const QString &family);
    QFont TelnetFont() const { return m_telnetFont; }

    // The runner. False when the line was not sent: no session (after the error box), or a
    // command of this session is still waiting (refused, nothing sent).
    bool RunBoxCommand(const QString &line);
    bool WaitingForCommand() const { return m_waitingForCommand; }
    bool CommandDone() const { return m_commandDone; }
    // Escape during the wait: only the wait ends, the box goes on with the command.
    void abortCommand();

    // Session events, forwarded by the main window; the data handler returns what the scanner
    // found, for the Tools area.
    Telnet::OutputScanner::Result Telnet1DataAvailable(const QByteArray &chunk);
    void Telnet1StringMatch(int id);
    void sessionConnected();
    void sessionClosed();

    void TNPanelResize();
    void TNCopyClick();
    void TNPasteClick();
    void TNEditFontClick();
    void CfgScriptListe1Change();
    void CfgScript1Exit();
    void CfgScriptListe2Change();
    void CfgScript2Exit();
    void CfgScriptNeuClick();
    void CfgScriptDelClick();
    void TNScriptListeChange();
    void RunTNClick();
    void RunTN2Click();
    void TN_USBClick();

    // The font chooser of the toolbar and the new-script name prompt; tests answer them.
    std::function<std::optional<QFont>(const QFont &)> chooseFont;
    std::function<std::optional<QString>(const QString &prompt)> askScriptName;

signals:
    // A line for the Telnet protocol memo.
    void protocolLine(const QString &line);
    // The running command's end marker came (or its line could not be sent).
    void commandFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString text(const QString &key) const;
    void setTelnetBusy(bool busy);
    void setScriptRunning(bool running);
    void refillUserLists(const QStringList &names);
    bool runLines(const QStringList &lines);

    Dependencies m_deps;
    std::unique_ptr<Ui::TelnetPage> m_ui;
    std::unique_ptr<Ui::ScriptsPage> m_scripts;
    QWidget *m_page;
    QWidget *m_scriptsPage;
    TerminalView *m_terminal = nullptr;

    QFont m_telnetFont;
    int m_telnetAction = Mount;
    bool m_commandBusy = false; // the wait helper's guard: one pending command per session
    bool m_waitingForCommand = false;
    bool m_commandDone = false;
    bool m_commandAborted = false;
    bool m_sendFailed = false;
    int m_scriptRuns = 0; // scripts running (a nested run is refused line by line)
};
