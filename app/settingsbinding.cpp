/*
 * Loads kvx.ini into the network and expert pages, the window geometry and a few shared values,
 * and writes them back at exit. Check boxes and radio buttons raise a dirty flag through the
 * clicked handlers the constructor connects. Line edits instead rely on QLineEdit's modified
 * state, which setText clears during load. Because load uses setCheckedAsClick, a loaded value
 * that differs from the form default is marked for writing. kvxnfs.ini is written separately by
 * saveNfsChecks.
 */
#include "app/settingsbinding.h"

#include "app/inifile.h"
#include "app/lineshape.h"
#include "app/textconv.h"
#include "i18n/languagedispatcher.h"
#include "telnet/telnetarea.h"
#include "ui_expertspage.h"
#include "ui_networkpage.h"

#include <QTreeWidget>

#include <tuple>

namespace {

// These are the section names of kvx.ini. The login table in save binds references to them, so
// they must live for the whole run.
const QString System = QStringLiteral("System");
const QString Network = QStringLiteral("Network");
const QString Drives = QStringLiteral("Drives");
const QString TelnetSection = QStringLiteral("Telnet");
const QString FtpSection = QStringLiteral("FTP");

// Setting a box to another state counts as the user's click: its handler marks the setting for
// saving, so a loaded value that differs from the form default is written back at exit.
void setCheckedAsClick(QAbstractButton *button, bool checked)
{
    // A box already in the wanted state is left alone and stays unmarked. Otherwise click() both
    // toggles it and emits clicked, which the constructor's handlers turn into a dirty flag.
    if (button->isChecked() != checked)
        button->click();
}

} // namespace

SettingsBinding::SettingsBinding(const Targets &targets, QObject *parent)
    : QObject(parent)
    , m_t(targets)
{
    const Ui::NetworkPage &net = *m_t.network;
    // Each click marks what the exit must write back.
    for (QRadioButton *kind : {net.CfgV1, net.CfgV2, net.CfgV3})
        connect(kind, &QRadioButton::clicked, this, [this] { LanTypeDirty = true; });
    for (QCheckBox *drive : {net.CfgHDD, net.CfgCF, net.CfgUSB})
        connect(drive, &QCheckBox::clicked, this, [this] { DrivesDirty = true; });
    for (QCheckBox *option : {net.FTPHold, net.HTTPLogin})
        connect(option, &QCheckBox::clicked, this, [this] { NetOptionsDirty = true; });
    for (QRadioButton *browser : {m_t.experts->Browser1, m_t.experts->Browser2})
        connect(browser, &QRadioButton::clicked, this, [this] { BrowserDirty = true; });
    connect(m_t.experts->CfgAuto, &QCheckBox::clicked, this, &SettingsBinding::CfgAutoClick);
    // Each listed field goes through PathRecordingsExit when editing finishes. The field pointer
    // is captured, so one slot serves all five fields.
    for (QLineEdit *field :
         {m_t.experts->PathRecordings, m_t.experts->PathSatellites, m_t.experts->PathBouquets,
          m_t.experts->PathPlugins, m_t.experts->WebPort})
        connect(field, &QLineEdit::editingFinished, this,
                [this, field] { PathRecordingsExit(field); });
}

int SettingsBinding::loadLanguageChoice()
{
    QComboBox *choice = m_t.network->CfgLang;
    // A stored index outside the combo box, such as 7 with three entries or -1, leaves the current
    // selection. The caller turns a returned index i into language i + 1.
    const int language = m_t.kvxIni->readInteger(System, QStringLiteral("Language"), 0);
    if (language >= 0 && language < choice->count())
        choice->setCurrentIndex(language);
    return choice->currentIndex();
}

void SettingsBinding::load()
{
    const Ui::NetworkPage &net = *m_t.network;
    // The form defaults are set first, so every load starts from the same base. Clicking CfgV1
    // here marks LanTypeDirty only when another type was selected.
    net.CfgLang->setCurrentIndex(0);
    net.CfgBoxIP->clear();
    net.CfgRouterIP->clear();
    setCheckedAsClick(net.CfgV1, true);

    App::IniFile &ini = *m_t.kvxIni;
    const int lanType = ini.readInteger(Network, QStringLiteral("LanType"), 0);
    // A stored 0 picks CfgV1 and 1 picks CfgV2. Any other value, such as 5 or -1, picks CfgV3.
    setCheckedAsClick(lanType == 0 ? net.CfgV1 : lanType == 1 ? net.CfgV2 : net.CfgV3, true);
    setCheckedAsClick(net.FTPHold, ini.readBool(Network, QStringLiteral("FTPHold"), true));
    setCheckedAsClick(net.HTTPLogin, ini.readBool(Network, QStringLiteral("HTTPLogin"), false));
    setCheckedAsClick(net.CfgHDD, ini.readInteger(Drives, QStringLiteral("HDD"), 0) != 0);
    setCheckedAsClick(net.CfgCF, ini.readInteger(Drives, QStringLiteral("CF"), 0) != 0);
    setCheckedAsClick(net.CfgUSB, ini.readInteger(Drives, QStringLiteral("USB"), 0) != 0);
    // setText clears each field's modified state, so these texts are written back only if the user
    // edits them afterwards.
    net.CfgNameT->setText(
        ini.readString(TelnetSection, QStringLiteral("Login"), QStringLiteral("root")));
    net.CfgPassT->setText(ini.readString(TelnetSection, QStringLiteral("Password")));
    net.CfgNameF->setText(
        ini.readString(FtpSection, QStringLiteral("Login"), QStringLiteral("root")));
    net.CfgPassF->setText(
        ini.readString(FtpSection, QStringLiteral("Password"), QStringLiteral("plover")));
    net.CfgBoxIP->setText(
        ini.readString(Network, QStringLiteral("KorvexIP"), QStringLiteral("192.168.0.123")));
    net.CfgRouterIP->setText(ini.readString(Network, QStringLiteral("RouterIP")));
    m_t.experts->WebPort->setText(
        QString::number(ini.readInteger(Network, QStringLiteral("WebPort"), 80)));
    *m_t.packetDelay = ini.readInteger(Network, QStringLiteral("PacketDelay"), 0);
    // An address that is not among the listed local addresses leaves the combo box's current entry
    // unchanged.
    const int local = net.CfgLocalIP->findText(ini.readString(Network, QStringLiteral("LocalIP")),
                                               Qt::MatchExactly);
    if (local >= 0)
        net.CfgLocalIP->setCurrentIndex(local);
    m_t.telnet->setFontFamily(
        ini.readString(TelnetSection, QStringLiteral("FontName"), QStringLiteral("Fixedsys")));
    *m_t.localFolder = ini.readString(Network, QStringLiteral("LastPath"), QStringLiteral("c:\\"));
    m_t.MoviePath->setText(
        ini.readString(Network, QStringLiteral("MoviePath"), QStringLiteral("c:\\")));
    *m_t.ftpListAll = ini.readBool(Network, QStringLiteral("FTPListAll"), false);

    // setChecked emits no clicked signal, so CfgAutoClick is called by hand below. That call
    // always marks ModelAuto for saving.
    m_t.experts->CfgAuto->setChecked(ini.readBool(System, QStringLiteral("ModelAuto"), true));
    // While automatic detection is on, the path fields keep their current text, and CfgAutoClick
    // disables them.
    if (!m_t.experts->CfgAuto->isChecked()) {
        m_t.experts->PathRecordings->setText(
            ini.readString(System, QStringLiteral("PathRecordings"), QStringLiteral("/hdd/movie")));
        m_t.experts->PathSatellites->setText(
            ini.readString(System, QStringLiteral("PathSatellites"), QStringLiteral("/var/etc")));
        m_t.experts->PathBouquets->setText(ini.readString(
            System, QStringLiteral("PathBouquets"), QStringLiteral("/var/tuxbox/config/enigma")));
        m_t.experts->PathPlugins->setText(ini.readString(System, QStringLiteral("PathPlugins"),
                                                         QStringLiteral("/var/tuxbox/plugins")));
    }
    CfgAutoClick();

    net.CfgSaveSize->setChecked(ini.readBool(System, QStringLiteral("SaveSize"), false));
    // Position and size are restored only when the option is stored as on. The defaults are 0, 0
    // and 800 x 600.
    if (net.CfgSaveSize->isChecked()) {
        m_t.window->move(ini.readInteger(System, QStringLiteral("Left"), 0),
                         ini.readInteger(System, QStringLiteral("Top"), 0));
        m_t.window->resize(ini.readInteger(System, QStringLiteral("Width"), 800),
                           ini.readInteger(System, QStringLiteral("Height"), 600));
    }
    // A stored 0 selects Browser1; any other value selects Browser2.
    setCheckedAsClick(ini.readInteger(System, QStringLiteral("Browser"), 0) == 0
                          ? m_t.experts->Browser1
                          : m_t.experts->Browser2,
                      true);

    // This overrides the earlier index with the active language: language 1 shows index 0, and
    // language 3 shows index 2.
    net.CfgLang->setCurrentIndex(m_t.languages->activeLanguage() - 1);
}

void SettingsBinding::saveNfsChecks()
{
    // Nothing is written when nothing changed or when there is no NFS ini. The flag is cleared
    // afterwards, so a second call writes nothing.
    if (!NfsChecksDirty || !m_t.nfsIni)
        return;
    // At most five mount points are written, and item i - 1 goes to MOUNTPOINT_i. For example,
    // three items write MOUNTPOINT_1 to MOUNTPOINT_3 and leave 4 and 5 as they were.
    for (int i = 1; i <= 5 && i <= m_t.NFSListe->topLevelItemCount(); ++i)
        m_t.nfsIni->writeBool(QStringLiteral("MOUNTPOINT_%1").arg(i), QStringLiteral("Checked"),
                              m_t.NFSListe->topLevelItem(i - 1)->checkState(0) == Qt::Checked);
    NfsChecksDirty = false;
}

void SettingsBinding::save()
{
    const Ui::NetworkPage &net = *m_t.network;
    App::IniFile &ini = *m_t.kvxIni;
    // LastPath, MoviePath and PacketDelay are written at every save, whether or not they changed.
    ini.writeString(Network, QStringLiteral("LastPath"), *m_t.localFolder);
    ini.writeString(Network, QStringLiteral("MoviePath"), m_t.MoviePath->text());
    ini.writeInteger(Network, QStringLiteral("PacketDelay"), *m_t.packetDelay);
    // The checked button maps back to 0, 1 or 2, the reverse of the choice made in load.
    if (LanTypeDirty)
        ini.writeInteger(Network, QStringLiteral("LanType"),
                         net.CfgV1->isChecked()   ? 0
                         : net.CfgV2->isChecked() ? 1
                                                  : 2);
    if (DrivesDirty) {
        ini.writeInteger(Drives, QStringLiteral("HDD"), net.CfgHDD->isChecked() ? 1 : 0);
        ini.writeInteger(Drives, QStringLiteral("CF"), net.CfgCF->isChecked() ? 1 : 0);
        ini.writeInteger(Drives, QStringLiteral("USB"), net.CfgUSB->isChecked() ? 1 : 0);
    }
    if (NetOptionsDirty) {
        ini.writeBool(Network, QStringLiteral("FTPHold"), net.FTPHold->isChecked());
        ini.writeBool(Network, QStringLiteral("HTTPLogin"), net.HTTPLogin->isChecked());
    }
    // Each entry names a field with its section and key. A field is written only when the user has
    // edited it since load.
    const std::tuple<QLineEdit *, const QString &, const char *> logins[]
        = {{net.CfgNameT, TelnetSection, "Login"}, {net.CfgPassT, TelnetSection, "Password"},
           {net.CfgNameF, FtpSection, "Login"},    {net.CfgPassF, FtpSection, "Password"},
           {net.CfgBoxIP, Network, "KorvexIP"},    {net.CfgRouterIP, Network, "RouterIP"}};
    for (const auto &[field, section, key] : logins) {
        if (field->isModified())
            ini.writeString(section, QLatin1String(key), field->text());
    }
    // An empty address list writes nothing, so a stored LocalIP survives a start with no local
    // addresses.
    if (net.CfgLocalIP->count() > 0)
        ini.writeString(Network, QStringLiteral("LocalIP"), net.CfgLocalIP->currentText());
    // Only the text's leading digits are kept: "8080" gives 8080 and "x" gives 0.
    if (m_t.experts->WebPort->isModified())
        ini.writeInteger(Network, QStringLiteral("WebPort"),
                         LeadingNumber(m_t.experts->WebPort->text()));
    if (ModelAutoDirty)
        ini.writeBool(System, QStringLiteral("ModelAuto"), m_t.experts->CfgAuto->isChecked());
    const std::pair<QLineEdit *, const char *> paths[]
        = {{m_t.experts->PathRecordings, "PathRecordings"},
           {m_t.experts->PathSatellites, "PathSatellites"},
           {m_t.experts->PathBouquets, "PathBouquets"},
           {m_t.experts->PathPlugins, "PathPlugins"}};
    for (const auto &[field, key] : paths) {
        if (field->isModified())
            ini.writeString(System, QLatin1String(key), field->text());
    }
    if (BrowserDirty)
        ini.writeInteger(System, QStringLiteral("Browser"),
                         m_t.experts->Browser1->isChecked() ? 0 : 1);
    // Language and the SaveSize choice are always written; the geometry is written only while
    // SaveSize is on.
    ini.writeInteger(System, QStringLiteral("Language"), net.CfgLang->currentIndex());
    ini.writeBool(System, QStringLiteral("SaveSize"), net.CfgSaveSize->isChecked());
    if (net.CfgSaveSize->isChecked()) {
        const QWidget *window = m_t.window;
        ini.writeInteger(System, QStringLiteral("Left"), window->x());
        ini.writeInteger(System, QStringLiteral("Top"), window->y());
        ini.writeInteger(System, QStringLiteral("Height"), window->height());
        ini.writeInteger(System, QStringLiteral("Width"), window->width());
    }
}

void SettingsBinding::PathRecordingsExit(QLineEdit *field)
{
    const QString text = field->text();
    const QString normalized = NormalizeBoxPathField(text);
    if (normalized != text) {
        field->setText(normalized);
        field->setModified(true);
    }
}

void SettingsBinding::CfgAutoClick()
{
    // ModelAuto is marked dirty on every call, including the call at the end of load.
    ModelAutoDirty = true;
    // The path fields are editable only while automatic detection is off.
    const bool editable = !m_t.experts->CfgAuto->isChecked();
    for (QLineEdit *field : {m_t.experts->PathRecordings, m_t.experts->PathSatellites,
                             m_t.experts->PathBouquets, m_t.experts->PathPlugins})
        field->setEnabled(editable);
}
