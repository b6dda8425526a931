// The controls of the main window, work area by work area. The pages of later work areas hold
// the controls the frame itself reads and writes; their own content is added beside them.

#include "clickpanel.h"
#include "commanderarea.h"
#include "lineshape.h"
#include "outbar.h"
#include "panelstatusbar.h"
#include "telnetarea.h"
#include "tform1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *label(const QString &text, QWidget *parent = nullptr)
{
    return new QLabel(text, parent);
}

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

// Simple pictures for the network diagram, drawn once so the program needs no image files.
QPixmap devicePicture(int kind)
{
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

QLabel *picture(const char *name, int kind, QWidget *parent, int x, int y)
{
    auto *image = named(new QLabel(parent), name);
    image->setPixmap(devicePicture(kind));
    image->setGeometry(x, y, 48, 40);
    return image;
}

QLabel *caption(const char *name, const QString &text, QWidget *parent, int x, int y)
{
    auto *title = named(new QLabel(text, parent), name);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title->setGeometry(qMax(0, x - 26), y, 100, 16);
    return title;
}

LineShape *line(const char *name, QWidget *parent, const QRect &geometry)
{
    auto *shape = new LineShape(QLatin1String(name), parent);
    shape->setGeometry(geometry);
    return shape;
}

} // namespace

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

    const auto icon = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };
    using I = OutBar::Item;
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

    buildConfigArea();
    buildToolsArea();
    buildTelnetArea();
    buildFtpArea();
    buildSettingsArea();

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
}

void TForm1::buildConfigArea()
{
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
    fill(TabCfgLan, buildNetworkPage());
    fill(TabCfgConfig, buildExpertsPage());
    fill(TabCfgScript, buildScriptsPage());
    fill(TabCfgCredits, buildCreditsPage());
    TelnetPRT = logMemo("TelnetPRT", true);
    FtpPRT = logMemo("FtpPRT", true);
    fill(TabPro1, TelnetPRT);
    fill(TabPro2, FtpPRT);
    GroupBar1->addWidget(PageControlCfg);
}

QWidget *TForm1::buildNetworkPage()
{
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    auto *kind = named(new QGroupBox(QStringLiteral("Verbindungsart")), "CfgGrpVerbindungsart");
    auto *kindLayout = new QVBoxLayout(kind);
    CfgV1 = named(new QRadioButton(QStringLiteral("Direkt Crossover")), "CfgV1");
    CfgV2 = named(new QRadioButton(QStringLiteral("Switch / Hub")), "CfgV2");
    CfgV3 = named(new QRadioButton(QStringLiteral("Router")), "CfgV3");
    CfgV1->setChecked(true);
    for (QRadioButton *button : {CfgV1, CfgV2, CfgV3})
        kindLayout->addWidget(button);

    auto *drives = named(new QGroupBox(QStringLiteral("Ausstattung")), "CfgGrpAusstattung");
    auto *drivesLayout = new QVBoxLayout(drives);
    CfgHDD = named(new QCheckBox(QStringLiteral("Festplatte")), "CfgHDD");
    CfgCF = named(new QCheckBox(QStringLiteral("CardFlash")), "CfgCF");
    CfgUSB = named(new QCheckBox(QStringLiteral("USB-Stick")), "CfgUSB");
    for (QCheckBox *box : {CfgHDD, CfgCF, CfgUSB})
        drivesLayout->addWidget(box);

    // The diagram: PC left, box right, router or switch in the middle above the junction.
    auto *diagram = named(new QFrame, "CfgDiagram");
    diagram->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    diagram->setFixedSize(270, 130);
    diagram->setAutoFillBackground(true);
    QPalette white = diagram->palette();
    white.setColor(QPalette::Window, Qt::white);
    diagram->setPalette(white);
    CfgK0 = line("CfgK0", diagram, QRect(76, 92, 134, 3));
    CfgK1 = line("CfgK1", diagram, QRect(76, 92, 67, 3));
    CfgK2 = line("CfgK2", diagram, QRect(143, 92, 67, 3));
    CfgK3 = line("CfgK3", diagram, QRect(142, 70, 3, 22));
    CfgK4 = line("CfgK4", diagram, QRect(142, 52, 3, 18));
    CfgImage1 = picture("CfgImage1", 0, diagram, 28, 74);
    CfgImage2 = picture("CfgImage2", 1, diagram, 210, 74);
    CfgImage3 = picture("CfgImage3", 2, diagram, 120, 12);
    CfgTitel1 = caption("CfgTitel1", QStringLiteral("Dieser Computer"), diagram, 28, 112);
    CfgTitel2 = caption("CfgTitel2", QStringLiteral("Korvex"), diagram, 210, 112);
    CfgTitel3 = caption("CfgTitel3", QStringLiteral("Router"), diagram, 120, 0);

    CfgStatus = named(new QLabel(QStringLiteral("Netzwerk nicht OK!")), "CfgStatus");
    QFont statusFont(QStringLiteral("Arial"), 16, QFont::Bold);
    CfgStatus->setFont(statusFont);
    QPalette navy = CfgStatus->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    CfgStatus->setPalette(navy);
    CfgStatus->setAlignment(Qt::AlignCenter);
    CfgStatus->setWordWrap(true);
    CfgReconnect = named(new QPushButton(QStringLiteral("Reconnect")), "CfgReconnect");
    auto *statusBox = new QVBoxLayout;
    statusBox->addStretch(1);
    statusBox->addWidget(CfgStatus);
    statusBox->addSpacing(6);
    statusBox->addWidget(CfgReconnect, 0, Qt::AlignHCenter);
    statusBox->addStretch(1);

    auto *top = new QHBoxLayout;
    auto *kindAndDrives = new QVBoxLayout;
    kindAndDrives->addWidget(kind);
    kindAndDrives->addWidget(drives);
    top->addLayout(kindAndDrives);
    top->addWidget(diagram, 0, Qt::AlignTop);
    top->addLayout(statusBox, 1);
    grid->addLayout(top, 0, 0, 1, 3);

    auto *addresses = named(new QGroupBox(QStringLiteral("IP-Adressen")), "CfgGrpIP");
    auto *addressForm = new QGridLayout(addresses);
    CfgLocalIP = named(new QComboBox, "CfgLocalIP");
    CfgBoxIP = named(new QLineEdit(QStringLiteral("192.168.0.123")), "CfgBoxIP");
    CfgRouterIP = named(new QLineEdit(QStringLiteral("192.168.1.254")), "CfgRouterIP");
    CfgSucheBox = named(new QPushButton(QStringLiteral("Suchen")), "CfgSucheBox");
    CfgSucheRouter = named(new QPushButton(QStringLiteral("Suchen")), "CfgSucheRouter");
    addressForm->addWidget(named(label(QStringLiteral("Dieser PC:")), "CfgLblLocalIP"), 0, 0);
    addressForm->addWidget(CfgLocalIP, 0, 1);
    addressForm->addWidget(named(label(QStringLiteral("Korvex:")), "CfgLblBoxIP"), 1, 0);
    addressForm->addWidget(CfgBoxIP, 1, 1);
    addressForm->addWidget(CfgSucheBox, 1, 2);
    addressForm->addWidget(named(label(QStringLiteral("Router:")), "CfgLblRouterIP"), 2, 0);
    addressForm->addWidget(CfgRouterIP, 2, 1);
    addressForm->addWidget(CfgSucheRouter, 2, 2);

    auto loginGroup = [](const char *name, const QString &title, QLineEdit *&user,
                         const char *userName, QLineEdit *&password, const char *passName,
                         const QString &defaultUser, const QString &defaultPassword) {
        auto *group = named(new QGroupBox(title), name);
        auto *form = new QFormLayout(group);
        user = named(new QLineEdit(defaultUser), userName);
        password = named(new QLineEdit(defaultPassword), passName);
        password->setEchoMode(QLineEdit::Password);
        const QString suffix = QLatin1String(userName).right(1); // T or F
        form->addRow(named(label(QStringLiteral("Name:")), qPrintable("CfgLblName" + suffix)), user);
        form->addRow(named(label(QStringLiteral("Passw:")), qPrintable("CfgLblPass" + suffix)),
                     password);
        return group;
    };
    auto *telnetLogin = loginGroup("CfgGrpLoginTelnet", QStringLiteral("Login Telnet"), CfgNameT,
                                   "CfgNameT", CfgPassT, "CfgPassT", QStringLiteral("root"), {});
    auto *ftpLogin = loginGroup("CfgGrpLoginFtp", QStringLiteral("Login FTP"), CfgNameF, "CfgNameF",
                                CfgPassF, "CfgPassF", QStringLiteral("root"),
                                QStringLiteral("plover"));

    auto *system = named(new QGroupBox(QStringLiteral("System")), "CfgGrpSystem");
    auto *systemLayout = new QGridLayout(system);
    FTPHold = named(new QCheckBox(QStringLiteral("FTP Verbindung halten")), "FTPHold");
    FTPHold->setChecked(true);
    CfgSaveSize = named(new QCheckBox(QStringLiteral("Fenstergrösse merken")), "CfgSaveSize");
    HTTPLogin = named(new QCheckBox(QStringLiteral("HTTP Login")), "HTTPLogin");
    HTTPLogin->hide();
    CfgLangLabel = named(new QLabel(QStringLiteral("Sprache:")), "CfgLangLabel");
    CfgLang = named(new QComboBox, "CfgLang");
    CfgLang->addItems({QStringLiteral("Deutsch"), QStringLiteral("English"),
                       QStringLiteral("Nederlands"), QStringLiteral("Français"),
                       QStringLiteral("Italiano"), QStringLiteral("Polski"),
                       QStringLiteral("Spain"), QStringLiteral("Czech")});
    CfgLang->setCurrentIndex(0);
    systemLayout->addWidget(FTPHold, 0, 0, 1, 2);
    systemLayout->addWidget(CfgSaveSize, 1, 0, 1, 2);
    systemLayout->addWidget(HTTPLogin, 2, 0, 1, 2);
    systemLayout->addWidget(CfgLangLabel, 3, 0);
    systemLayout->addWidget(CfgLang, 3, 1);

    grid->addWidget(addresses, 1, 0);
    auto *logins = new QVBoxLayout;
    logins->addWidget(telnetLogin);
    logins->addWidget(ftpLogin);
    grid->addLayout(logins, 1, 1);
    grid->addWidget(system, 1, 2, Qt::AlignTop);

    grid->addWidget(named(label(QStringLiteral("Protokoll:")), "CfgLblProtokoll"), 2, 0, 1, 3);
    CfgProtokoll = logMemo("CfgProtokoll", true);
    grid->addWidget(CfgProtokoll, 3, 0, 1, 3);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 2);
    return content;
}

QWidget *TForm1::buildExpertsPage()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *box = named(new QGroupBox(QStringLiteral("Korvex (used in the future)")),
                      "CfgGrpKorvex");
    auto *boxLayout = new QVBoxLayout(box);
    // The paths come with the box model; the user cannot switch automatic configuration off.
    auto *autoPanel = named(new QWidget, "CfgAutoPanel");
    auto *autoLayout = new QHBoxLayout(autoPanel);
    autoLayout->setContentsMargins(0, 0, 0, 0);
    CfgAuto = named(new QCheckBox(QStringLiteral("Autoconfig")), "CfgAuto");
    CfgAuto->setChecked(true);
    autoLayout->addWidget(CfgAuto);
    autoPanel->setEnabled(false);
    boxLayout->addWidget(autoPanel);
    auto *form = new QFormLayout;
    PathRecordings = named(new QLineEdit(QStringLiteral("/mnt/hd")), "PathRecordings");
    PathSatellites = named(new QLineEdit(QStringLiteral("/var/share/dvb2001")), "PathSatellites");
    PathBouquets = named(new QLineEdit(QStringLiteral("/dev/shm")), "PathBouquets");
    PathPlugins = named(new QLineEdit(QStringLiteral("/mnt/usb")), "PathPlugins");
    form->addRow(named(label(QStringLiteral("Path Recordings:")), "CfgLblPathRecordings"),
                 PathRecordings);
    form->addRow(named(label(QStringLiteral("Path settings:")), "CfgLblPathSatellites"),
                 PathSatellites);
    form->addRow(named(label(QStringLiteral("Path tmp:")), "CfgLblPathBouquets"), PathBouquets);
    form->addRow(named(label(QStringLiteral("Path USB:")), "CfgLblPathPlugins"), PathPlugins);
    boxLayout->addLayout(form);
    layout->addWidget(box);

    auto *pc = named(new QGroupBox(QStringLiteral("PC")), "CfgGrpPC");
    auto *pcLayout = new QVBoxLayout(pc);
    Browser1 = named(new QRadioButton(QStringLiteral("Standard Browser des Systems benutzen")),
                     "Browser1");
    Browser2 = named(new QRadioButton(QStringLiteral("Internen Browser im KVX benutzen")),
                     "Browser2");
    Browser1->setChecked(true);
    pcLayout->addWidget(Browser1);
    pcLayout->addWidget(Browser2);
    auto *portRow = new QHBoxLayout;
    WebPort = named(new QLineEdit(QStringLiteral("80")), "WebPort");
    WebPort->setMaxLength(5);
    WebPort->setValidator(new QIntValidator(0, 99999, WebPort));
    WebPort->setFixedWidth(60);
    portRow->addWidget(named(label(QStringLiteral("Portadresse für das Web-Interface::")),
                             "CfgLblWebPort"));
    portRow->addWidget(WebPort);
    portRow->addStretch(1);
    pcLayout->addLayout(portRow);
    layout->addWidget(pc);
    layout->addStretch(1);
    return content;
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
    auto *area = named(new QWidget, "ToolsArea");
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControlTools = pageControl("PageControlTools");
    TabTools2 = page(PageControlTools, "TabTools2", QStringLiteral("TFTP Image-Update"));
    TabTools3 = page(PageControlTools, "TabTools3", QStringLiteral("Kommando senden"));
    TabTools5 = page(PageControlTools, "TabTools5", QStringLiteral("NFS-Mount"));
    TabTools6 = page(PageControlTools, "TabTools6", QStringLiteral("Backup System"));
    TabTools7 = page(PageControlTools, "TabTools7", QStringLiteral("Addons"));

    // The timed on-screen message: its checkbox and time are read by the clock.
    auto *commandLayout = new QGridLayout(TabTools3);
    TimerAktiv = named(new QCheckBox(QStringLiteral("Zeitgesteuert")), "TimerAktiv");
    TimerAktiv->setFixedWidth(94);
    TimerZeit = named(new QLineEdit(QStringLiteral("00:00")), "TimerZeit");
    TimerZeit->setInputMask(QStringLiteral("99:99"));
    TimerZeit->setFixedWidth(60);
    // Nothing sends the message yet: the box must not look armed.
    TimerAktiv->setEnabled(false);
    TimerZeit->setEnabled(false);
    commandLayout->addWidget(TimerAktiv, 0, 0);
    commandLayout->addWidget(TimerZeit, 0, 1);
    commandLayout->setColumnStretch(2, 1);
    commandLayout->setRowStretch(1, 1);

    auto *nfsLayout = new QVBoxLayout(TabTools5);
    NFSListe = named(new QTreeWidget, "NFSListe");
    NFSListe->setHeaderLabels({QStringLiteral("No"), QStringLiteral("Name")});
    NFSListe->setRootIsDecorated(false);
    for (int i = 1; i <= 5; ++i) {
        auto *row = new QTreeWidgetItem(NFSListe, {QString::number(i), QString()});
        row->setCheckState(0, Qt::Unchecked);
    }
    nfsLayout->addWidget(NFSListe);

    auto *backupLayout = new QVBoxLayout(TabTools6);
    BackupControl = pageControl("BackupControl");
    TabBackup1 = page(BackupControl, "TabBackup1", QStringLiteral("Backup USB/CF"));
    TabBackup2 = page(BackupControl, "TabBackup2", QStringLiteral("Backup Filesystem"));
    TabBackup3 = page(BackupControl, "TabBackup3", QStringLiteral("Backup Image"));
    backupLayout->addWidget(BackupControl);

    layout->addWidget(PageControlTools, 3);
    layout->addWidget(named(label(QStringLiteral("Protokoll")), "ToolsLblProtokoll"));
    ToolsMemo = logMemo("ToolsMemo", true);
    layout->addWidget(ToolsMemo, 2);
    GroupBar1->addWidget(area);
}

void TForm1::buildTelnetArea()
{
    GroupBar1->addWidget(m_telnet->page());
}

void TForm1::buildFtpArea()
{
    GroupBar1->addWidget(m_commander->page());
}

void TForm1::buildSettingsArea()
{
    PageControlSE = pageControl("PageControlSE");
    TabSE1 = page(PageControlSE, "TabSE1", QStringLiteral("Backup / Restore"));
    auto *layout = new QGridLayout(TabSE1);
    SettingsBname = named(new QComboBox, "SettingsBname");
    SettingsMemo = logMemo("SettingsMemo", true);
    layout->addWidget(named(label(QStringLiteral("Backup:")), "SettingsLblName"), 0, 0);
    layout->addWidget(SettingsBname, 0, 1);
    layout->addWidget(SettingsMemo, 1, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
    GroupBar1->addWidget(PageControlSE);
}
