/*
 * Hosts the internal browser for the box's web interface. The constructor builds the form, sets
 * standard icons and wires the buttons. Each showing clamps the window to the screen, creates the
 * browser on the first one, hands it the home URL with the login and loads the home page. The
 * button handlers do nothing until the browser exists.
 */
#include "web/twebifdlg.h"

#include "ui_twebifdlg.h"

#include <QScreen>
#include <QStyle>

TWebifDlg::TWebifDlg(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TWebifDlg>())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_ui->WebHome->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    m_ui->WebBack->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_ui->WebNext->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    m_ui->WebReload->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(m_ui->WebHome, &QToolButton::clicked, this, &TWebifDlg::WebHomeClick);
    connect(m_ui->WebBack, &QToolButton::clicked, this, &TWebifDlg::WebBackClick);
    connect(m_ui->WebNext, &QToolButton::clicked, this, &TWebifDlg::WebNextClick);
    connect(m_ui->WebReload, &QToolButton::clicked, this, &TWebifDlg::WebReloadClick);
    connect(m_ui->CloseBtn, &QPushButton::clicked, this, &TWebifDlg::CloseBtnClick);
}

TWebifDlg::~TWebifDlg() = default;

void TWebifDlg::setCredentials(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
    // Before the first showing the login is only stored; FormShow hands it over.
    if (m_browser)
        m_browser->setCredentials(HomeUrl, m_user, m_password);
}

void TWebifDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TWebifDlg::FormShow()
{
    if (const QScreen *screen = this->screen()) {
        const QSize available = screen->availableSize();
        // Each dimension is shrunk separately to the screen's available size; a window that
        // already fits keeps its size.
        if (width() > available.width())
            resize(available.width(), height());
        if (height() > available.height())
            resize(width(), available.height());
    }
    // Made once, inside WebPanel's layout, with its status and progress tied to the bottom bar.
    if (!m_browser) {
        m_browser = m_factory(m_ui->WebPanel);
        m_browser->setObjectName(QStringLiteral("WebBrowser"));
        m_ui->WebPanel->layout()->addWidget(m_browser);
        connect(m_browser, &BrowserView::statusTextChanged, this,
                &TWebifDlg::WebBrowserStatusTextChange);
        connect(m_browser, &BrowserView::progressChanged, this,
                &TWebifDlg::WebBrowserProgressChange);
    }
    m_browser->setCredentials(HomeUrl, m_user, m_password);
    // Every showing goes back to the home page.
    m_browser->navigate(HomeUrl);
}

void TWebifDlg::WebHomeClick()
{
    if (m_browser)
        m_browser->navigate(HomeUrl);
}

void TWebifDlg::WebBackClick()
{
    if (m_browser)
        m_browser->back();
}

void TWebifDlg::WebNextClick()
{
    if (m_browser)
        m_browser->forward();
}

void TWebifDlg::WebReloadClick()
{
    if (m_browser)
        m_browser->reload();
}

void TWebifDlg::CloseBtnClick()
{
    close();
}

void TWebifDlg::WebBrowserStatusTextChange(const QString &text)
{
    m_ui->WebStatus->setText(text);
}

void TWebifDlg::WebBrowserProgressChange(int progress, int maximum)
{
    // The maximum comes first, so the value is placed within the new range, not the old one.
    m_ui->WebProgress->setMaximum(maximum);
    m_ui->WebProgress->setValue(progress);
}
