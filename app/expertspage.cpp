/*
 * Builds the Experts widgets from the Designer form into a parentless QWidget and turns field
 * contents into values.
 */
#include "app/expertspage.h"

#include "ui_expertspage.h"

#include <QIntValidator>

ExpertsPage::ExpertsPage(QObject *parent)
    : QObject(parent)
    , m_ui(std::make_unique<Ui::ExpertsPage>())
    , m_page(new QWidget)
{
    m_ui->setupUi(m_page);
    // The validator accepts up to five digits, so 65536 to 99999 can be typed; webPort turns those
    // into 0.
    m_ui->WebPort->setValidator(new QIntValidator(0, 99999, m_ui->WebPort));
}

ExpertsPage::~ExpertsPage() = default;

QString ExpertsPage::recordingsPath() const
{
    return m_ui->PathRecordings->text();
}

// The field names differ from the accessor names: settings reads PathSatellites, tmp reads
// PathBouquets, usb reads PathPlugins.
QString ExpertsPage::settingsPath() const
{
    return m_ui->PathSatellites->text();
}

QString ExpertsPage::tmpPath() const
{
    return m_ui->PathBouquets->text();
}

QString ExpertsPage::usbPath() const
{
    return m_ui->PathPlugins->text();
}

bool ExpertsPage::internalBrowser() const
{
    return m_ui->Browser2->isChecked();
}

QString ExpertsPage::webPortText() const
{
    return m_ui->WebPort->text();
}

int ExpertsPage::webPort() const
{
    bool ok = false;
    const int port = m_ui->WebPort->text().trimmed().toInt(&ok);
    // Example: " 8080 " gives 8080; "0", "70000" or an empty field give 0.
    return ok && port >= 1 && port <= 65535 ? port : 0;
}
