/*
 * Builds the main window and its twelve dialogs. Each dialog has the main window as its parent and
 * is translated into its current language right after it is constructed. Three dialogs also
 * receive the main window's language list.
 */
#include "app/kvxwindows.h"

#include "app/tform1.h"
#include "connection/tsucheipdlg.h"
#include "ftp/tattributedlg.h"
#include "ftp/teditdlg.h"
#include "ftp/teditorfrm.h"
#include "ftp/tgetpathdlg.h"
#include "ftp/toverwritedlg.h"
#include "ftp/tprogressfrm.h"
#include "ftp/tupdowndlg.h"
#include "recordings/treceditdlg.h"
#include "settings/tseteditfrm.h"
#include "web/trc_frame.h"
#include "web/twebifdlg.h"

#include <QLabel>
#include <QLineEdit>

KvxWindows CreateKvxWindows()
{
    KvxWindows windows;
    windows.Form1 = new TForm1;
    TForm1 *main = windows.Form1;
    // Each dialog takes its texts from the main window's language at creation.
    const auto create = [main](auto *dialog) {
        main->translateWindow(dialog);
        return dialog;
    };
    windows.SucheIPDlg = create(new TSucheIPDlg(main));
    windows.EditDlg = create(new TEditDlg(main));
    windows.SucheIPDlg->setLanguages(main->languages());
    // The host-name prompt reuses the plain edit dialog. On each call it retitles the dialog,
    // relabels it and empties the field, and it yields an empty string on Cancel. EditDlg must
    // already exist here, because the lambda captures its pointer now.
    windows.SucheIPDlg->askHostName = [edit = windows.EditDlg] {
        edit->setWindowTitle(QStringLiteral("CONGRATULATION! YOU HAVE FOUND THE EASTEREGG"));
        edit->Label1->setText(QStringLiteral("Host:"));
        edit->Edit1->clear();
        return edit->exec() == QDialog::Accepted ? edit->Edit1->text() : QString();
    };
    windows.GetPathDlg = create(new TGetPathDlg(main));
    windows.OverwriteDlg = create(new TOverwriteDlg(main));
    windows.OverwriteDlg->setLanguages(main->languages());
    windows.EditorFrm = create(new TEditorFrm(main));
    windows.AttributeDlg = create(new TAttributeDlg(main));
    windows.RecEditDlg = create(new TRecEditDlg(main));
    windows.UpDownDlg = create(new TUpDownDlg(main));
    windows.RC_Frame = create(new TRC_Frame(main));
    windows.SetEditFrm = create(new TSetEditFrm(main));
    windows.SetEditFrm->setLanguages(main->languages());
    windows.WebifDlg = create(new TWebifDlg(main));
    windows.ProgressFrm = create(new TProgressFrm(main));
    return windows;
}
