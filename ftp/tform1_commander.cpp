// The main window's commander entry points: each forwards to the FTP work area.

#include "app/tform1.h"
#include "ftp/commanderarea.h"

// The request id and the reply code are passed on untouched; the work area decides what a reply
// means.
void TForm1::Ftp1RequestDone(int request, int replyCode)
{
    m_commander->Ftp1RequestDone(request, replyCode);
}

// abort is passed by reference, so whatever the work area sets in it reaches the code that emitted
// the progress.
void TForm1::Ftp1Progress(qint64 bytes, bool &abort)
{
    m_commander->Ftp1Progress(bytes, abort);
}

void TForm1::Ftp1Display(const QString &line)
{
    m_commander->Ftp1Display(line);
}

void TForm1::Ftp1Error(const QString &message)
{
    m_commander->Ftp1Error(message);
}

// The raw listing bytes are passed on unparsed.
void TForm1::ParseListingLine(const QByteArray &line)
{
    m_commander->ParseListingLine(line);
}

// The size pointer is passed on as it is, so anything the work area writes through it reaches the
// caller, together with the returned value.
qint64 TForm1::LookupRemoteSize(const QString &name, double *size)
{
    return m_commander->LookupRemoteSize(name, size);
}

// This calls a static member of CommanderArea, so m_commander is not used here.
double TForm1::ParseSizeText(const QString &text)
{
    return CommanderArea::ParseSizeText(text);
}

// This is also a static call: the two entries are compared by CommanderArea without going through
// m_commander.
bool TForm1::ListFTPCompare(const DIR_ENTRY &a, const DIR_ENTRY &b)
{
    return CommanderArea::ListFTPCompare(a, b);
}

// The item and its new text are passed on as they are; what is done with the edit is up to the
// work area.
void TForm1::ListFTPEdited(QTreeWidgetItem *item, const QString &text)
{
    m_commander->ListFTPEdited(item, text);
}

void TForm1::ShowLocalFolder(const QString &path)
{
    m_commander->ShowLocalFolder(path);
}

QString TForm1::LocalFolder() const
{
    return m_commander->LocalFolder();
}

void TForm1::RefreshRemoteList()
{
    m_commander->RefreshRemoteList();
}

void TForm1::ShowRemoteList()
{
    m_commander->ShowRemoteList();
}

void TForm1::ResetFtpTransfer()
{
    m_commander->ResetFtpTransfer();
}

void TForm1::DirBackFTPClick()
{
    m_commander->DirBackFTPClick();
}

void TForm1::ListFTPDblClick()
{
    m_commander->ListFTPDblClick();
}

void TForm1::UpdateFileList()
{
    m_commander->UpdateFileList();
}

void TForm1::LocalFTPDblClick()
{
    m_commander->LocalFTPDblClick();
}

void TForm1::FTPDownloadClick()
{
    m_commander->FTPDownloadClick();
}

void TForm1::FTPUploadClick()
{
    m_commander->FTPUploadClick();
}

void TForm1::PopupFTPPopup()
{
    m_commander->PopupFTPPopup();
}

void TForm1::FTPView1Click()
{
    m_commander->FTPView1Click();
}

void TForm1::FTPEdit1Click()
{
    m_commander->FTPEdit1Click();
}

void TForm1::Rename1Click()
{
    m_commander->Rename1Click();
}

void TForm1::Delete1Click()
{
    m_commander->Delete1Click();
}

void TForm1::Attributes1Click()
{
    m_commander->Attributes1Click();
}

void TForm1::NewFolder1Click()
{
    m_commander->NewFolder1Click();
}

void TForm1::PopupFTP2Popup()
{
    m_commander->PopupFTP2Popup();
}

void TForm1::FTPOpen2Click()
{
    m_commander->FTPOpen2Click();
}

void TForm1::FTPView2Click()
{
    m_commander->FTPView2Click();
}

void TForm1::FTPEdit2Click()
{
    m_commander->FTPEdit2Click();
}

void TForm1::Rename2Click()
{
    m_commander->Rename2Click();
}

void TForm1::Delete2Click()
{
    m_commander->Delete2Click();
}

void TForm1::Cut2Click()
{
    m_commander->Cut2Click();
}

void TForm1::Copy2Click()
{
    m_commander->Copy2Click();
}

void TForm1::Paste2Click()
{
    m_commander->Paste2Click();
}

void TForm1::Attribute2Click()
{
    m_commander->Attribute2Click();
}

void TForm1::NewFolder2Click()
{
    m_commander->NewFolder2Click();
}
