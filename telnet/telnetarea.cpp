/*
 * Drives the Telnet page and the Scripts page. It builds both pages from their forms, ties the
 * terminal view to the session, and edits the standard and user scripts through ScriptStore. A run
 * passes from runLines to RunBoxCommand, which sends one line with the end marker and then waits
 * for commandFinished. Meanwhile Telnet1DataAvailable feeds each received chunk to the shared
 * scanner, answers its yes/no questions and emits that signal once the marker arrives. The run
 * counter m_scriptRuns and the session's state decide which run buttons are enabled.
 */
#include "telnet/telnetarea.h"

#include "app/inifile.h"
#include "app/messagebox.h"
#include "app/waitforsignal.h"
#include "i18n/languagedispatcher.h"
#include "telnet/scriptline.h"
#include "telnet/scriptstore.h"
#include "telnet/telnetsession.h"
#include "telnet/terminalscreen.h"
#include "telnet/terminalview.h"
#include "ui_scriptspage.h"
#include "ui_telnetpage.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QInputDialog>
#include <QPainter>
#include <QStyle>

namespace {

const QString notConnected = QStringLiteral("Telnet not connected!");
const QString scriptSeparator
    = QStringLiteral("-------------------- < Script > ----------------------------");

// The memo's lines; the line break after the last line ends it and adds no empty line.
QStringList memoLines(const QPlainTextEdit *memo)
{
    // For example, "ls\nps\n" gives two lines and an empty memo gives none, while "a\n\n" gives
    // "a" followed by one empty line.
    QString text = memo->toPlainText();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Toolbar pictures drawn here: the style's standard icons have none for copy, paste or font,
// and icon themes are not there on every desktop.
QIcon toolIcon(const QString &themeName, QChar glyph, const QPalette &palette)
{
    // A theme icon always wins; the drawn 32x32 picture is used only where the desktop has none.
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette.color(QPalette::ButtonText);
    p.setPen(QPen(ink, 2));
    if (glyph == QLatin1Char('c')) { // two sheets, one over the other
        p.setBrush(palette.color(QPalette::Base));
        p.drawRect(QRectF(4, 4, 16, 20));
        p.drawRect(QRectF(12, 9, 16, 20));
    } else if (glyph == QLatin1Char('p')) { // a clipboard with a sheet on it
        p.setBrush(QColor(200, 160, 100));
        p.drawRoundedRect(QRectF(5, 5, 22, 25), 2, 2);
        p.setBrush(palette.color(QPalette::Base));
        p.drawRect(QRectF(10, 11, 13, 15));
        p.setBrush(ink);
        p.drawRect(QRectF(11, 2, 10, 5));
    } else { // the letters of a font sample
        QFont font = p.font();
        font.setPixelSize(22);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("Aa"));
    }
    return QIcon(pixmap);
}

// Only the current page's tab shows: pages change through the outlook bar.
void showCurrentTabOnly(QTabWidget *pages)
{
    // setTabVisible hides only the tab and keeps its page. Showing another page therefore means
    // setting the current widget and then calling this again.
    for (int i = 0; i < pages->count(); ++i)
        pages->setTabVisible(i, i == pages->currentIndex());
}

} // namespace

TelnetArea::TelnetArea(const Dependencies &dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(dependencies)
    , m_ui(std::make_unique<Ui::TelnetPage>())
    , m_scripts(std::make_unique<Ui::ScriptsPage>())
    , m_page(new QWidget)
    , m_scriptsPage(new QWidget)
{
    m_ui->setupUi(m_page);
    m_scripts->setupUi(m_scriptsPage);
    m_ui->PageControlTN->setCurrentWidget(m_ui->TabTN1);
    showCurrentTabOnly(m_ui->PageControlTN);
    m_terminal = m_ui->Telnet1;

    QPalette white = m_ui->TNPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_ui->TNPanel->setPalette(white);
    m_ui->TNWaitHint->setVisible(false);
    const QPalette buttons = m_ui->TNToolbar->palette();
    m_ui->TNCopy->setIcon(toolIcon(QStringLiteral("edit-copy"), QLatin1Char('c'), buttons));
    m_ui->TNPaste->setIcon(toolIcon(QStringLiteral("edit-paste"), QLatin1Char('p'), buttons));
    m_ui->TNEditFont->setIcon(
        toolIcon(QStringLiteral("preferences-desktop-font"), QLatin1Char('f'), buttons));

    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    courier.setPointSize(9);
    m_scripts->CfgScript1->setFont(courier);
    m_scripts->CfgScript2->setFont(courier);
    m_scripts->CfgScriptListe1->addItems(Telnet::ScriptStore::standardScriptNames());
    m_scripts->CfgScriptListe1->addItem(QString()); // the list ends with an empty entry

    // The system's fixed-width font is the starting point; TNPanelResize hands it to the terminal
    // and keeps what comes back.
    m_telnetFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setTelnetBusy(false);

    Telnet::TelnetSession *session = m_deps.session;
    // Keys typed into the terminal go straight to the session. The lambda holds the raw session
    // pointer, so the session has to outlive the terminal's screen.
    m_terminal->screen()->setWriteToPty([session](const QByteArray &bytes) {
        session->send(bytes); // typed keys; a closed session drops them
    });
    m_terminal->installEventFilter(this);            // its size decides the cell size
    m_scripts->CfgScript1->installEventFilter(this); // leaving the memo stores its lines
    m_scripts->CfgScript2->installEventFilter(this);

    connect(m_ui->TNCopy, &QToolButton::clicked, this, &TelnetArea::TNCopyClick);
    connect(m_ui->TNPaste, &QToolButton::clicked, this, &TelnetArea::TNPasteClick);
    connect(m_ui->TNEditFont, &QToolButton::clicked, this, &TelnetArea::TNEditFontClick);
    connect(m_scripts->CfgScriptListe1, &QComboBox::activated, this,
            &TelnetArea::CfgScriptListe1Change);
    connect(m_scripts->CfgScriptListe2, &QComboBox::activated, this,
            &TelnetArea::CfgScriptListe2Change);
    connect(m_ui->TNScriptListe, &QComboBox::activated, this, &TelnetArea::TNScriptListeChange);
    connect(m_scripts->CfgScriptNeu, &QPushButton::clicked, this, &TelnetArea::CfgScriptNeuClick);
    connect(m_scripts->CfgScriptDel, &QPushButton::clicked, this, &TelnetArea::CfgScriptDelClick);
    connect(m_ui->RunTN, &QPushButton::clicked, this, &TelnetArea::RunTNClick);
    connect(m_ui->RunTN2, &QPushButton::clicked, this, &TelnetArea::RunTN2Click);
    connect(m_ui->TN_USB, &QCheckBox::clicked, this, &TelnetArea::TN_USBClick);

    // The handlers ask for a font and a script name only through these two members, so replacing
    // them changes how the user is asked without touching the handlers.
    chooseFont = [this](const QFont &current) -> std::optional<QFont> {
        bool ok = false;
        const QFont font
            = QFontDialog::getFont(&ok, current, m_page, QString(), QFontDialog::MonospacedFonts);
        return ok ? std::optional<QFont>(font) : std::nullopt;
    };
    askScriptName = [this](const QString &prompt) -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(m_scriptsPage, QStringLiteral("Editor"), prompt,
                                                   QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(name) : std::nullopt;
    };
}

// The form structs behind m_ui and m_scripts are freed by their unique_ptrs. The two pages are
// deleted here only when nothing has taken them as children.
TelnetArea::~TelnetArea()
{
    // Once in the window's page stack the pages belong to it.
    if (!m_page->parent())
        delete m_page;
    if (!m_scriptsPage->parent())
        delete m_scriptsPage;
}

QString TelnetArea::text(const QString &key) const
{
    // Without a dispatcher or a TForm1 table the text is empty, so hints and notices show blank
    // rather than fail.
    const I18n::LanguageTable *table
        = m_deps.languages ? m_deps.languages->table(QStringLiteral("TForm1")) : nullptr;
    return table ? table->GetText(key) : QString();
}

bool TelnetArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_terminal && event->type() == QEvent::Resize)
        TNPanelResize();
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_scripts->CfgScript1)
            CfgScript1Exit();
        else if (watched == m_scripts->CfgScript2)
            CfgScript2Exit();
    }
    // The event is never consumed, so the terminal and the memos still get their own resize and
    // focus handling.
    return QObject::eventFilter(watched, event);
}

void TelnetArea::setTelnetBusy(bool busy)
{
    QPalette pal = m_ui->TNAktiv->palette();
    // TNAktiv turns red while a command is pending and back to the button colour otherwise.
    pal.setColor(QPalette::Window,
                 busy ? QColor(255, 0, 0) : m_page->palette().color(QPalette::Button));
    m_ui->TNAktiv->setPalette(pal);
}

void TelnetArea::setScriptRunning(bool running)
{
    // This is a counter, not a flag, because RunBoxCommand processes events while it waits. If a
    // second run starts inside the first, the count goes 1, 2, 1, and the buttons stay off until
    // it is back at 0.
    m_scriptRuns += running ? 1 : -1;
    const bool idle = m_scriptRuns == 0;
    m_ui->RunTN->setEnabled(idle && m_deps.session->isConnected());
    // RunTN2 also needs a script with lines: a run that ends gives back what the choice allows.
    if (!idle)
        m_ui->RunTN2->setEnabled(false);
    else
        TNScriptListeChange();
}

void TelnetArea::showItem(int index, bool clicked, const QString &caption)
{
    // RunTNClick reads this value to pick between MOUNT, UNMOUNT and FORMAT.
    m_telnetAction = index;
    if (index >= Mount && index <= Format) {
        m_ui->PageControlTN->setCurrentWidget(m_ui->TabTN1);
        showCurrentTabOnly(m_ui->PageControlTN);
        if (clicked)
            m_ui->TitelTN->setText(caption);
        m_ui->MemoTN->clear();
        // There is one row of hint keys per action, picked by index itself. Each key is looked up
        // in the language table and becomes one memo line.
        static const QStringList hints[]
            = {{QStringLiteral("Mount1"), QStringLiteral("Mount2"), QStringLiteral("Mount3")},
               {QStringLiteral("Unmount1"), QStringLiteral("Unmount2")},
               {QStringLiteral("Format1"), QStringLiteral("Format2"), QStringLiteral("Format3")}};
        for (const QString &key : hints[index])
            m_ui->MemoTN->appendPlainText(text(key));
        m_ui->DriveTN->setVisible(true);
        m_ui->RunTN->setVisible(true);
    } else if (index == UserScripts) {
        m_ui->PageControlTN->setCurrentWidget(m_ui->TabTN2);
        showCurrentTabOnly(m_ui->PageControlTN);
        // Refilling from the Scripts page's list brings the Telnet page's script list in step each
        // time the user scripts page is shown.
        refillUserLists(comboItems(m_scripts->CfgScriptListe2));
    }
}

void TelnetArea::PageControlTNChange()
{
    showCurrentTabOnly(m_ui->PageControlTN);
}

void TelnetArea::enter(bool usbConfigured, bool cfConfigured, bool hddConfigured)
{
    // A drive that is not configured is disabled and unticked, so RunTNClick never builds a script
    // name for it.
    const std::pair<QCheckBox *, bool> drives[] = {
        {m_ui->TN_USB, usbConfigured}, {m_ui->TN_CF, cfConfigured}, {m_ui->TN_HDD, hddConfigured}};
    for (const auto &[box, configured] : drives) {
        box->setEnabled(configured);
        if (!configured)
            box->setChecked(false);
    }
    TN_USBClick(); // an unticked USB box takes its type choice with it
    showCurrentTabOnly(m_ui->PageControlTN);
}

void TelnetArea::loadScripts()
{
    Telnet::ScriptStore store(m_deps.scriptIni);
    // Selecting the first standard script and loading it replaces whatever CfgScript1 showed
    // before.
    m_scripts->CfgScriptListe1->setCurrentIndex(0);
    CfgScriptListe1Change();
    const QStringList names = store.userScriptNames();
    m_scripts->CfgScriptListe2->clear();
    m_scripts->CfgScriptListe2->addItems(names);
    // With no user scripts the list stays empty and CfgScript2 keeps its current text.
    if (!names.isEmpty()) {
        m_scripts->CfgScriptListe2->setCurrentIndex(0);
        CfgScriptListe2Change();
    }
}

void TelnetArea::setFontFamily(const QString &family)
{
    // Only the family changes; the size and style found by the last resize stay.
    m_telnetFont.setFamily(family);
    TNPanelResize(); // the terminal takes the font at its cell size
}

bool TelnetArea::RunBoxCommand(const QString &line)
{
    // A lone trailing "&" or a comment would keep the end marker from ever coming.
    const QString runnable = ScriptLine::runnable(line);
    // Returning true lets runLines go on to the next line, just as after a command that ran.
    if (runnable.isEmpty())
        return true; // nothing for the shell to do
    QString error;
    // This runs inside waitForSignal. It arms the scanner, logs the separator, shows the wait
    // hint, and then calls processEvents so the hint and cursor paint before the send. The flags
    // are reset before the line goes out, so every chunk handled during the wait counts toward
    // this command only. A failed send emits commandFinished itself, which ends the wait with
    // m_sendFailed set.
    const auto start = [&] {
        m_deps.scanner->startCommand();
        emit protocolLine(scriptSeparator);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        setTelnetBusy(true);
        m_ui->TNWaitHint->setText(text(QStringLiteral("WaitEscape")));
        m_ui->TNWaitHint->setVisible(true);
        m_ui->TNAktivA->setToolTip(m_ui->TNWaitHint->text());
        QCoreApplication::processEvents();
        m_commandAborted = false;
        m_commandDone = false;
        m_sendFailed = false;
        m_waitingForCommand = true;
        if (!m_deps.session->send(Telnet::OutputScanner::commandBytes(runnable), &error)) {
            m_sendFailed = true;
            emit commandFinished();
        }
    };
    // No time-out: Escape (abortCommand) is the way out of a command that never ends.
    const WaitResult result = waitForSignal(m_commandBusy, this, &TelnetArea::commandFinished,
                                            start, [this] { return m_commandAborted; });
    if (result == WaitResult::AlreadyWaiting) {
        // The flags belong to the one pending command: a second line now would end its wait
        // early or be taken for it. Refused; the caller stops as after a failed send.
        ShowNotice(text(QStringLiteral("CommandBusy")));
        return false;
    }
    // Whether the wait ended through the marker, an abort or a failed send, the hint, tooltip and
    // cursor are put back. After an abort, TNAktiv stays red until a later chunk finds
    // m_commandDone set.
    m_waitingForCommand = false;
    m_ui->TNWaitHint->setVisible(false);
    m_ui->TNAktivA->setToolTip(QString());
    QApplication::restoreOverrideCursor();
    if (m_sendFailed) {
        setTelnetBusy(false);
        ShowNotice(error, QStringLiteral("Fehler"));
        return false;
    }
    // An aborted command also comes back true, so runLines goes on with the script's next line.
    return true;
}

void TelnetArea::abortCommand()
{
    // Escape counts only while a command waits; start clears the flag again before each send.
    if (m_waitingForCommand)
        m_commandAborted = true;
}

Telnet::OutputScanner::Result TelnetArea::Telnet1DataAvailable(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return {};
    // The scanner sees each chunk first. Its result is logged, answered and turned into the done
    // flag before the terminal shows the chunk.
    const Telnet::OutputScanner::Result result = m_deps.scanner->feed(chunk);
    if (!result.logText.isEmpty())
        emit protocolLine(result.logText);
    if (result.answerPrompt)
        m_deps.session->send(QByteArrayLiteral("y\n"));
    if (result.commandDone)
        m_commandDone = true;
    // m_commandDone stays set until the next start, so every later chunk keeps TNAktiv at the
    // button colour.
    if (m_commandDone)
        setTelnetBusy(false);
    // The signal comes after the indicator is reset, so the waiting RunBoxCommand resumes with
    // TNAktiv already cleared.
    if (result.commandDone)
        emit commandFinished();
    m_terminal->screen()->dataFromPty(chunk); // the terminal shows it after the scanner
    return result;
}

void TelnetArea::Telnet1StringMatch(int id)
{
    // The first prompt after the login ends the login as a finished command.
    if (id == 10) {
        m_commandDone = true;
        setTelnetBusy(false);
        emit commandFinished();
    }
}

void TelnetArea::sessionConnected()
{
    // RunTN is enabled only when no script runs. RunTN2 is left alone here, because it also
    // depends on the selected script having lines.
    m_ui->RunTN->setEnabled(m_scriptRuns == 0);
}

void TelnetArea::sessionClosed()
{
    m_ui->RunTN->setEnabled(false);
}

void TelnetArea::TNPanelResize()
{
    // The view fits the font to its sizing rule. The adjusted font is read back, so the next
    // resize starts from it.
    m_terminal->setTerminalFont(m_telnetFont);
    m_terminal->applySizingRule();
    m_telnetFont = m_terminal->terminalFont();
}

void TelnetArea::TNCopyClick()
{
    m_terminal->copySelection();
}

void TelnetArea::TNPasteClick()
{
    m_terminal->pasteClipboard();
}

void TelnetArea::TNEditFontClick()
{
    // Cancelling the dialog leaves both the font and the settings file untouched.
    const std::optional<QFont> chosen = chooseFont(m_telnetFont);
    if (!chosen)
        return;
    m_telnetFont = *chosen;
    TNPanelResize();
    // Only the family is stored, the same single value that setFontFamily takes.
    if (m_deps.settingsIni)
        m_deps.settingsIni->writeString(QStringLiteral("Telnet"), QStringLiteral("FontName"),
                                        m_telnetFont.family());
}

void TelnetArea::CfgScriptListe1Change()
{
    QStringList lines;
    Telnet::ScriptStore(m_deps.scriptIni)
        .loadStandard(m_scripts->CfgScriptListe1->currentText(), lines);
    m_scripts->CfgScript1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TelnetArea::CfgScript1Exit()
{
    QPlainTextEdit *memo = m_scripts->CfgScript1;
    // Saving happens only when the memo changed. Clearing the flag first means a second focus loss
    // without edits writes nothing.
    if (!memo->document()->isModified())
        return;
    memo->document()->setModified(false);
    const QString name = m_scripts->CfgScriptListe1->currentText();
    // The empty last entry of the standard list has no name, so text typed while it is selected is
    // not stored.
    if (!name.isEmpty())
        Telnet::ScriptStore(m_deps.scriptIni).saveStandard(name, memoLines(memo));
}

void TelnetArea::CfgScriptListe2Change()
{
    QStringList lines;
    Telnet::ScriptStore(m_deps.scriptIni)
        .loadUser(m_scripts->CfgScriptListe2->currentText(), lines);
    m_scripts->CfgScript2->setPlainText(lines.join(QLatin1Char('\n')));
}

void TelnetArea::CfgScript2Exit()
{
    QPlainTextEdit *memo = m_scripts->CfgScript2;
    if (!memo->document()->isModified())
        return;
    memo->document()->setModified(false);
    // The index is -1 only when the list is empty; a memo edited with no user script selected is
    // not stored.
    if (m_scripts->CfgScriptListe2->currentIndex() >= 0)
        Telnet::ScriptStore(m_deps.scriptIni)
            .saveUser(m_scripts->CfgScriptListe2->currentText(), memoLines(memo));
}

void TelnetArea::refillUserLists(const QStringList &names)
{
    QComboBox *config = m_scripts->CfgScriptListe2;
    // The Scripts list is rebuilt only when its items differ, and it keeps the current choice by
    // name. A name that is gone gives indexOf -1, and std::max turns that into 0, the first
    // script.
    if (comboItems(config) != names) {
        const QString current = config->currentText();
        config->clear();
        config->addItems(names);
        config->setCurrentIndex(std::max(0, int(names.indexOf(current))));
    }
    // The Telnet page shows and runs the script it selects, after every refill.
    QComboBox *run = m_ui->TNScriptListe;
    const QString shown = run->currentText();
    run->clear();
    run->addItems(names);
    // The Telnet list is always rebuilt. It keeps its shown script by name, falls back to the
    // first, and has no selection (-1) when there are no names.
    run->setCurrentIndex(names.isEmpty() ? -1 : std::max(0, int(names.indexOf(shown))));
    // TNScript and RunTN2 are then updated for whatever this list now selects.
    TNScriptListeChange();
}

void TelnetArea::CfgScriptNeuClick()
{
    const std::optional<QString> typed = askScriptName(text(QStringLiteral("NewScript")));
    if (!typed)
        return;
    // Trimming before the check means the name tested, matched and stored is the same text.
    const QString name = typed->trimmed();
    switch (Telnet::ScriptStore::checkUserName(name)) {
    case Telnet::ScriptStore::NameCheck::Empty:
        return;
    case Telnet::ScriptStore::NameCheck::Reserved:
    case Telnet::ScriptStore::NameCheck::BadCharacter:
        // Such a name would share a section with a standard script or the registry, or be
        // read back as another key: its lines, or other scripts' lines, would be lost.
        ShowNotice(text(QStringLiteral("BadScriptName")).arg(name));
        return;
    case Telnet::ScriptStore::NameCheck::Ok:
        break;
    }
    QComboBox *list = m_scripts->CfgScriptListe2;
    // A name that exists already selects that script: its stored lines stay.
    const int existing = list->findText(name, Qt::MatchFixedString);
    if (existing >= 0) {
        list->setCurrentIndex(existing);
        CfgScriptListe2Change();
        return;
    }
    QStringList names = comboItems(list);
    // The index is -1 when there is no settings file; nothing on the page changes then.
    const int index = Telnet::ScriptStore(m_deps.scriptIni).createUser(name, names);
    if (index < 0)
        return;
    // The list now holds exactly the names, so the refill below leaves it as it is and rebuilds
    // only the Telnet page's list.
    list->clear();
    list->addItems(names);
    list->setCurrentIndex(index);
    refillUserLists(names);
    // The new script starts as an empty, unmodified memo with the focus in it. Leaving the memo
    // with text saves its lines through CfgScript2Exit.
    m_scripts->CfgScript2->clear();
    m_scripts->CfgScript2->document()->setModified(false);
    m_scripts->CfgScript2->setFocus();
}

void TelnetArea::CfgScriptDelClick()
{
    if (!AskYesNo(text(QStringLiteral("DelScript"))))
        return;
    QComboBox *list = m_scripts->CfgScriptListe2;
    QStringList names = comboItems(list);
    // The script deleted is the one shown. The combo is then rebuilt from the shrunk list, and its
    // first script, if any, is loaded.
    Telnet::ScriptStore(m_deps.scriptIni).deleteUser(list->currentText(), names);
    list->clear();
    list->addItems(names);
    m_scripts->CfgScript2->clear();
    m_scripts->CfgScript2->document()->setModified(false);
    if (!names.isEmpty()) {
        list->setCurrentIndex(0);
        CfgScriptListe2Change();
    }
    // Keeps the Telnet page in step; when the deleted script was the one shown there, its list
    // falls back to the first name.
    refillUserLists(names);
}

void TelnetArea::TNScriptListeChange()
{
    QStringList lines;
    const int count
        = Telnet::ScriptStore(m_deps.scriptIni).loadUser(m_ui->TNScriptListe->currentText(), lines);
    m_ui->TNScript->setPlainText(lines.join(QLatin1Char('\n')));
    // The count comes from the file rather than the memo. RunTN2 is enabled only for a stored
    // script with at least one line, while no run is going on.
    m_ui->RunTN2->setEnabled(count > 0 && m_scriptRuns == 0);
}

void TelnetArea::TN_USBClick()
{
    const bool usb = m_ui->TN_USB->isChecked();
    m_ui->TN_TYP0->setEnabled(usb);
    m_ui->TN_TYP1->setEnabled(usb);
}

bool TelnetArea::runLines(const QStringList &lines)
{
    // The counter goes up before the first line and down after the last, even when a send fails,
    // so the buttons always come back.
    setScriptRunning(true);
    bool sent = true;
    for (const QString &line : lines) {
        // Blank lines are skipped here; RunBoxCommand also passes over lines that hold only a
        // comment.
        if (line.trimmed().isEmpty())
            continue; // the runner needs a command
        // A refused or failed send stops this script, and its remaining lines are not sent.
        if (!RunBoxCommand(line)) {
            sent = false;
            break;
        }
    }
    setScriptRunning(false);
    return sent;
}

void TelnetArea::RunTNClick()
{
    if (!m_deps.session->isConnected()) {
        m_ui->MemoTN->clear();
        m_ui->MemoTN->appendPlainText(notConnected);
        return;
    }
    // The Format question comes once per click, so a single answer covers every ticked drive.
    if (m_telnetAction == Format && !AskYesNo(text(QStringLiteral("LastChance"))))
        return;
    static const char *const actions[] = {"MOUNT", "UNMOUNT", "FORMAT"};
    if (m_telnetAction < Mount || m_telnetAction > Format)
        return;
    const QString action = QLatin1String(actions[m_telnetAction]);
    QStringList scripts;
    if (m_ui->TN_USB->isChecked()) {
        // The names built here are the standard script names. For example, Mount with USB and
        // TN_TYP1 ticked gives "MOUNT USB PART1", while Unmount always gives "UNMOUNT USB". Drives
        // run in the order USB, CF, HDD.
        scripts << (m_telnetAction == Unmount
                        ? action + QStringLiteral(" USB")
                        : action
                              + (m_ui->TN_TYP1->isChecked() ? QStringLiteral(" USB PART1")
                                                            : QStringLiteral(" USB DISC")));
    }
    if (m_ui->TN_CF->isChecked())
        scripts << action + QStringLiteral(" CF");
    if (m_ui->TN_HDD->isChecked())
        scripts << action + QStringLiteral(" HDD");
    Telnet::ScriptStore store(m_deps.scriptIni);
    // One list is reused, since loadStandard clears it before each read.
    QStringList scriptLines; // each script is read when its turn comes
    for (const QString &script : std::as_const(scripts)) {
        store.loadStandard(script, scriptLines);
        // A script that fails stops the rest. For example, a failed send in the USB script means
        // the CF and HDD scripts are not run.
        if (!runLines(scriptLines))
            return;
    }
}

void TelnetArea::RunTN2Click()
{
    if (!m_deps.session->isConnected()) {
        ShowNotice(notConnected);
        return;
    }
    // The lines run are what the memo shows, loaded by TNScriptListeChange, not a fresh read from
    // the file.
    runLines(memoLines(m_ui->TNScript));
}
