// The controls of the main window, work area by work area. The pages of later work areas hold
// the controls the frame itself reads and writes; their own content is added beside them.

#include "app/clickpanel.h"
#include "app/expertspage.h"
#include "app/lineshape.h"
#include "app/outbar.h"
#include "app/panelstatusbar.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "ftp/commanderarea.h"
#include "recordings/recordingsarea.h"
#include "settings/settingsarea.h"
#include "settings/tseteditfrm.h"
#include "telnet/telnetarea.h"
#include "tools/toolsarea.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Sets the objectName that the language tables and the tests look controls up by, and returns the
// same pointer so that creating and naming a control fit in one expression.
template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Log memos are read-only and never wrap, so each logged line stays on one row; with courier set
// they get a 9-point fixed-width font, and the Monospace style hint picks a substitute when
// Courier New is missing.
QPlainTextEdit *logMemo(const char *name, bool courier = false)
{
    auto *memo = named(new QPlainTextEdit, name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (courier) {
        QFont font(QStringLiteral("Courier New"));
        font.setStyleHint(QFont::Monospace);
        font.setPointSize(9);
        memo->setFont(font);
    }
    return memo;
}

// Appends an empty named page as the last tab, so tabs appear in call order; the caller fills the
// page afterwards.
QWidget *page(QTabWidget *control, const char *name, const QString &caption)
{
    auto *widget = named(new QWidget, name);
    control->addTab(widget, caption);
    return widget;
}

QTabWidget *pageControl(const char *name)
{
    auto *control = named(new QTabWidget, name);
    control->setDocumentMode(false);
    return control;
}

} // namespace

// Stacks a 33-pixel title strip, then the 122-pixel outlook bar beside the stacked work areas,
// then a status bar whose five panels are 250, 70, 160, 160 and 160 pixels wide.
void TForm1::buildFrame()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    DCBorderedPanel1 = named(new QFrame, "DCBorderedPanel1");
    DCBorderedPanel1->setFixedHeight(33);
    DCBorderedPanel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    DCBorderedPanel1->setAutoFillBackground(true);
    QPalette titlePalette = DCBorderedPanel1->palette();
    titlePalette.setColor(QPalette::Window, QColor(0xe4, 0xe8, 0xf0));
    DCBorderedPanel1->setPalette(titlePalette);
    auto *titleRow = new QHBoxLayout(DCBorderedPanel1);
    titleRow->setContentsMargins(10, 2, 4, 2);
    Label29 = named(new QLabel(QStringLiteral("Korvex Control")), "Label29");
    QFont titleFont(QStringLiteral("Arial"), 12, QFont::Bold);
    Label29->setFont(titleFont);
    QPalette navy = Label29->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label29->setPalette(navy);
    titleRow->addWidget(Label29);
    titleRow->addStretch(1);
    // RC and Web-IF start hidden; only Beenden is visible in the title strip after the build.
    ShowRC = new ClickPanel(QStringLiteral("ShowRC"), QStringLiteral("RC"));
    ShowWI = new ClickPanel(QStringLiteral("ShowWI"), QStringLiteral("Web-IF"));
    Beenden = new ClickPanel(QStringLiteral("Beenden"), QStringLiteral("Beenden"));
    for (ClickPanel *panel : {ShowRC, ShowWI, Beenden}) {
        panel->setFixedSize(72, 25);
        titleRow->addWidget(panel);
    }
    ShowRC->hide();
    ShowWI->hide();
    outer->addWidget(DCBorderedPanel1);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    OutBar1 = named(new OutBar, "OutBar1");
    OutBar1->setFixedWidth(122);
    GroupBar1 = named(new QStackedWidget, "GroupBar1");
    body->addWidget(OutBar1);
    body->addWidget(GroupBar1, 1);
    outer->addLayout(body, 1);

    StatusBar1 = named(new PanelStatusBar({250, 70, 160, 160, 160}), "StatusBar1");
    outer->addWidget(StatusBar1);
    setCentralWidget(central);

    const auto icon
        = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };
    using I = OutBar::Item;
    // Groups are added in Area order (Konfiguration 0 through Settings 4), and the build calls
    // below push one page each onto GroupBar1 in that same order, so a group index doubles as the
    // stack index, as in setActiveGroup(AreaConfig) with setCurrentIndex(AreaConfig).
    OutBar1->addGroup(QStringLiteral("DCOutBarGroup10"), QStringLiteral("Konfiguration"),
                      QStringLiteral("OutBarListConf"),
                      {I{QStringLiteral("Netzwerk"), icon(QStyle::SP_DriveNetIcon)},
                       I{QStringLiteral("Experts"), icon(QStyle::SP_FileDialogDetailedView)},
                       I{QStringLiteral("Scripte"), icon(QStyle::SP_FileDialogContentsView)},
                       I{QStringLiteral("Credits"), icon(QStyle::SP_MessageBoxInformation)},
                       I{QStringLiteral("Telnet Protocol"), icon(QStyle::SP_FileIcon)},
                       I{QStringLiteral("FTP Protocol"), icon(QStyle::SP_FileIcon)}});
    OutBar1->addGroup(QStringLiteral("DCOutBarGroup2"), QStringLiteral("Tools"),
                      QStringLiteral("OutBarListTool"),
                      {I{QStringLiteral("Update Image"), icon(QStyle::SP_BrowserReload)},
                       I{QStringLiteral("Kommando senden"), icon(QStyle::SP_CommandLink)},
                       I{QStringLiteral("NFS-Mount"), icon(QStyle::SP_DriveNetIcon)},
                       I{QStringLiteral("Backup System"), icon(QStyle::SP_DriveHDIcon)},
                       I{QStringLiteral("Addons"), icon(QStyle::SP_FileDialogNewFolder)}});
    OutBar1->addGroup(QStringLiteral("DCOutBarGroup3"), QStringLiteral("Telnet"),
                      QStringLiteral("OutBarListTeln"),
                      {I{QStringLiteral("Mount"), icon(QStyle::SP_DriveCDIcon)},
                       I{QStringLiteral("Unmount"), icon(QStyle::SP_ArrowUp)},
                       I{QStringLiteral("Format"), icon(QStyle::SP_TrashIcon)},
                       I{QStringLiteral("User Scripts"), icon(QStyle::SP_FileDialogListView)}});
    OutBar1->addGroup(QStringLiteral("DCOutBarGroup4"), QStringLiteral("FTP"),
                      QStringLiteral("OutBarListFtpR"),
                      {I{QStringLiteral("Commander"), icon(QStyle::SP_DirIcon)},
                       I{QStringLiteral("Recordings"), icon(QStyle::SP_MediaPlay)}});
    OutBar1->addGroup(QStringLiteral("DCOutBarGroup5"), QStringLiteral("Settings"),
                      QStringLiteral("OutBarListWebB"),
                      {I{QStringLiteral("Backup/Restore"), icon(QStyle::SP_DialogSaveButton)}});

    // These dereference m_telnet, m_commander and m_recordings, so those areas must already exist
    // when buildFrame runs; buildSettingsArea also reads m_commander's remote list and must stay
    // after buildFtpArea.
    buildConfigArea();
    buildToolsArea();
    buildTelnetArea();
    buildFtpArea();
    buildSettingsArea();

    // Only the one-second interval is set here; the timer is not started in this function.
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
}

void TForm1::buildConfigArea()
{
    // The six tabs follow the six items of the Konfiguration group in the outlook bar.
    PageControlCfg = pageControl("PageControlCfg");
    TabCfgLan = page(PageControlCfg, "TabCfgLan", QStringLiteral("Netzwerk"));
    TabCfgConfig = page(PageControlCfg, "TabCfgConfig", QStringLiteral("Experts"));
    TabCfgScript = page(PageControlCfg, "TabCfgScript", QStringLiteral("Scripts"));
    TabCfgCredits = page(PageControlCfg, "TabCfgCredits", QStringLiteral("Credits"));
    TabPro1 = page(PageControlCfg, "TabPro1", QStringLiteral("Telnet Protocol"));
    TabPro2 = page(PageControlCfg, "TabPro2", QStringLiteral("FTP Protocol"));

    auto fill = [](QWidget *target, QWidget *content) {
        auto *layout = new QVBoxLayout(target);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->addWidget(content);
    };
    // The protocol memos are made before ConnectionArea because it receives them; the same widgets
    // are then placed on the Telnet Protocol and FTP Protocol tabs.
    TelnetPRT = logMemo("TelnetPRT", true);
    FtpPRT = logMemo("FtpPRT", true);
    // The session pointers and m_languages are passed with whatever values they hold at this
    // moment, so they must be set before buildFrame.
    m_connection = std::make_unique<ConnectionArea>(
        ConnectionArea::Dependencies{Telnet1Session, Ftp1, HTTP1, TelnetPRT, FtpPRT, m_languages});
    m_connection->setObjectName(QStringLiteral("ConnectionAreaControl"));
    fill(TabCfgLan, m_connection->page());
    m_experts = std::make_unique<ExpertsPage>();
    fill(TabCfgConfig, m_experts->page());
    // The Scripts tab shows the page owned by the Telnet area rather than a widget built here.
    fill(TabCfgScript, buildScriptsPage());
    fill(TabCfgCredits, buildCreditsPage());
    fill(TabPro1, TelnetPRT);
    fill(TabPro2, FtpPRT);
    GroupBar1->addWidget(PageControlCfg);
}

QWidget *TForm1::buildScriptsPage()
{
    return m_telnet->scriptsPage(); // the Telnet area edits kvxscript.ini here
}

QWidget *TForm1::buildCreditsPage()
{
    auto *content = named(new QLabel, "CreditsText");
    content->setAlignment(Qt::AlignCenter);
    content->setWordWrap(true);
    content->setText(QStringLiteral(
        "<p style='font-size:14pt'><b>KVX v1.3 (Preview)</b></p>"
        "<p>Korvex Control: Konfiguration, Scripte, Dateien, Aufnahmen und Settings der "
        "Korvex-Box von einem PC aus.</p>"
        "<p>Das KVX-Team</p>"
        "<p>Dank an alle, die getestet, übersetzt und Fehler gemeldet haben.<br>"
        "Gebaut mit Qt und libvterm.</p>"));
    return content;
}

void TForm1::buildToolsArea()
{
    // buildToolsPage comes first because m_tools and its memo are read straight afterwards.
    buildToolsPage();
    QWidget *area = m_tools->page();
    ToolsMemo = m_tools->memo();

    // Runs once the tools page exists and before that page is added to GroupBar1.
    buildWebArea(); // the Kommando senden page

    GroupBar1->addWidget(area);
}

void TForm1::buildTelnetArea()
{
    GroupBar1->addWidget(m_telnet->page());
}

void TForm1::buildFtpArea()
{
    // findChild searches the whole subtree, not only direct children; when no TabRecordings
    // exists, the Recordings page is placed nowhere.
    GroupBar1->addWidget(m_commander->page());
    // The Recordings page fills the commander's tab of that name.
    if (auto *tab = m_commander->page()->findChild<QWidget *>(QStringLiteral("TabRecordings")))
        tab->layout()->addWidget(m_recordings->page());
}

void TForm1::buildSettingsArea()
{
    // The flags are passed as pointers into this window and the global, so the settings area sees
    // their current values; appDir is copied, so it keeps AppDir as it is now.
    SettingsArea::Dependencies settings;
    settings.ftpConnected = &FtpConnected;
    settings.abortRequested = &AbortRequested;
    settings.restartPending = &RestartPending;
    settings.ini = m_kvxIni.get();
    settings.appDir = AppDir;
    settings.languages = m_languages;
    settings.session = Ftp1;
    // The remote list is taken by address, so the settings area reads the commander's live list,
    // which RefreshRemoteList updates.
    settings.remoteList = &m_commander->remoteList();
    settings.refreshRemoteList = [this] { m_commander->RefreshRemoteList(); };
    settings.runTransfer = [this](const Ftp::TransferJob &job) { return RunTransfer(job); };
    // True only when "reboot" was sent and the FTP session is connected again after the countdown;
    // when RestartBox fails, FtpConnected is not consulted.
    settings.rebootBox = [this] {
        return RestartBox(QStringLiteral("Initiate restart to activate new settings..."))
               && FtpConnected;
    };
    // Reads ShortDateText at each call, so the settings area gets the date as of the last clock
    // update.
    settings.today = [this] { return ShortDateText; };
    // Searches only direct children, on every call; it yields nullptr while no TSetEditFrm is
    // open.
    settings.editor
        = [this] { return findChild<TSetEditFrm *>(QString(), Qt::FindDirectChildrenOnly); };
    m_settingsArea = std::make_unique<SettingsArea>(settings);
    m_settingsArea->setObjectName(QStringLiteral("SettingsAreaControl"));
    // SettingsMemo points into the area's page, so it stays valid only while m_settingsArea
    // exists.
    SettingsMemo = m_settingsArea->memo();
    GroupBar1->addWidget(m_settingsArea->page());
}
