#include "kvxwindows.h"

#include "tattributedlg.h"
#include "teditdlg.h"
#include "teditorfrm.h"
#include "tform1.h"
#include "tgetpathdlg.h"
#include "toverwritedlg.h"
#include "tprogressfrm.h"
#include "trc_frame.h"
#include "treceditdlg.h"
#include "tseteditfrm.h"
#include "tsucheipdlg.h"
#include "tupdowndlg.h"
#include "twebifdlg.h"

namespace {
KvxWindows windows;
}

KvxWindows &Windows()
{
    return windows;
}

KvxWindows &CreateKvxWindows()
{
    windows = KvxWindows();
    windows.Form1 = new TForm1;
    TForm1 *main = windows.Form1;
    // Each dialog takes its texts from the main window's language at creation.
    const auto create = [main](auto *dialog) {
        main->translateWindow(dialog);
        return dialog;
    };
    windows.SucheIPDlg = create(new TSucheIPDlg(main));
    windows.EditDlg = create(new TEditDlg(main));
    windows.GetPathDlg = create(new TGetPathDlg(main));
    windows.OverwriteDlg = create(new TOverwriteDlg(main));
    windows.OverwriteDlg->setLanguages(main->languages());
    windows.EditorFrm = create(new TEditorFrm(main));
    windows.AttributeDlg = create(new TAttributeDlg(main));
    windows.RecEditDlg = create(new TRecEditDlg(main));
    windows.UpDownDlg = create(new TUpDownDlg(main));
    windows.RC_Frame = create(new TRC_Frame(main));
    windows.SetEditFrm = create(new TSetEditFrm(main));
    windows.WebifDlg = create(new TWebifDlg(main));
    windows.ProgressFrm = create(new TProgressFrm(main));
    QObject::connect(main, &QObject::destroyed, [] { windows = KvxWindows(); });
    return windows;
}
