// The main window's handlers of the Settings work area: they forward to the area.

#include "app/tform1.h"
#include "settings/settingsarea.h"

void TForm1::SettingsBnameClick()
{
    m_settingsArea->SettingsBnameClick();
}

void TForm1::SettingsBackupClick()
{
    m_settingsArea->SettingsBackupClick();
}

void TForm1::SettingsRestoreClick()
{
    m_settingsArea->SettingsRestoreClick();
}

void TForm1::SettingsDelClick()
{
    m_settingsArea->SettingsDelClick();
}

void TForm1::SettingsEditClick()
{
    m_settingsArea->SettingsEditClick();
}
