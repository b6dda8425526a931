#pragma once

// The main window sits above every subsystem's windows: those get what they need passed in.
#ifdef KVX_SUBSYSTEM_UI
#error "a subsystem's window must not reach the main window"
#endif

class TAttributeDlg;
class TEditDlg;
class TEditorFrm;
class TForm1;
class TGetPathDlg;
class TOverwriteDlg;
class TProgressFrm;
class TRC_Frame;
class TRecEditDlg;
class TSetEditFrm;
class TSucheIPDlg;
class TUpDownDlg;
class TWebifDlg;
class QWidget;

// The program's windows: created once at start in this order, alive for the whole run.
struct KvxWindows
{
    TForm1 *Form1 = nullptr;
    TSucheIPDlg *SucheIPDlg = nullptr;
    TEditDlg *EditDlg = nullptr;
    TGetPathDlg *GetPathDlg = nullptr;
    TOverwriteDlg *OverwriteDlg = nullptr;
    TEditorFrm *EditorFrm = nullptr;
    TAttributeDlg *AttributeDlg = nullptr;
    TRecEditDlg *RecEditDlg = nullptr;
    TUpDownDlg *UpDownDlg = nullptr;
    TRC_Frame *RC_Frame = nullptr;
    TSetEditFrm *SetEditFrm = nullptr;
    TWebifDlg *WebifDlg = nullptr;
    TProgressFrm *ProgressFrm = nullptr;
};

// Creates the 13 windows in their order; the main window first, the dialogs as its children.
// The main window is the caller's to delete (that deletes the dialogs too). Afterwards the
// main window finds its dialogs among its children; there is no other registry.
KvxWindows CreateKvxWindows();
