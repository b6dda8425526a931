#pragma once

// The main window sits above every subsystem's windows: those get what they need passed in.
#ifdef KVX_SUBSYSTEM_UI
#error "a subsystem's window must not reach the main window"
#endif

#include <QDateTime>
#include <QFont>
#include <QMainWindow>
#include <QStringList>

#include "ftp/remotelisting.h"
#include "ftp/transferengine.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace I18n {
class LanguageDispatcher;
}

namespace Ftp {
class FtpClient;
}
namespace Web {
class HttpClient;
}

class ClickPanel;
class ConnectionArea;
class ExpertsPage;
class SettingsBinding;
namespace Telnet {
class OutputScanner;
}
class TelnetArea;
class CommanderArea;
class BoxCommandArea;
class ToolsArea;
class SettingsArea;
class RecordingsArea;
namespace Telnet {
class TelnetSession;
}
namespace App {
class IniFile;
}
class LanguageTable;
class OutBar;
class PanelStatusBar;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QUrl;
class QWidget;

// Abort flag of transfers and batch loops: Escape after "Abort Transfer?", Beenden, the
// transfer dialog.
extern bool AbortRequested;

// The main window: the outlook bar with its five work areas, the status bar with clock and
// connection indicators, and the settings held in the controls between load and exit.
// Controls carry their fixed names as member and objectName; the language tables and the
// tests find them by name.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    enum Area { AreaConfig = 0, AreaTools = 1, AreaTelnet = 2, AreaFtp = 3, AreaSettings = 4 };

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Handlers of the frame.
    void FormCreate();
    void FormResize();
    void OutBar1Change(int group);
    // item -1: no item clicked, the area's last item is shown again.
    void OutBar1ButtonClick(int item);
    void GroupBar1Change(int group);
    void PageControlCfgChange();
    void PageControlToolsChange();
    void PageControlTNChange();
    void PageControlFTPChange();
    void Timer1Timer();
    void BeendenClick();
    void FtpLedClick();
    void TelnetLedClick();

    // Settings load and save: these forward to settingsBinding().
    void FormActivate();
    void FormDestroy();
    void PathRecordingsExit(QLineEdit *field);
    void CfgAutoClick();
    void CfgV1Click(QObject *sender);

    // Connection set-up: the Netzwerk page and the sessions; these forward to connectionArea().
    void CfgReconnectClick(QObject *sender = nullptr);
    void HTTPLoginClick();
    void CfgSucheBoxClick();
    void CfgSucheRouterClick();
    void Telnet1SessionConnected();
    void Telnet1SessionClosed();
    void Ftp1SessionConnected();
    void Ftp1SessionClosed();
    // PWD on the main FTP session; the reply is not examined.
    void KeepAlive();
    // Telnet disconnect and FTP QUIT, for the exit.
    void CloseSessions();

    // The Telnet work area: these forward to telnetArea(). RunBoxCommand returns false when
    // the line was not sent (no session, or a command still waiting); the caller then stops.
    bool RunBoxCommand(const QString &line);
    void Telnet1DataAvailable(const QByteArray &chunk);
    void Telnet1StringMatch(int id);
    void TNPanelResize();
    void TNCopyClick();
    void TNPasteClick();
    void TNEditFontClick();
    TelnetArea *telnetArea() const { return m_telnet.get(); }
    ConnectionArea *connectionArea() const { return m_connection.get(); }
    SettingsBinding *settingsBinding() const { return m_settings.get(); }
    ExpertsPage *expertsPage() const { return m_experts.get(); }
    // The Settings work area: these forward to settingsArea().
    SettingsArea *settingsArea() const { return m_settingsArea.get(); }
    void SettingsBnameClick();
    void SettingsBackupClick();
    void SettingsRestoreClick();
    void SettingsDelClick();
    void SettingsEditClick();

    // Scripts.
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

    // Transfers: every file transfer between PC and box runs through these, the transfer
    // engine and its modal dialog, in the remote folder the commander shows (callers move the
    // main session there first). Names are the box's bytes. A failure is shown to the user and
    // returned; AbortRequested tells an abort as before. They forward to commander().
    Ftp::TransferResult DownloadFile(const QByteArray &remoteName, const QString &localPath,
                                     bool closeAfter, qint64 sizeLimit = -1);
    Ftp::TransferResult UploadFile(const QString &localPath, const QByteArray &remoteName,
                                   bool append);
    Ftp::TransferResult CloseTransferFile();
    // Any job; remoteDir is filled in here. Refused while the main session is not connected.
    Ftp::TransferResult RunTransfer(Ftp::TransferJob job);
    // Host and login of the transfer engine's session: the Netzwerk page's.
    Ftp::SessionSettings EngineSettings() const;
    // Without any progress for this long the engine gives up. Tests shorten it.
    std::chrono::milliseconds EngineTimeout{10000};
    // Keeps the main session alive while the transfer dialog is open.
    void KeepMainSessionAlive();

    // Commander: the FTP work area. These forward to commander().
    void Ftp1RequestDone(int request, int replyCode);
    void Ftp1Progress(qint64 bytes, bool &abort);
    void Ftp1Display(const QString &line);
    void Ftp1Error(const QString &message);
    // Adds the entry of one LIST line, or nothing; shown at the next ShowRemoteList().
    void ParseListingLine(const QByteArray &line);
    void RefreshRemoteList();
    // Fills ListFTP from RemoteList, one row per entry in the same order.
    void ShowRemoteList();
    // Size of the first row (not "..") named `name` ignoring case, -1 when none; `size` gets it
    // as a floating-point number and stays untouched when nothing is found.
    qint64 LookupRemoteSize(const QString &name, double *size = nullptr);
    static double ParseSizeText(const QString &text);
    void ResetFtpTransfer();
    void DirBackFTPClick();
    void ListFTPDblClick();
    static bool ListFTPCompare(const DIR_ENTRY &a, const DIR_ENTRY &b);
    void ListFTPEdited(class QTreeWidgetItem *item, const QString &text);
    // Local pane.
    void ShowLocalFolder(const QString &path);
    void UpdateFileList();
    QString LocalFolder() const; // the folder of LocalFTP and FTPLocalTree
    void LocalFTPDblClick();
    // Actions.
    void FTPDownloadClick();
    void FTPUploadClick();
    void PopupFTPPopup();
    void FTPView1Click();
    void FTPEdit1Click();
    void Rename1Click();
    void Delete1Click();
    void Attributes1Click();
    void NewFolder1Click();
    void PopupFTP2Popup();
    void FTPOpen2Click();
    void FTPView2Click();
    void FTPEdit2Click();
    void Rename2Click();
    void Delete2Click();
    void Cut2Click();
    void Copy2Click();
    void Paste2Click();
    void Attribute2Click();
    void NewFolder2Click();
    CommanderArea *commander() const { return m_commander.get(); }

    // Web control: requests to the box's web server, the Kommando senden page and the web
    // windows; web/tform1_web.cpp. BoxHttpGet sends GET `path` (box bytes, from "/cgi-bin/")
    // to the box through HTTP1 and returns LastHttpOk. RebootBox restarts the box over Telnet,
    // waits out the countdown and reconnects; true when the FTP session is back.
    bool BoxHttpGet(const QByteArray &path);
    bool RebootBox(QPlainTextEdit *log);
    // The restart alone, with the countdown's caption, for callers that log it themselves;
    // false when "reboot" could not be sent. FtpConnected then tells whether the box is back.
    bool RestartBox(const QString &caption);
    void HTTP1Success();
    void HTTP1Failure();
    void SendMessageClick();
    void ShutdownBtnClick();
    void StandbyBtnClick();
    void WakeupBtnClick();
    void RestartBtnClick();
    void ShowWIClick();
    void ShowRCClick();
    BoxCommandArea *boxCommands() const { return m_boxCommands.get(); }
    bool LastHttpOk = false;
    // One tick of the 20-tick restart countdown. Tests shorten it.
    std::chrono::milliseconds RebootTick{1000};
    // Opens an address in the desktop's browser; tests put their own.
    std::function<bool(const QUrl &)> OpenExternalUrl;
    // Tools: these forward to toolsArea().
    void GetImgFileClick();
    void RunUpdateClick();
    void RunNFSClick();
    void StopNFSClick();
    void BackupIMGstartClick();
    void AddonRefreshClick();
    void AddonDelClick();
    void AddonAddClick();
    void AddonGzClick();
    void AddonRunClick();
    ToolsArea *toolsArea() const { return m_tools.get(); }
    // Recordings: these forward to recordings().
    void ReadRecordings();
    void ReloadRecordingsClick();
    void RecListChange(class QTreeWidgetItem *node);
    bool RecLoadClick(); // true when the user aborted
    void GetRecPathClick();
    void PopupRecPopup();
    void AddRecListClick();
    void DelRecListClick();
    void ClearRecDLClick();
    void RecLoadListeClick();
    void RecEditBtnClick();
    void RecPanicClick();
    RecordingsArea *recordings() const { return m_recordings.get(); }

    // Text of a message key in the active language (empty when it has none).
    QString GetText(const QString &key) const;
    // Language 1 (German) to 8 for every translated window; false when it cannot be set.
    bool setActiveLanguage(int language);
    int activeLanguage() const;
    I18n::LanguageDispatcher *languages() const { return m_languages; }
    // Applies the window's language table now and again at every change of language.
    void translateWindow(QWidget *window);
    // Language switching and export: CfgLang switches every open window at once; the captions
    // the tables do not hold follow; a double-click on CfgLangLabel exports all tables.
    void CfgLangChange();
    void siLang1ChangeLanguage();
    void CfgLangLabelDblClick();

    App::IniFile *KvxIni() const { return m_kvxIni.get(); }
    App::IniFile *ScriptIni() const { return m_scriptIni.get(); }
    App::IniFile *NfsIni() const { return m_nfsIni.get(); }

    // Clock source; tests set their own.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // Lines each log memo keeps; [System] LogLines of kvx.ini.
    static constexpr int defaultLogLines = 5000;

    // Tests keep the window offline: the settings load then does not reconnect.
    bool ReconnectOnLoad = true;

    // Program-wide state of the frame.
    QString AppDir;
    bool Constructing = false;
    std::array<int, 5> GroupItemIndex{};
    int KeepAliveTicks = 0;
    int LastHour = -1;
    int LastWidth = 800;
    QString TimeText;
    QString LongDateText;
    QString ShortDateText;

    bool TelnetConnected = false;
    bool FtpConnected = false;
    bool FtpBusy = false;
    bool KeepAliveActive = false;
    bool RestartPending = false;
    int LoadCount = 0; // settings loads so far

    // Sessions.
    Telnet::TelnetSession *Telnet1Session;
    Ftp::FtpClient *Ftp1;
    Web::HttpClient *HTTP1;
    Telnet::OutputScanner *Scanner; // end marker, y/n answers, /proc/mtd scan with their flags

    // Frame.
    QFrame *DCBorderedPanel1;
    QLabel *Label29;
    ClickPanel *Beenden;
    ClickPanel *ShowRC;
    ClickPanel *ShowWI;
    OutBar *OutBar1;
    QStackedWidget *GroupBar1;
    PanelStatusBar *StatusBar1;
    ClickPanel *FtpLed;
    ClickPanel *TelnetLed;
    QTimer *Timer1;

    // Konfiguration.
    QTabWidget *PageControlCfg;
    QWidget *TabCfgLan, *TabCfgConfig, *TabCfgScript, *TabCfgCredits, *TabPro1, *TabPro2;
    QPlainTextEdit *TelnetPRT, *FtpPRT;

    // The logs of the Tools and Settings work areas (toolsArea()'s and settingsArea()'s).
    QPlainTextEdit *ToolsMemo = nullptr;
    QPlainTextEdit *SettingsMemo = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildFrame();
    void buildConfigArea();
    QWidget *buildScriptsPage();
    QWidget *buildCreditsPage();
    void buildToolsArea();
    void buildToolsPage();
    void buildTelnetArea();
    void buildFtpArea();
    void buildSettingsArea();
    void connectHandlers();
    void connectLanguage();
    void applyLanguageToWindows();
    void connectSessions();
    void buildSettingsBinding();
    void connectTelnet();
    void buildWebArea();
    void connectWeb();
    void logLine(QPlainTextEdit *memo, const QString &line);
    void applyMessageButtonTexts();
    void loadScripts();
    void FormKeyDown(int key);

    std::unique_ptr<Telnet::OutputScanner> m_scanner;
    std::unique_ptr<App::IniFile> m_kvxIni;
    std::unique_ptr<App::IniFile> m_scriptIni;
    std::unique_ptr<App::IniFile> m_nfsIni;
    // After the INI files: the area uses kvxscript.ini and kvx.ini and goes first.
    std::unique_ptr<TelnetArea> m_telnet;
    std::unique_ptr<ConnectionArea> m_connection; // built with the Konfiguration pages
    std::unique_ptr<ExpertsPage> m_experts;
    std::unique_ptr<CommanderArea> m_commander;
    std::unique_ptr<BoxCommandArea> m_boxCommands;
    std::unique_ptr<ToolsArea> m_tools;           // built with the frame; its page is in the stack
    std::unique_ptr<SettingsArea> m_settingsArea; // built with the Settings pages
    std::unique_ptr<RecordingsArea> m_recordings;
    std::unique_ptr<SettingsBinding> m_settings; // after every area it binds
    I18n::LanguageDispatcher *m_languages = nullptr;
    bool m_loading = false;
    bool m_destroyed = false;
    bool m_ownDialogClosed = false; // one of our dialogs closed since the last activation
};

// Shows the page and hides the tabs of all others: pages change only through the outlook bar.
void ApplyTabRule(QTabWidget *pageControl);
// Scrolls a log memo to its last line.
void ScrollToEnd(QPlainTextEdit *memo);
