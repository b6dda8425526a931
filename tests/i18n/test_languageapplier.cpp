/*
 * Applies parsed language tables to a probe dialog whose widgets carry the object names used as
 * table keys. Rows are grouped in sections for captions, hints, fonts, item lists, named
 * properties, collection items and plain strings. After the key, each row has one text column per
 * language: 1 is the first column, 2 the second, and so on. The tests cover every kind of row.
 * They check that an empty text leaves the shown value, that switching back restores earlier
 * texts, and that the built-in main-window table reaches a plain widget tree. They also check that
 * child dialogs sharing control names are left untouched, and read the report of keys that have no
 * widget or that the widget cannot take.
 */
#include "i18n/languageapplier.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace I18n;

// A window class of its own: the table names the window itself by its class name.
class TProbeDlg : public QDialog
{
    Q_OBJECT

public:
    // Every named widget matches a key in probeTable; the German texts here are the values that
    // are shown before any table is applied.
    TProbeDlg()
    {
        setWindowTitle("Probe");
        auto *layout = new QVBoxLayout(this);
        tabs = new QTabWidget(this);
        tabs->setObjectName("PageControlCfg");
        layout->addWidget(tabs);
        auto *lan = new QWidget;
        lan->setObjectName("TabCfgLan");
        tabs->addTab(lan, "Netzwerk");
        auto *config = new QWidget;
        config->setObjectName("TabCfgConfig");
        tabs->addTab(config, "Experts");

        auto *lanLayout = new QVBoxLayout(lan);
        auto *group = new QGroupBox("Verbindungsart");
        group->setObjectName("CfgGrpVerbindungsart");
        lanLayout->addWidget(group);
        auto *v1 = new QRadioButton("Direkt Crossover", group);
        v1->setObjectName("CfgV1");
        auto *langLabel = new QLabel("Sprache:");
        langLabel->setObjectName("CfgLangLabel");
        lanLayout->addWidget(langLabel);
        auto *reconnect = new QPushButton("Reconnect");
        reconnect->setObjectName("CfgReconnect");
        lanLayout->addWidget(reconnect);
        auto *boxIp = new QLineEdit("192.168.0.123");
        boxIp->setObjectName("CfgBoxIP");
        lanLayout->addWidget(boxIp);
        auto *status = new QLabel("Netzwerk nicht OK!");
        status->setObjectName("CfgStatus");
        lanLayout->addWidget(status);
        auto *filter = new QComboBox;
        filter->setObjectName("FilterType");
        filter->addItems({"Name", "Provider"});
        filter->setCurrentIndex(1);
        lanLayout->addWidget(filter);
        auto *list = new QTreeWidget;
        list->setObjectName("ListFTP");
        // Column 1 is the target of the stCollections row ListFTP.Columns[1].Caption.
        list->setHeaderLabels({"Name", "Größe"});
        lanLayout->addWidget(list);

        // The menu is created as a direct child of the dialog, so that it counts as the window's
        // own menu.
        auto *menu = new QMenu("Datei", this);
        menu->setObjectName("Datei1");
        auto *save = new QAction("Speichern und beenden", this);
        save->setObjectName("Speichern1");
        menu->addAction(save);
    }

    // Looks a child up by object name at any depth below the dialog.
    template <typename T> T *child(const char *name) { return findChild<T *>(name); }

    QTabWidget *tabs = nullptr;
};

namespace {

// TabCfgLan has texts for languages 1, 2 and 8 only. CfgLangLabel has only a German text, and
// CfgReconnect only an English one. Gone has no widget, and the caption of the line edit CfgBoxIP
// and its NoSuchProperty row cannot be applied.
const char probeTable[] = "[stCaptions]\n"
                          "TProbeDlg\tProbe\tProbe window\n"
                          "TabCfgLan\tNetzwerk\tNetwork\t\t\t\t\t\tSíť\n"
                          "TabCfgConfig\tExperts\tExperts\n"
                          "CfgGrpVerbindungsart\tVerbindungsart\tConnection type\n"
                          "CfgV1\tDirekt Crossover\tDirect crossover\n"
                          "CfgLangLabel\tSprache:\n"
                          "CfgReconnect\t\tReconnect now\n"
                          "CfgBoxIP\tBox-IP\tBox IP\n"
                          "Datei1\tDatei\tFile\n"
                          "Speichern1\tSpeichern und beenden\tSave and exit\n"
                          "Gone\tWeg\tGone\n"
                          "[stHints]\n"
                          "CfgReconnect\tNeu verbinden\tReconnect both sessions\n"
                          "TabCfgConfig\tExperten\tFor experts\n"
                          "[stFonts]\n"
                          "CfgStatus\tCourier New\tCourier New\n"
                          "[stMultiLines]\n"
                          "FilterType.Items\tName,Provider\tName,\"Service provider\"\n"
                          "[stOtherStrings]\n"
                          "CfgBoxIP.PlaceholderText\tIP-Adresse\tIP address\n"
                          "CfgBoxIP.NoSuchProperty\tx\ty\n"
                          "[stCollections]\n"
                          "ListFTP.Columns[1].Caption\tGröße\tSize\n"
                          "[stStrings]\n"
                          "LanOK\tNetzwerk OK\tNetwork OK\n";

// The window name given here is the key of the row that retitles the dialog itself; a fixture that
// fails to parse ends the whole run through qFatal.
LanguageTable probe()
{
    LanguageTable table("TProbeDlg");
    QString error;
    if (!table.parse(QString::fromUtf8(probeTable), &error))
        qFatal("%s", qPrintable(error));
    return table;
}

} // namespace

class TestLanguageApplier : public QObject
{
    Q_OBJECT

private slots:
    void appliesEveryKindOfRow();
    void emptyTextKeepsValueAndSwitchingBackRestores();
    void mainWindowTableOnPages();
    void dialogsOfTheWindowKeepTheirTexts();
};

void TestLanguageApplier::appliesEveryKindOfRow()
{
    TProbeDlg dlg;
    // Language 2 takes the second text column of every row.
    const ApplyReport report = applyLanguageTable(&dlg, probe(), 2);

    QCOMPARE(dlg.windowTitle(), "Probe window");
    QCOMPARE(dlg.tabs->tabText(0), "Network");
    QCOMPARE(dlg.tabs->tabToolTip(1), "For experts");
    QCOMPARE(dlg.child<QGroupBox>("CfgGrpVerbindungsart")->title(), "Connection type");
    QCOMPARE(dlg.child<QRadioButton>("CfgV1")->text(), "Direct crossover");
    QCOMPARE(dlg.child<QPushButton>("CfgReconnect")->text(), "Reconnect now");
    QCOMPARE(dlg.child<QPushButton>("CfgReconnect")->toolTip(), "Reconnect both sessions");
    // The search is limited to direct children, so the dialog's own menu is found.
    QCOMPARE(dlg.findChild<QMenu *>("Datei1", Qt::FindDirectChildrenOnly)->title(), "File");
    QCOMPARE(dlg.child<QAction>("Speichern1")->text(), "Save and exit");
    QCOMPARE(dlg.child<QLabel>("CfgStatus")->font().family(), "Courier New");
    QCOMPARE(dlg.child<QTreeWidget>("ListFTP")->headerItem()->text(1), "Size");

    auto *filter = dlg.child<QComboBox>("FilterType");
    // The item list is replaced item by item: the quotes around "Service provider" are removed,
    // and the selected index 1 survives.
    QCOMPARE(filter->count(), 2);
    QCOMPARE(filter->itemText(1), "Service provider");
    QCOMPARE(filter->currentIndex(), 1);

    // A line edit holds data: its text is no caption, but a named property is set.
    auto *boxIp = dlg.child<QLineEdit>("CfgBoxIP");
    QCOMPARE(boxIp->text(), "192.168.0.123");
    QCOMPARE(boxIp->placeholderText(), "IP address");

    // Keys without a widget are reported as "section:key" and rows a widget cannot take are
    // reported as unsupported.
    QCOMPARE(report.missing, QStringList{"stCaptions:Gone"});
    QCOMPARE(report.unsupported,
             (QStringList{"stCaptions:CfgBoxIP", "stOtherStrings:CfgBoxIP.NoSuchProperty"}));
}

void TestLanguageApplier::emptyTextKeepsValueAndSwitchingBackRestores()
{
    TProbeDlg dlg;
    const LanguageTable table = probe();
    auto *label = dlg.child<QLabel>("CfgLangLabel");
    auto *reconnect = dlg.child<QPushButton>("CfgReconnect");

    // Language 8 has a text only for TabCfgLan; every other widget keeps what it shows.
    applyLanguageTable(&dlg, table, 8);
    QCOMPARE(dlg.tabs->tabText(0), "Síť");
    // No Czech text for these: they keep what they showed.
    QCOMPARE(dlg.tabs->tabText(1), "Experts");
    QCOMPARE(dlg.child<QRadioButton>("CfgV1")->text(), "Direkt Crossover");

    // With no English text, the label keeps its German text, while the button takes its
    // English-only caption.
    applyLanguageTable(&dlg, table, 2);
    QCOMPARE(label->text(), "Sprache:");
    QCOMPARE(reconnect->text(), "Reconnect now");

    // Switching back to language 1 restores the German texts that language 2 had replaced. The
    // button's empty German field leaves its current English caption instead of its designed text.
    applyLanguageTable(&dlg, table, 1);
    QCOMPARE(dlg.tabs->tabText(0), "Netzwerk");
    QCOMPARE(dlg.child<QRadioButton>("CfgV1")->text(), "Direkt Crossover");
    QCOMPARE(dlg.child<QAction>("Speichern1")->text(), "Speichern und beenden");
    // No German text: the English caption stays.
    QCOMPARE(reconnect->text(), "Reconnect now");
}

void TestLanguageApplier::mainWindowTableOnPages()
{
    // The compiled-in table reaches a window through the UI library.
    std::optional<LanguageTable> main = LanguageTable::loadBuiltIn("TForm1");
    QVERIFY(main);
    // Language 6 is selected in the table itself, and the apply call below passes no language.
    QVERIFY(main->setLanguage(6));
    QWidget window;
    window.setObjectName("TForm1");
    window.setWindowTitle("as designed");
    auto *tabs = new QTabWidget(&window);
    auto *tools = new QWidget;
    tools->setObjectName("TabTools3");
    tabs->addTab(tools, "Kommando senden");
    auto *exit = new QLabel("Beenden", &window);
    exit->setObjectName("Beenden");

    // The window holds only two of the table's controls, so absent keys such as TabCfgLan appear
    // as missing, yet nothing is unsupported.
    const ApplyReport report = applyLanguageTable(&window, *main);
    // The window caption has a German text only.
    QCOMPARE(window.windowTitle(), "as designed");
    QCOMPARE(tabs->tabText(0), "Wyślij polecenie");
    QCOMPARE(exit->text(), "Zakończ");
    QVERIFY(report.missing.contains("stCaptions:TabCfgLan"));
    QVERIFY(report.unsupported.isEmpty());
}

void TestLanguageApplier::dialogsOfTheWindowKeepTheirTexts()
{
    // The program's dialogs are children of the main window and reuse its control names.
    TProbeDlg dlg;
    // The child dialog reuses the object names CfgReconnect and Datei1 but must keep its own texts
    // and tooltip.
    auto *child = new QDialog(&dlg);
    auto *childButton = new QPushButton("Reconnect", child);
    childButton->setObjectName("CfgReconnect");
    auto *childMenu = new QMenu("Datei", child);
    childMenu->setObjectName("Datei1");
    const ApplyReport report = applyLanguageTable(&dlg, probe(), 2);
    QCOMPARE(dlg.child<QPushButton>("CfgReconnect")->text(), "Reconnect now");
    QCOMPARE(childButton->text(), "Reconnect");
    QCOMPARE(childButton->toolTip(), QString());
    QCOMPARE(childMenu->title(), "Datei");
    // The window's own pop-up menu is a window too, but it belongs to the window.
    QCOMPARE(dlg.findChild<QMenu *>("Datei1", Qt::FindDirectChildrenOnly)->title(), "File");
    QCOMPARE(report.missing, QStringList{"stCaptions:Gone"});
}

QTEST_MAIN(TestLanguageApplier)
#include "test_languageapplier.moc"
