// The main window's Telnet side: the terminal, the command runner and the scripts.

#include "clickpanel.h"
#include "inifile.h"
#include "messagebox.h"
#include "outputscanner.h"
#include "panelstatusbar.h"
#include "scriptstore.h"
#include "telnetsession.h"
#include "terminalscreen.h"
#include "terminalview.h"
#include "tform1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString notConnected = QStringLiteral("Telnet not connected!");

QStringList memoLines(const QPlainTextEdit *memo)
{
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

void TForm1::buildTerminal()
{
    auto *layout = static_cast<QVBoxLayout *>(TNPanel->layout());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *toolbar = new QWidget(TNPanel);
    toolbar->setObjectName(QStringLiteral("TNToolbar"));
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(4, 2, 4, 2);
    const auto button = [toolbar](const char *name, QStyle::StandardPixmap icon, const char *hint) {
        auto *b = new QToolButton(toolbar);
        b->setObjectName(QLatin1String(name));
        b->setIcon(toolbar->style()->standardIcon(icon));
        b->setToolTip(QString::fromUtf8(hint));
        b->setAutoRaise(true);
        return b;
    };
    TNCopy = button("TNCopy", QStyle::SP_FileDialogContentsView, "Kopieren");
    TNPaste = button("TNPaste", QStyle::SP_DialogApplyButton, "Einfügen");
    TNEditFont = button("TNEditFont", QStyle::SP_FileDialogDetailedView, "Set Font");
    tools->addWidget(TNCopy);
    tools->addWidget(TNPaste);
    tools->addWidget(TNEditFont);
    tools->addStretch(1);
    TNAktivA = new QFrame(toolbar);
    TNAktivA->setObjectName(QStringLiteral("TNAktivA"));
    TNAktivA->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    TNAktivA->setFixedSize(20, 20);
    auto *busyLayout = new QVBoxLayout(TNAktivA);
    busyLayout->setContentsMargins(3, 3, 3, 3);
    TNAktiv = new QFrame(TNAktivA);
    TNAktiv->setObjectName(QStringLiteral("TNAktiv"));
    TNAktiv->setAutoFillBackground(true);
    busyLayout->addWidget(TNAktiv);
    tools->addWidget(TNAktivA);

    Telnet1 = new TerminalView(TNPanel);
    Telnet1->setObjectName(QStringLiteral("Telnet1"));
    layout->addWidget(toolbar);
    layout->addWidget(Telnet1, 1);
    Telnet1->installEventFilter(this); // its size decides the cell size
    setTelnetBusy(false);
}

void TForm1::setTelnetBusy(bool busy)
{
    QPalette pal = TNAktiv->palette();
    pal.setColor(QPalette::Window, busy ? QColor(255, 0, 0) : palette().color(QPalette::Button));
    TNAktiv->setPalette(pal);
}

void TForm1::logLine(QPlainTextEdit *memo, const QString &line)
{
    memo->appendPlainText(line);
}

void TForm1::connectScripts()
{
    Telnet1->screen()->setWriteToPty([this](const QByteArray &bytes) {
        Telnet1Session->send(bytes); // typed keys; a closed session drops them
    });
    connect(Telnet1Session, &TelnetSession::dataAvailable, this, [this](const QByteArray &chunk) {
        Telnet1DataAvailable(chunk);
        Telnet1->screen()->dataFromPty(chunk); // the terminal shows it after the scanner
    });
    connect(Telnet1Session, &TelnetSession::stringMatch, this, &TForm1::Telnet1StringMatch);
    connect(Telnet1Session, &TelnetSession::sessionConnected, this, &TForm1::Telnet1SessionConnected);
    connect(Telnet1Session, &TelnetSession::sessionClosed, this, &TForm1::Telnet1SessionClosed);
    connect(TNCopy, &QToolButton::clicked, this, &TForm1::TNCopyClick);
    connect(TNPaste, &QToolButton::clicked, this, &TForm1::TNPasteClick);
    connect(TNEditFont, &QToolButton::clicked, this, &TForm1::TNEditFontClick);

    connect(CfgScriptListe1, &QComboBox::activated, this, &TForm1::CfgScriptListe1Change);
    connect(CfgScriptListe2, &QComboBox::activated, this, &TForm1::CfgScriptListe2Change);
    connect(TNScriptListe, &QComboBox::activated, this, &TForm1::TNScriptListeChange);
    connect(CfgScriptNeu, &QPushButton::clicked, this, &TForm1::CfgScriptNeuClick);
    connect(CfgScriptDel, &QPushButton::clicked, this, &TForm1::CfgScriptDelClick);
    connect(RunTN, &QPushButton::clicked, this, &TForm1::RunTNClick);
    connect(RunTN2, &QPushButton::clicked, this, &TForm1::RunTN2Click);
    connect(TN_USB, &QCheckBox::clicked, this, &TForm1::TN_USBClick);
    CfgScript1->installEventFilter(this); // leaving the memo stores its lines
    CfgScript2->installEventFilter(this);

    ChooseFont = [this](const QFont &current) -> std::optional<QFont> {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, current, this, QString(),
                                                QFontDialog::MonospacedFonts);
        return ok ? std::optional<QFont>(font) : std::nullopt;
    };
    AskScriptName = [this](const QString &prompt) -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Editor"), prompt,
                                                   QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(name) : std::nullopt;
    };
}

bool TForm1::RunBoxCommand(const QString &line)
{
    Scanner->startCommand();
    logLine(TelnetPRT, QStringLiteral("-------------------- < Script > ----------------------------"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setTelnetBusy(true);
    QCoreApplication::processEvents();
    CommandAborted = false;
    CommandDone = false;
    WaitingForCommand = true;
    QString error;
    if (!Telnet1Session->send(OutputScanner::commandBytes(line), &error)) {
        WaitingForCommand = false;
        setTelnetBusy(false);
        QApplication::restoreOverrideCursor();
        ShowNotice(error, QStringLiteral("Fehler"));
        return false;
    }
    // No time-out: Escape (CommandAborted) is the way out of a command that never ends.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (CommandDone || CommandAborted)
            loop.quit();
    });
    poll.start(20);
    if (!CommandDone && !CommandAborted)
        loop.exec();
    WaitingForCommand = false;
    QApplication::restoreOverrideCursor();
    return true;
}

void TForm1::Telnet1DataAvailable(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    const OutputScanner::Result result = Scanner->feed(chunk);
    if (result.commandDone)
        CommandDone = true;
    if (!result.logText.isEmpty())
        logLine(TelnetPRT, result.logText);
    if (GroupBar1->currentIndex() == AreaTools) {
        if (Scanner->MtdScanActive) {
            Scanner->scanMtd(chunk);
        } else if (!result.logText.isEmpty()) {
            ToolsMemo->moveCursor(QTextCursor::End);
            ToolsMemo->insertPlainText(result.logText);
            ScrollToEnd(ToolsMemo);
        }
    }
    if (result.answerPrompt)
        Telnet1Session->send(QByteArrayLiteral("y\n"));
    if (CommandDone)
        setTelnetBusy(false);
}

void TForm1::Telnet1StringMatch(int id)
{
    // The first prompt after the login ends the login as a finished command.
    if (id == 10) {
        CommandDone = true;
        setTelnetBusy(false);
    }
}

void TForm1::Telnet1SessionConnected()
{
    TelnetConnected = true;
    RunTN->setEnabled(true);
    logLine(CfgProtokoll, QStringLiteral("Telnet Connected"));
    StatusBar1->setPanelText(3, QStringLiteral("Telnet connected"));
    TelnetLed->setColor(QColor(0, 255, 0));
}

void TForm1::Telnet1SessionClosed()
{
    TelnetConnected = false;
    RunTN->setEnabled(false);
    logLine(CfgProtokoll, QStringLiteral("Telnet Disconnected"));
    StatusBar1->setPanelText(3, QStringLiteral("Telnet not connected"));
    TelnetLed->setColor(QColor(255, 0, 0));
}

void TForm1::TNPanelResize()
{
    Telnet1->setTerminalFont(TelnetFont);
    Telnet1->applySizingRule();
    TelnetFont = Telnet1->terminalFont();
}

void TForm1::TNCopyClick()
{
    Telnet1->copySelection();
}

void TForm1::TNPasteClick()
{
    Telnet1->pasteClipboard();
}

void TForm1::TNEditFontClick()
{
    const std::optional<QFont> chosen = ChooseFont(TelnetFont);
    if (!chosen)
        return;
    TelnetFont = *chosen;
    TNPanelResize();
    if (IniFile *ini = KvxIni())
        ini->writeString(QStringLiteral("Telnet"), QStringLiteral("FontName"), TelnetFont.family());
}

void TForm1::CfgScriptListe1Change()
{
    QStringList lines;
    ScriptStore(ScriptIni()).loadStandard(CfgScriptListe1->currentText(), lines);
    CfgScript1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TForm1::CfgScript1Exit()
{
    if (!CfgScript1->document()->isModified())
        return;
    CfgScript1->document()->setModified(false);
    if (!CfgScriptListe1->currentText().isEmpty())
        ScriptStore(ScriptIni()).saveStandard(CfgScriptListe1->currentText(), memoLines(CfgScript1));
}

void TForm1::CfgScriptListe2Change()
{
    QStringList lines;
    ScriptStore(ScriptIni()).loadUser(CfgScriptListe2->currentText(), lines);
    CfgScript2->setPlainText(lines.join(QLatin1Char('\n')));
}

void TForm1::CfgScript2Exit()
{
    if (!CfgScript2->document()->isModified())
        return;
    CfgScript2->document()->setModified(false);
    if (CfgScriptListe2->currentIndex() >= 0)
        ScriptStore(ScriptIni()).saveUser(CfgScriptListe2->currentText(), memoLines(CfgScript2));
}

void TForm1::CfgScriptNeuClick()
{
    const std::optional<QString> name = AskScriptName(GetText(QStringLiteral("NewScript")));
    if (!name || name->trimmed().isEmpty())
        return;
    ScriptStore store(ScriptIni());
    // A name that exists already selects that script: its stored lines stay.
    const int existing = CfgScriptListe2->findText(*name, Qt::MatchFixedString);
    if (existing >= 0) {
        CfgScriptListe2->setCurrentIndex(existing);
        CfgScriptListe2Change();
        return;
    }
    QStringList names = comboItems(CfgScriptListe2);
    const int index = store.createUser(*name, names);
    if (index < 0)
        return;
    CfgScriptListe2->clear();
    CfgScriptListe2->addItems(names);
    TNScriptListe->clear();
    TNScriptListe->addItems(names);
    CfgScriptListe2->setCurrentIndex(index);
    CfgScript2->clear();
    CfgScript2->document()->setModified(false);
    CfgScript2->setFocus();
}

void TForm1::CfgScriptDelClick()
{
    if (!AskYesNo(GetText(QStringLiteral("DelScript"))))
        return;
    QStringList names = comboItems(CfgScriptListe2);
    ScriptStore store(ScriptIni());
    store.deleteUser(CfgScriptListe2->currentText(), names);
    CfgScriptListe2->clear();
    CfgScriptListe2->addItems(names);
    TNScriptListe->clear();
    TNScriptListe->addItems(names);
    CfgScript2->clear();
    CfgScript2->document()->setModified(false);
    if (!names.isEmpty()) {
        CfgScriptListe2->setCurrentIndex(0);
        CfgScriptListe2Change();
    }
}

void TForm1::TNScriptListeChange()
{
    QStringList lines;
    const int count = ScriptStore(ScriptIni()).loadUser(TNScriptListe->currentText(), lines);
    TNScript->setPlainText(lines.join(QLatin1Char('\n')));
    RunTN2->setEnabled(count > 0);
}

void TForm1::TN_USBClick()
{
    TN_TYP0->setEnabled(TN_USB->isChecked());
    TN_TYP1->setEnabled(TN_USB->isChecked());
}

void TForm1::RunTNClick()
{
    if (!TelnetConnected) {
        MemoTN->clear();
        MemoTN->appendPlainText(notConnected);
        return;
    }
    ScriptLines.clear();
    if (TelnetAction == 2 && !AskYesNo(GetText(QStringLiteral("LastChance"))))
        return;
    static const char *const actions[] = {"MOUNT", "UNMOUNT", "FORMAT"};
    if (TelnetAction < 0 || TelnetAction > 2)
        return;
    const QString action = QLatin1String(actions[TelnetAction]);
    QStringList scripts;
    if (TN_USB->isChecked()) {
        scripts << (TelnetAction == 1 ? action + QStringLiteral(" USB")
                                      : action + (TN_TYP1->isChecked() ? QStringLiteral(" USB PART1")
                                                                      : QStringLiteral(" USB DISC")));
    }
    if (TN_CF->isChecked())
        scripts << action + QStringLiteral(" CF");
    if (TN_HDD->isChecked())
        scripts << action + QStringLiteral(" HDD");
    ScriptStore store(ScriptIni());
    for (const QString &script : std::as_const(scripts)) {
        store.loadStandard(script, ScriptLines);
        for (const QString &line : std::as_const(ScriptLines)) {
            if (line.trimmed().isEmpty())
                continue; // the runner needs a command
            if (!RunBoxCommand(line))
                return;
        }
    }
}

void TForm1::RunTN2Click()
{
    if (!TelnetConnected) {
        ShowNotice(notConnected);
        return;
    }
    for (const QString &line : memoLines(TNScript)) {
        if (line.trimmed().isEmpty())
            continue;
        if (!RunBoxCommand(line))
            return;
    }
}
