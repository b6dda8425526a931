/*
 * Builds the main window. It creates the Telnet, FTP and HTTP sessions, the language dispatcher
 * and three ini files, and hands them to the work areas through Dependencies structs of pointers
 * and callbacks. It then builds the frame, binds the settings and wires the signals. The areas
 * share the window's flags FtpConnected, FtpBusy, AbortRequested and KeepAliveActive through their
 * addresses. The outline bar drives a stacked widget of groups, and each group remembers its last
 * item in GroupItemIndex. Timer1 updates the clock panels and keeps an idle FTP session alive. An
 * application-wide event filter previews Escape and notes closed dialogs, which triggers a
 * settings reload at the next activation.
 */
#include "app/tform1.h"
#include "app/boundedlog.h"
#include "app/waitforsignal.h"

#include "app/appdir.h"
#include "app/clickpanel.h"
#include "app/expertspage.h"
#include "app/inifile.h"
#include "app/localaddresses.h"
#include "app/messagebox.h"
#include "app/outbar.h"
#include "app/panelstatusbar.h"
#include "app/settingsbinding.h"
#include "app/textconv.h"
#include "connection/connectionarea.h"
#include "ftp/commanderarea.h"
#include "ftp/ftpclient.h"
#include "i18n/languageapplier.h"
#include "i18n/languagedispatcher.h"
#include "recordings/recordingsarea.h"
#include "settings/settingsarea.h"
#include "telnet/outputscanner.h"
#include "telnet/telnetarea.h"
#include "telnet/telnetsession.h"
#include "tools/toolsarea.h"
#include "web/boxcommandarea.h"
#include "web/httpclient.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

// Escape, the exit button and the areas set this flag; the commander and recordings areas receive
// its address.
bool AbortRequested = false;

namespace {

const QColor ledGreen(0, 255, 0);
const QColor ledRed(255, 0, 0);

} // namespace

// Only the current tab stays visible, so the user cannot change pages by tab; the outline bar's
// items do that instead.
void ApplyTabRule(QTabWidget *pageControl)
{
    for (int i = 0; i < pageControl->count(); ++i)
        pageControl->setTabVisible(i, i == pageControl->currentIndex());
}

void ScrollToEnd(QPlainTextEdit *memo)
{
    memo->moveCursor(QTextCursor::End);
    memo->ensureCursorVisible();
}

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
{
    AppDir = ::AppDir();
    // While this is set, OutBar1Change and OutBar1ButtonClick return at once, so signals fired
    // during the build run no area code.
    Constructing = true;
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("KVX v1.3 (Preview)"));
    QFont arial(QStringLiteral("Arial"), 8);
    setFont(arial);
    setMinimumSize(800, 600);
    resize(800, 601);
    // Centres the window on the primary screen's available area. Without a screen it keeps its
    // current position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_scanner = std::make_unique<Telnet::OutputScanner>();
    Scanner = m_scanner.get();
    Telnet1Session = new Telnet::TelnetSession(this);
    Telnet1Session->setObjectName(QStringLiteral("Telnet1Session"));
    m_languages = new I18n::LanguageDispatcher(this);
    m_languages->setObjectName(QStringLiteral("siLangDispatcher1"));
    m_languages->loadBuiltInTables(); // the tables are part of the program
    m_kvxIni = std::make_unique<App::IniFile>(AppDir + QStringLiteral("kvx.ini"));
    m_scriptIni = std::make_unique<App::IniFile>(AppDir + QStringLiteral("kvxscript.ini"));
    m_nfsIni = std::make_unique<App::IniFile>(AppDir + QStringLiteral("kvxnfs.ini"));
    // The work areas are built before the frame that shows their pages.
    m_telnet = std::make_unique<TelnetArea>(TelnetArea::Dependencies{
        Telnet1Session, Scanner, m_scriptIni.get(), m_kvxIni.get(), m_languages});
    m_telnet->setObjectName(QStringLiteral("TelnetAreaControl"));
    Ftp1 = new Ftp::FtpClient(this);
    Ftp1->setObjectName(QStringLiteral("Ftp1"));
    // The box's FTP server answers at once or not at all; a silent one must not hold the
    // reconnect for ever.
    Ftp1->setTimeout(std::chrono::seconds(30));
    CommanderArea::Dependencies commander;
    commander.session = Ftp1;
    // The areas get the addresses of the window's own flags, so they share one state with the
    // LEDs, Escape and the keep-alive.
    commander.state = {&FtpConnected, &FtpBusy, &AbortRequested, &KeepAliveActive};
    commander.languages = m_languages;
    commander.appDir = AppDir;
    commander.dialogOwner = this;
    commander.translate = [this](QWidget *window) { translateWindow(window); };
    commander.engineSettings = [this] { return EngineSettings(); };
    m_commander = std::make_unique<CommanderArea>(commander);
    m_commander->setObjectName(QStringLiteral("CommanderAreaControl"));

    HTTP1 = new Web::HttpClient(this);
    HTTP1->setObjectName(QStringLiteral("HTTP1"));
    RecordingsArea::Dependencies recordings;
    recordings.session = Ftp1;
    recordings.ftpConnected = &FtpConnected;
    recordings.ftpBusy = &FtpBusy;
    recordings.abortRequested = &AbortRequested;
    recordings.remoteList = &m_commander->remoteList();
    recordings.languages = m_languages;
    recordings.appDir = AppDir;
    recordings.dialogOwner = this;
    recordings.translate = [this](QWidget *window) { translateWindow(window); };
    // The recordings folder is read from the experts page at each call, so a changed path applies
    // at once.
    recordings.recordingsFolder = [this] { return m_experts->recordingsPath(); };
    recordings.downloadFile
        = [this](const QByteArray &remote, const QString &local, bool closeAfter,
                 qint64 sizeLimit) { return DownloadFile(remote, local, closeAfter, sizeLimit); };
    recordings.uploadFile = [this](const QString &local, const QByteArray &remote, bool append) {
        return UploadFile(local, remote, append);
    };
    recordings.closeTransferFile = [this] { return CloseTransferFile(); };
    // Log lines from the recordings area appear in the commander's log.
    recordings.log = [this](const QString &line) { m_commander->appendLog(line); };
    recordings.httpGet = [this](const QByteArray &path) { return BoxHttpGet(path); };
    m_recordings = std::make_unique<RecordingsArea>(recordings);
    m_recordings->setObjectName(QStringLiteral("RecordingsAreaControl"));

    // The settings binding is built right after the frame, before loadLanguageChoice below needs
    // it.
    buildFrame();
    buildSettingsBinding();
    translateWindow(this);
    applyMessageButtonTexts();
    // This keeps the Yes, No and OK texts in step with each language switch.
    connect(m_languages, &I18n::LanguageDispatcher::languageChanged, this,
            &TForm1::applyMessageButtonTexts);
    OutBar1->setActiveGroup(AreaConfig);
    GroupBar1->setCurrentIndex(AreaConfig);

    FtpLed = new ClickPanel(QStringLiteral("FtpLed"));
    TelnetLed = new ClickPanel(QStringLiteral("TelnetLed"));
    for (ClickPanel *led : {FtpLed, TelnetLed}) {
        led->setFrameStyle(QFrame::Panel | QFrame::Raised);
        led->setColor(ledRed);
    }
    // The indicators sit in panels 2 and 3. Panel 0 shows the long date and panel 1 the time, both
    // set by Timer1Timer.
    StatusBar1->addIndicator(2, FtpLed);
    StatusBar1->addIndicator(3, TelnetLed);
    StatusBar1->setPanelText(2, QStringLiteral("FTP not connected"));
    StatusBar1->setPanelText(3, QStringLiteral("Telnet not connected"));

    connectLanguage();
    const int language = m_settings->loadLanguageChoice();
    // Combo index i maps to language i + 1: index 0 needs no switch, and index 2 activates
    // language 3.
    if (language >= 1)
        setActiveLanguage(language + 1); // a language that fails stays German

    // A box that talks without end must not fill the memory through the logs: each keeps its
    // last lines only.
    const int logLines
        = std::clamp(m_kvxIni->readInteger(QStringLiteral("System"), QStringLiteral("LogLines"),
                                           defaultLogLines),
                     100, 1000000);
    // All four memos and both areas get the same cap. For example, a stored 50 becomes 100 lines,
    // and a missing value gives defaultLogLines.
    for (QPlainTextEdit *log : {TelnetPRT, FtpPRT, ToolsMemo, SettingsMemo})
        LimitLogLines(log, logLines);
    m_connection->setLogLines(logLines);
    m_commander->setLogLines(logLines);

    connectHandlers();
    connectSessions();
    connectTelnet();
    connectWeb();
    connect(m_commander.get(), &CommanderArea::protocolLine, FtpPRT,
            &QPlainTextEdit::appendPlainText);
    connect(m_commander.get(), &CommanderArea::errorLine, m_connection.get(), &ConnectionArea::log);
    // The flag is cleared before FormCreate, so the outline-bar handlers run from there on.
    Constructing = false;
    FormCreate();
}

TForm1::~TForm1()
{
    // FormDestroy runs inside the destructor body, before any member or area is destroyed.
    FormDestroy();
}

void TForm1::connectHandlers()
{
    connect(OutBar1, &OutBar::activeGroupChanged, this, &TForm1::OutBar1Change);
    connect(OutBar1, &OutBar::itemClicked, this, [this](int group, int item) {
        if (group == OutBar1->activeGroup())
            OutBar1ButtonClick(item);
    });
    connect(GroupBar1, &QStackedWidget::currentChanged, this, &TForm1::GroupBar1Change);
    // The page controls' change handlers run where the program changes the page: the user
    // cannot, their other tabs are hidden.
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Beenden, &ClickPanel::clicked, this, &TForm1::BeendenClick);
    connect(FtpLed, &ClickPanel::clicked, this, &TForm1::FtpLedClick);
    connect(TelnetLed, &ClickPanel::clicked, this, &TForm1::TelnetLedClick);

    // An application-wide filter sees every object's events, which eventFilter needs both for key
    // preview and for dialog hides.
    qApp->installEventFilter(this);
}

void TForm1::FormCreate()
{
    for (int group = 0; group < GroupBar1->count(); ++group)
        GroupBar1->widget(group)->setWindowTitle(QString()); // the stack shows no group captions
    OutBar1->setActiveGroup(AreaConfig);
    GroupBar1->setCurrentIndex(AreaConfig);

    // Each page control starts with only its chosen page visible.
    PageControlCfg->setCurrentWidget(TabCfgLan);
    ApplyTabRule(PageControlCfg);
    m_tools->start();
    m_commander->start();
    ApplyTabRule(m_settingsArea->page());

    QStringList addresses;
    ListLocalAddresses(&addresses);
    m_connection->setLocalAddresses(addresses);

    // The timer is started last, after the areas and local addresses are set up, because
    // Timer1Timer calls into the connection and box-command areas.
    Timer1->start();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Key preview: the window sees Escape before its controls, and they still get it. The event
    // is offered again to each parent while it propagates; act on its first receiver only.
    if (event->type() == QEvent::Hide) {
        // A dialog hidden anywhere below this window sets m_ownDialogClosed. changeEvent reads and
        // clears it at the next activation to reload the settings.
        if (auto *dialog = qobject_cast<QDialog *>(watched)) {
            for (QWidget *up = dialog->parentWidget(); up; up = up->parentWidget())
                m_ownDialogClosed = m_ownDialogClosed || up == this;
        }
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        // When a control has focus, only its delivery counts; when nothing has focus, the window
        // itself counts. Copies offered to the parents are ignored.
        if (widget->window() == this && (widget == focus || (!focus && widget == this)))
            FormKeyDown(static_cast<QKeyEvent *>(event)->key());
    }
    // Returning the base result leaves the event to its normal receivers.
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormKeyDown(int key)
{
    if (key != Qt::Key_Escape)
        return;
    // A running transfer comes first: Escape only asks, then sets AbortRequested. Otherwise it
    // ends a Telnet command that is still waiting for its answer.
    if (FtpBusy) {
        if (AskYesNo(QStringLiteral("Abort Transfer?")))
            AbortRequested = true;
    } else if (m_telnet->WaitingForCommand()) {
        m_telnet->abortCommand();
    }
}

void TForm1::OutBar1Change(int group)
{
    if (Constructing)
        return;
    // Passing -1 replays the item last chosen in the new group.
    GroupBar1->setCurrentIndex(group);
    OutBar1ButtonClick(-1);
}

void TForm1::OutBar1ButtonClick(int item)
{
    if (Constructing)
        return;
    const int group = OutBar1->activeGroup();
    const bool clicked = item >= 0;
    // Item -1 restores the group's remembered item; for example, returning to Tools after item 2
    // shows item 2 again.
    const int index = clicked ? item : GroupItemIndex[group];
    QListWidget *list = OutBar1->groupList(group);
    // An index outside the list selects no row, but it is still passed to the area below.
    if (index >= 0 && index < list->count())
        list->setCurrentRow(index);

    switch (group) {
    case AreaConfig: {
        QWidget *pages[] = {TabCfgLan, TabCfgConfig, TabCfgScript, TabCfgCredits, TabPro1, TabPro2};
        // Items 0 to 5 map to the six configuration pages in order.
        if (index >= 0 && index <= 5) {
            PageControlCfg->setCurrentWidget(pages[index]);
            ApplyTabRule(PageControlCfg);
        }
        break;
    }
    case AreaTools:
        m_tools->showItem(index);
        break;
    case AreaTelnet:
        // The Telnet area gets the item's text only for a real click, not for a replay.
        m_telnet->showItem(index, clicked,
                           clicked && index < list->count() ? list->item(index)->text()
                                                            : QString());
        break;
    case AreaFtp:
        m_commander->showItem(index);
        break;
    case AreaSettings:
        m_settingsArea->showItem(index);
        break;
    default:
        break;
    }
    GroupItemIndex[group] = index;
}

void TForm1::GroupBar1Change(int group)
{
    switch (group) {
    case AreaConfig:
        m_connection->scrollLogToEnd();
        break;
    case AreaTools:
        ScrollToEnd(ToolsMemo);
        break;
    case AreaTelnet:
        // Entering Telnet passes the drives the connection page has configured, then runs the
        // width check.
        m_telnet->enter(m_connection->usbConfigured(), m_connection->cfConfigured(),
                        m_connection->hddConfigured());
        FormResize();
        break;
    case AreaFtp:
        m_commander->enter(m_connection->hddConfigured());
        m_recordings->enter(m_connection->hddConfigured());
        break;
    default:
        break;
    }
}

void TForm1::PageControlCfgChange()
{
    ApplyTabRule(PageControlCfg);
}

void TForm1::PageControlToolsChange()
{
    m_tools->PageControlToolsChange();
}

void TForm1::PageControlTNChange()
{
    m_telnet->PageControlTNChange();
}

void TForm1::PageControlFTPChange()
{
    m_commander->PageControlFTPChange();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize()
{
    // Only a width change rescales the commander, so height changes and repeated events do
    // nothing.
    if (width() == LastWidth)
        return;
    m_commander->scaleTo(width());
    LastWidth = width();
}

void TForm1::Timer1Timer()
{
    // One Now() value feeds the clock, the date and the box-command tick, so all three agree
    // within a tick.
    const QDateTime now = Now();
    TimeText = now.time().toString(QStringLiteral("HH:mm"));
    StatusBar1->setPanelText(1, TimeText);

    // On every 60th tick, one keep-alive runs when the session is connected, set to be held and
    // idle. KeepAliveActive is set around it for the areas that share the flag.
    if (++KeepAliveTicks >= 60) {
        KeepAliveTicks = 0;
        if (FtpConnected && m_connection->holdFtpSession() && !FtpBusy) {
            KeepAliveActive = true;
            KeepAlive();
            KeepAliveActive = false;
        }
    }

    // Example: "09:41" gives hour 9. The date texts are rebuilt only when the hour changes.
    const int hour = LeadingNumber(TimeText);
    if (hour != LastHour) {
        LastHour = hour;
        const QLocale locale = QLocale::system();
        LongDateText = locale.toString(now.date(), QStringLiteral("dddd, dd. MMMM yyyy"));
        ShortDateText = locale.toString(now.date(), QStringLiteral("dd.MM.yyyy"));
        StatusBar1->setPanelText(0, LongDateText);
    }
    // Last: sending the timed message waits, and the clock must be done with this tick.
    m_boxCommands->clockTick(now.time());
}

void TForm1::BeendenClick()
{
    // Running transfers are stopped first. The button gets to paint as lowered, and 200 ms pass
    // before quitting.
    AbortRequested = true;
    Beenden->setLowered(true);
    QCoreApplication::processEvents();
    waitMilliseconds(200);
    QCoreApplication::quit();
}

void TForm1::FtpLedClick()
{
    if (FtpConnected)
        return;
    // Nothing more happens when the connect fails or does not set FtpConnected.
    if (!Ftp1->connectToHost() || !FtpConnected)
        return;
    // The client returns to the last listed folder only when its name is longer than one
    // character.
    if (m_commander->remoteList().lastDir().size() > 1)
        Ftp1->cwd(
            m_commander->remoteList().lastDir()); // the box's bytes, as its PWD named the folder
    RefreshRemoteList();
}

void TForm1::TelnetLedClick()
{
    // Only the login events of the last reconnect that have not fired are still armed.
    if (!TelnetConnected && !Telnet1Session->host().isEmpty())
        Telnet1Session->connectToBox(Telnet1Session->host());
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // Settings are loaded at the first showing and after our own dialogs; switching back from
    // another program must not replace what the user typed or start a reconnect.
    const bool load = LoadCount == 0 || m_ownDialogClosed;
    m_ownDialogClosed = false;
    if (load)
        FormActivate();
}
void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing the window quits the application's event loop.
    event->accept();
    QCoreApplication::quit();
}

QString TForm1::GetText(const QString &key) const
{
    const I18n::LanguageTable *table = m_languages->table(QStringLiteral("TForm1"));
    // Returns an empty string when there is no table for this window class.
    return table ? table->GetText(key) : QString();
}

void TForm1::applyMessageButtonTexts()
{
    const I18n::LanguageTable *table = m_languages->table(QStringLiteral("TForm1"));
    if (!table)
        return;
    // The words come from the dialog-captions section, in the active language.
    const auto word = [table, this](const char *key) {
        return table->text(I18n::Section::DlgsCaptions, QString::fromLatin1(key),
                           m_languages->activeLanguage());
    };
    setMessageButtonTexts({word("Yes"), word("No"), word("OK")});
}

bool TForm1::setActiveLanguage(int language)
{
    return m_languages->setActiveLanguage(language);
}

int TForm1::activeLanguage() const
{
    return m_languages->activeLanguage();
}

void TForm1::translateWindow(QWidget *window)
{
    // Tables are looked up by the window's class name.
    const QString name = QString::fromLatin1(window->metaObject()->className());
    const auto apply = [this, window, name] {
        if (const I18n::LanguageTable *table = m_languages->table(name))
            I18n::applyLanguageTable(window, *table, m_languages->activeLanguage());
    };
    apply();
    // The windows of the main window's tree follow every switch anyway (applyLanguageToWindows).
    for (QObject *up = window; up; up = up->parent())
        if (up == this)
            return;
    // Windows outside the main window's tree follow language switches through this connection.
    // Because the window is the context object, the connection ends when the window is destroyed.
    connect(m_languages, &I18n::LanguageDispatcher::languageChanged, window, apply);
}
