// Loading kvx.ini into the controls at activation and writing it back at exit.

#include "inifile.h"
#include "outbar.h"
#include "telnetarea.h"
#include "tform1.h"
#include "textconv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

const QString System = QStringLiteral("System");
const QString Network = QStringLiteral("Network");
const QString Drives = QStringLiteral("Drives");
const QString Telnet = QStringLiteral("Telnet");
const QString FtpSection = QStringLiteral("FTP");

// Setting a box to another state counts as the user's click: its handler marks the setting for
// saving, so a loaded value that differs from the form default is written back at exit.
void setCheckedAsClick(QAbstractButton *button, bool checked)
{
    if (button->isChecked() != checked)
        button->click();
}

} // namespace

void TForm1::FormActivate()
{
    if (FtpConnected || RestartPending || m_loading || m_destroyed)
        return;
    // The reconnect at the end waits with the window alive; a new activation meanwhile must
    // not start a second load.
    m_loading = true;
    const auto done = qScopeGuard([this] { m_loading = false; });
    ++LoadCount;

    OutBar1->setActiveGroup(AreaConfig);
    GroupBar1->setCurrentIndex(AreaConfig);
    PageControlCfg->setCurrentWidget(TabCfgLan);
    ApplyTabRule(PageControlCfg);
    Timer1Timer();
    QCoreApplication::processEvents();

    CfgLang->setCurrentIndex(0);
    CfgBoxIP->clear();
    CfgRouterIP->clear();
    setCheckedAsClick(CfgV1, true);

    loadSettings();

    CfgLang->setCurrentIndex(activeLanguage() - 1);
    FTPLocalTree->clear();
    FTPLocalTree->addItem(LocalFTPDirectory);
    loadScripts();

    CfgV1Click(nullptr);
    if (ReconnectOnLoad)
        CfgReconnectClick(nullptr);
}

void TForm1::loadSettings()
{
    IniFile &ini = *m_kvxIni;
    const int lanType = ini.readInteger(Network, QStringLiteral("LanType"), 0);
    setCheckedAsClick(lanType == 0 ? CfgV1 : lanType == 1 ? CfgV2 : CfgV3, true);
    setCheckedAsClick(FTPHold, ini.readBool(Network, QStringLiteral("FTPHold"), true));
    setCheckedAsClick(HTTPLogin, ini.readBool(Network, QStringLiteral("HTTPLogin"), false));
    setCheckedAsClick(CfgHDD, ini.readInteger(Drives, QStringLiteral("HDD"), 0) != 0);
    setCheckedAsClick(CfgCF, ini.readInteger(Drives, QStringLiteral("CF"), 0) != 0);
    setCheckedAsClick(CfgUSB, ini.readInteger(Drives, QStringLiteral("USB"), 0) != 0);
    CfgNameT->setText(ini.readString(Telnet, QStringLiteral("Login"), QStringLiteral("root")));
    CfgPassT->setText(ini.readString(Telnet, QStringLiteral("Password")));
    CfgNameF->setText(ini.readString(FtpSection, QStringLiteral("Login"), QStringLiteral("root")));
    CfgPassF->setText(ini.readString(FtpSection, QStringLiteral("Password"), QStringLiteral("plover")));
    CfgBoxIP->setText(
        ini.readString(Network, QStringLiteral("KorvexIP"), QStringLiteral("192.168.0.123")));
    CfgRouterIP->setText(ini.readString(Network, QStringLiteral("RouterIP")));
    WebPort->setText(QString::number(ini.readInteger(Network, QStringLiteral("WebPort"), 80)));
    PacketDelay = ini.readInteger(Network, QStringLiteral("PacketDelay"), 0);
    const int local = CfgLocalIP->findText(ini.readString(Network, QStringLiteral("LocalIP")),
                                           Qt::MatchExactly);
    if (local >= 0)
        CfgLocalIP->setCurrentIndex(local);
    m_telnet->setFontFamily(
        ini.readString(Telnet, QStringLiteral("FontName"), QStringLiteral("Fixedsys")));
    LocalFTPDirectory = ini.readString(Network, QStringLiteral("LastPath"), QStringLiteral("c:\\"));
    MoviePath->setText(ini.readString(Network, QStringLiteral("MoviePath"), QStringLiteral("c:\\")));
    FtpListAll = ini.readBool(Network, QStringLiteral("FTPListAll"), false);

    CfgAuto->setChecked(ini.readBool(System, QStringLiteral("ModelAuto"), true));
    if (!CfgAuto->isChecked()) {
        PathRecordings->setText(
            ini.readString(System, QStringLiteral("PathRecordings"), QStringLiteral("/hdd/movie")));
        PathSatellites->setText(
            ini.readString(System, QStringLiteral("PathSatellites"), QStringLiteral("/var/etc")));
        PathBouquets->setText(ini.readString(System, QStringLiteral("PathBouquets"),
                                             QStringLiteral("/var/tuxbox/config/enigma")));
        PathPlugins->setText(ini.readString(System, QStringLiteral("PathPlugins"),
                                            QStringLiteral("/var/tuxbox/plugins")));
    }
    CfgAutoClick();

    CfgSaveSize->setChecked(ini.readBool(System, QStringLiteral("SaveSize"), false));
    if (CfgSaveSize->isChecked()) {
        move(ini.readInteger(System, QStringLiteral("Left"), 0),
             ini.readInteger(System, QStringLiteral("Top"), 0));
        resize(ini.readInteger(System, QStringLiteral("Width"), 800),
               ini.readInteger(System, QStringLiteral("Height"), 600));
    }
    setCheckedAsClick(ini.readInteger(System, QStringLiteral("Browser"), 0) == 0 ? Browser1
                                                                                  : Browser2,
                      true);
}

void TForm1::loadScripts()
{
    m_telnet->loadScripts();
}

void TForm1::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    Timer1->stop();
    AbortRequested = true;
    CloseSessions();

    if (NfsChecksDirty) {
        for (int i = 1; i <= 5 && i <= NFSListe->topLevelItemCount(); ++i)
            m_nfsIni->writeBool(QStringLiteral("MOUNTPOINT_%1").arg(i), QStringLiteral("Checked"),
                                NFSListe->topLevelItem(i - 1)->checkState(0) == Qt::Checked);
        NfsChecksDirty = false;
    }
    m_nfsIni.reset();
    // kvxscript.ini stays open until the Telnet area is gone: a memo that loses the focus
    // while the window closes still stores its lines.

    saveSettings();
    m_kvxIni.reset();
}

void TForm1::saveSettings()
{
    IniFile &ini = *m_kvxIni;
    ini.writeString(Network, QStringLiteral("LastPath"), LocalFTPDirectory);
    ini.writeString(Network, QStringLiteral("MoviePath"), MoviePath->text());
    ini.writeInteger(Network, QStringLiteral("PacketDelay"), PacketDelay);
    if (LanTypeDirty)
        ini.writeInteger(Network, QStringLiteral("LanType"),
                         CfgV1->isChecked() ? 0 : CfgV2->isChecked() ? 1 : 2);
    if (DrivesDirty) {
        ini.writeInteger(Drives, QStringLiteral("HDD"), CfgHDD->isChecked() ? 1 : 0);
        ini.writeInteger(Drives, QStringLiteral("CF"), CfgCF->isChecked() ? 1 : 0);
        ini.writeInteger(Drives, QStringLiteral("USB"), CfgUSB->isChecked() ? 1 : 0);
    }
    if (NetOptionsDirty) {
        ini.writeBool(Network, QStringLiteral("FTPHold"), FTPHold->isChecked());
        ini.writeBool(Network, QStringLiteral("HTTPLogin"), HTTPLogin->isChecked());
    }
    const std::tuple<QLineEdit *, const QString &, const char *> logins[] = {
        {CfgNameT, Telnet, "Login"},      {CfgPassT, Telnet, "Password"},
        {CfgNameF, FtpSection, "Login"},         {CfgPassF, FtpSection, "Password"},
        {CfgBoxIP, Network, "KorvexIP"}, {CfgRouterIP, Network, "RouterIP"}};
    for (const auto &[field, section, key] : logins) {
        if (field->isModified())
            ini.writeString(section, QLatin1String(key), field->text());
    }
    if (CfgLocalIP->count() > 0)
        ini.writeString(Network, QStringLiteral("LocalIP"), CfgLocalIP->currentText());
    if (WebPort->isModified())
        ini.writeInteger(Network, QStringLiteral("WebPort"), LeadingNumber(WebPort->text()));
    if (ModelAutoDirty)
        ini.writeBool(System, QStringLiteral("ModelAuto"), CfgAuto->isChecked());
    const std::pair<QLineEdit *, const char *> paths[] = {{PathRecordings, "PathRecordings"},
                                                          {PathSatellites, "PathSatellites"},
                                                          {PathBouquets, "PathBouquets"},
                                                          {PathPlugins, "PathPlugins"}};
    for (const auto &[field, key] : paths) {
        if (field->isModified())
            ini.writeString(System, QLatin1String(key), field->text());
    }
    if (BrowserDirty)
        ini.writeInteger(System, QStringLiteral("Browser"), Browser1->isChecked() ? 0 : 1);
    ini.writeInteger(System, QStringLiteral("Language"), CfgLang->currentIndex());
    ini.writeBool(System, QStringLiteral("SaveSize"), CfgSaveSize->isChecked());
    if (CfgSaveSize->isChecked()) {
        ini.writeInteger(System, QStringLiteral("Left"), x());
        ini.writeInteger(System, QStringLiteral("Top"), y());
        ini.writeInteger(System, QStringLiteral("Height"), height());
        ini.writeInteger(System, QStringLiteral("Width"), width());
    }
}

void TForm1::PathRecordingsExit(QLineEdit *field)
{
    const QString text = field->text();
    const QString normalized = NormalizeBoxPathField(text);
    if (normalized != text) {
        field->setText(normalized);
        field->setModified(true);
    }
}

void TForm1::CfgAutoClick()
{
    ModelAutoDirty = true;
    const bool editable = !CfgAuto->isChecked();
    for (QLineEdit *field : {PathRecordings, PathSatellites, PathBouquets, PathPlugins})
        field->setEnabled(editable);
}
