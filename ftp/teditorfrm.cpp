/*
 * Shows a local text file in a modal viewer or editor window with a menu bar, a fixed-pitch
 * unwrapped text area and a status bar that shows the path. Each show reloads EditorFile and
 * applies ViewOnly to the save and paste actions and to the text area. Saving writes every line
 * back as Latin-1 with LF and ends with the Accepted result. Beenden, Escape and the close button
 * go through FormCloseQuery, which asks before unsaved changes are dropped; m_closing stops a
 * second question once a result is set.
 */
#include "ftp/teditorfrm.h"

#include "app/messagebox.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QVBoxLayout>

TEditorFrm::TEditorFrm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TEditorFrm"));
    setWindowTitle(QStringLiteral("Editor"));
    setModal(true);
    resize(800, 600);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    Datei1 = MainMenu1->addMenu(QStringLiteral("Datei"));
    Datei1->setObjectName(QStringLiteral("Datei1"));
    Speichern1 = Datei1->addAction(QStringLiteral("Speichern und beenden"));
    Speichern1->setObjectName(QStringLiteral("Speichern1"));
    Datei1->addSeparator();
    Beenden1 = Datei1->addAction(QStringLiteral("Beenden"));
    Beenden1->setObjectName(QStringLiteral("Beenden1"));
    Bearbeiten1 = MainMenu1->addMenu(QStringLiteral("Bearbeiten"));
    Bearbeiten1->setObjectName(QStringLiteral("Bearbeiten1"));
    Bearbeiten1->setEnabled(false);
    Kopieren1 = Bearbeiten1->addAction(QStringLiteral("Kopieren"));
    Kopieren1->setObjectName(QStringLiteral("Kopieren1"));
    Einfgen1 = Bearbeiten1->addAction(QStringLiteral("Einfügen"));
    Einfgen1->setObjectName(QStringLiteral("Einfgen1"));
    Schriftart1 = MainMenu1->addMenu(QStringLiteral("Schriftart"));
    Schriftart1->setObjectName(QStringLiteral("Schriftart1"));
    Auswhlen1 = Schriftart1->addAction(QStringLiteral("Auswählen..."));
    Auswhlen1->setObjectName(QStringLiteral("Auswhlen1"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(QFont(QStringLiteral("Courier New"), 10));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Memo1, 1);
    layout->addWidget(StatusBar1);

    // The default chooser is the standard Qt font dialog. When the user cancels, ok stays false,
    // and Auswhlen1Click then keeps the old font.
    ChooseFont = [this](QFont &font) {
        bool ok = false;
        font = QFontDialog::getFont(&ok, font, this);
        return ok;
    };
    connect(Speichern1, &QAction::triggered, this, &TEditorFrm::Speichern1Click);
    connect(Beenden1, &QAction::triggered, this, &TEditorFrm::Beenden1Click);
    connect(Auswhlen1, &QAction::triggered, this, &TEditorFrm::Auswhlen1Click);
}

void TEditorFrm::showEvent(QShowEvent *event)
{
    // FormShow runs before the base show, so the title, the read-only state and the text are
    // already in place when the window first appears.
    FormShow();
    QDialog::showEvent(event);
}

void TEditorFrm::FormShow()
{
    // Without this reset, a result set on an earlier run would keep reject() and closeEvent() from
    // asking before changes are dropped.
    m_closing = false;
    setWindowTitle((ViewOnly ? QStringLiteral("Datei Viewer") : QStringLiteral("Datei Editor"))
                   + QStringLiteral(" > ") + EditorTitle);
    Speichern1->setEnabled(!ViewOnly);
    Einfgen1->setEnabled(!ViewOnly);
    Memo1->setReadOnly(ViewOnly);

    // Box files come with CR LF, LF or CR; the memo holds plain lines. Bytes map one to one
    // onto characters so that a save writes back what was read.
    QByteArray content;
    QFile file(EditorFile);
    // If the file cannot be opened, content stays empty and the memo shows an empty text; no error
    // is shown.
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    // CR LF is replaced first so that it becomes a single LF. Doing the lone-CR step first would
    // turn each CR LF into two line ends. Example: "a\r\nb\rc\n" ends as "a\nb\nc" once the
    // trailing LF is chopped.
    content.replace("\r\n", "\n");
    content.replace('\r', '\n');
    // The save adds an LF after every line, so one final LF is dropped here. Without this, each
    // load followed by a save would add an empty line to the file.
    if (content.endsWith('\n'))
        content.chop(1);
    Memo1->setPlainText(QString::fromLatin1(content));
    // Setting the text marks the document as modified. Clearing the flag lets an untouched file
    // close without a question and without a write.
    Memo1->document()->setModified(false);
    StatusBar1->showMessage(EditorFile);
}

void TEditorFrm::Speichern1Click()
{
    // Nothing changed, so the window closes with Rejected and the file is not rewritten.
    if (!Memo1->document()->isModified()) {
        m_closing = true;
        done(QDialog::Rejected);
        return;
    }
    QFile file(EditorFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ShowNotice(QStringLiteral("Can't open file ") + EditorFile);
        return;
    }
    // Every line, the last one included, gets an LF, so "a\nb" is written as "a\nb\n".
    const QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
    QByteArray out;
    for (const QString &line : lines)
        out += line.toLatin1() + '\n';
    // A short write counts as a failure. The document stays modified and the window stays open, so
    // the user can try again or quit.
    const bool written = file.write(out) == out.size();
    file.close();
    if (!written) {
        ShowNotice(QStringLiteral("Can't open file ") + EditorFile);
        return;
    }
    Memo1->document()->setModified(false);
    m_closing = true;
    done(QDialog::Accepted);
}

void TEditorFrm::Beenden1Click()
{
    if (!FormCloseQuery())
        return;
    m_closing = true;
    done(QDialog::Rejected);
}

void TEditorFrm::Auswhlen1Click()
{
    QFont font = Memo1->font();
    if (ChooseFont && ChooseFont(font))
        Memo1->setFont(font);
}

bool TEditorFrm::FormCloseQuery()
{
    if (ViewOnly || !Memo1->document()->isModified())
        return true;
    // A yes answer means "drop the changes", so true lets the window close.
    return AskYesNo(QStringLiteral("Möchten Sie die Änderungen wirklich verwerfen?"));
}

void TEditorFrm::reject()
{
    // Escape and the close button end up here.
    if (!m_closing && !FormCloseQuery())
        return;
    m_closing = true;
    QDialog::reject();
}

void TEditorFrm::closeEvent(QCloseEvent *event)
{
    // The close button sends a close event. Ignoring it keeps the window open when the user
    // decides to keep the changes.
    if (!m_closing && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_closing = true;
    QDialog::closeEvent(event);
}
