#pragma once

#include <QObject>
#include <QString>

namespace App {
class IniFile;
}
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class QWidget;
class TelnetArea;

namespace I18n {
class LanguageDispatcher;
}
namespace Ui {
class ExpertsPage;
class NetworkPage;
} // namespace Ui

// Binds kvx.ini (and the NFS checks of kvxnfs.ini) to the controls of the work areas: loads
// the settings into them when the window is first shown or one of its dialogs closed, and
// writes them back at exit. A setting the user did not touch is not written: the change flags
// and the fields' modified state say which were.
class SettingsBinding : public QObject
{
    Q_OBJECT

public:
    // The controls and values it reads and writes; every pointer outlives the binding.
    struct Targets
    {
        App::IniFile *kvxIni = nullptr;
        App::IniFile *nfsIni = nullptr; // open until the NFS checks are saved
        const I18n::LanguageDispatcher *languages = nullptr;
        QWidget *window = nullptr; // its position and size with "Fenstergrösse merken"
        const Ui::NetworkPage *network = nullptr;
        TelnetArea *telnet = nullptr; // [Telnet] FontName
        const Ui::ExpertsPage *experts = nullptr;
        // Commander and Tools.
        QLineEdit *MoviePath = nullptr;
        QTreeWidget *NFSListe = nullptr;
        QString *localFolder = nullptr; // [Network] LastPath
        int *packetDelay = nullptr;
        bool *ftpListAll = nullptr;
    };

    explicit SettingsBinding(const Targets &targets, QObject *parent = nullptr);

    // At start: the stored language's index in CfgLang (German when none is stored).
    int loadLanguageChoice();
    // The settings load: the form defaults first, then kvx.ini over them.
    void load();
    // At exit: the NFS checks, while kvxnfs.ini is still open, and kvx.ini.
    void saveNfsChecks();
    void save();

    void PathRecordingsExit(QLineEdit *field);
    void CfgAutoClick();

    // Change flags: the settings they guard are written at exit only when set.
    bool LanTypeDirty = false;
    bool DrivesDirty = false;
    bool NetOptionsDirty = false;
    bool BrowserDirty = false;
    bool ModelAutoDirty = false;
    bool NfsChecksDirty = false;

private:
    Targets m_t;
};
