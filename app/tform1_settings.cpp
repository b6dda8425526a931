// The settings entry points: loading kvx.ini into the controls when the window is first shown
// or one of its dialogs closed, and writing it back at exit, through the settings binding.

#include "app/expertspage.h"
#include "app/inifile.h"
#include "app/outbar.h"
#include "app/settingsbinding.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "ftp/commanderarea.h"
#include "recordings/recordingsarea.h"
#include "telnet/telnetarea.h"
#include "tools/toolsarea.h"
#include "ui_networkpage.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

void TForm1::buildSettingsBinding()
{
    const Ui::NetworkPage &network = m_connection->widgets();

    SettingsBinding::Targets targets;
    targets.kvxIni = m_kvxIni.get();
    targets.nfsIni = m_nfsIni.get();
    targets.languages = m_languages;
    targets.window = this;
    targets.network = &network;
    targets.telnet = m_telnet.get();
    targets.experts = &m_experts->widgets();
    targets.MoviePath = m_recordings->moviePath();
    targets.NFSListe = m_tools->nfsList();
    CommanderArea::StoredValues &commander = m_commander->stored();
    targets.localFolder = &commander.localFtpDirectory;
    targets.packetDelay = &commander.packetDelay;
    targets.ftpListAll = &commander.ftpListAll;
    m_settings = std::make_unique<SettingsBinding>(targets);
    m_tools->setNfsChecksDirtyFlag(&m_settings->NfsChecksDirty);
}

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

    m_settings->load();

    m_commander->showStoredLocalFolder();
    loadScripts();

    CfgV1Click(nullptr);
    if (ReconnectOnLoad)
        CfgReconnectClick(nullptr);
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

    m_settings->saveNfsChecks();
    m_nfsIni.reset();
    // kvxscript.ini stays open until the Telnet area is gone: a memo that loses the focus
    // while the window closes still stores its lines.

    m_settings->save();
    m_kvxIni.reset();
}

void TForm1::PathRecordingsExit(QLineEdit *field)
{
    m_settings->PathRecordingsExit(field);
}

void TForm1::CfgAutoClick()
{
    m_settings->CfgAutoClick();
}
