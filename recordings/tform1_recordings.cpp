// The main window's Recordings handlers: each forwards to the Recordings page.

#include "app/tform1.h"
#include "recordings/recordingsarea.h"

void TForm1::ReadRecordings()
{
    m_recordings->ReadRecordings();
}

void TForm1::ReloadRecordingsClick()
{
    m_recordings->ReloadRecordingsClick();
}

void TForm1::RecListChange(QTreeWidgetItem *node)
{
    m_recordings->RecListChange(node);
}

bool TForm1::RecLoadClick()
{
    return m_recordings->RecLoadClick();
}

void TForm1::GetRecPathClick()
{
    m_recordings->GetRecPathClick();
}

void TForm1::PopupRecPopup()
{
    m_recordings->PopupRecPopup();
}

void TForm1::AddRecListClick()
{
    m_recordings->AddRecListClick();
}

void TForm1::DelRecListClick()
{
    m_recordings->DelRecListClick();
}

void TForm1::ClearRecDLClick()
{
    m_recordings->ClearRecDLClick();
}

void TForm1::RecLoadListeClick()
{
    m_recordings->RecLoadListeClick();
}

void TForm1::RecEditBtnClick()
{
    m_recordings->RecEditBtnClick();
}

void TForm1::RecPanicClick()
{
    m_recordings->RecPanicClick();
}
