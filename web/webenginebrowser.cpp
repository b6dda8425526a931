/*
 * Wraps a QWebEngineView that fills the widget and maps its signals onto BrowserView's: hovered
 * links and the loading URL become status text, and load progress is reported out of 100.
 * Navigation calls go straight to the view. Basic authorization requests are answered from the
 * stored login, and the set of answered realms is cleared at each load start.
 */
#include "web/webenginebrowser.h"

#include <QAuthenticator>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

BrowserView *makeWebEngineBrowser(QWidget *parent)
{
    return new WebEngineBrowser(parent);
}

WebEngineBrowser::WebEngineBrowser(QWidget *parent)
    : BrowserView(parent)
    , m_view(new QWebEngineView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    QWebEnginePage *page = m_view->page();
    connect(page, &QWebEnginePage::authenticationRequired, this,
            &WebEngineBrowser::answerAuthentication);
    connect(page, &QWebEnginePage::linkHovered, this, &BrowserView::statusTextChanged);
    connect(m_view, &QWebEngineView::loadStarted, this, [this] {
        m_answered.clear();
        // RemoveUserInfo keeps any login in the URL out of the status text.
        emit statusTextChanged(m_view->url().toString(QUrl::RemoveUserInfo));
        emit progressChanged(0, 100);
    });
    connect(m_view, &QWebEngineView::loadProgress, this,
            [this](int progress) { emit progressChanged(progress, 100); });
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        emit statusTextChanged(QString());
        // A failed load resets the progress to 0.
        emit progressChanged(ok ? 100 : 0, 100);
        emit loadFinished(ok);
    });
}

void WebEngineBrowser::navigate(const QUrl &url)
{
    m_view->setUrl(url);
}

void WebEngineBrowser::back()
{
    m_view->back();
}

void WebEngineBrowser::forward()
{
    m_view->forward();
}

void WebEngineBrowser::reload()
{
    m_view->reload();
}

void WebEngineBrowser::setCredentials(const QUrl &origin, const QString &user,
                                      const QString &password)
{
    m_origin = origin;
    m_user = user;
    m_password = password;
}

void WebEngineBrowser::answerAuthentication(const QUrl &requestUrl, QAuthenticator *authenticator)
{
    const bool sameServer = requestUrl.scheme() == m_origin.scheme()
                            && requestUrl.host() == m_origin.host()
                            && requestUrl.port(80) == m_origin.port(80);
    const QString realm = authenticator->realm();
    // A second request for the same realm within one load means the login was refused.
    if (!sameServer || m_user.isEmpty() || m_answered.contains(realm)) {
        // An empty authenticator cancels: the page shows the server's refusal.
        *authenticator = QAuthenticator();
        return;
    }
    m_answered.insert(realm);
    authenticator->setUser(m_user);
    authenticator->setPassword(m_password);
}
