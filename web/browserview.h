#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

// An embedded web browser as the web windows use it: navigate, back, forward, reload, and the
// status text and progress it reports. The windows make theirs through a factory, so tests put
// a fake in place of the web engine.
class BrowserView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void navigate(const QUrl &url) = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    // The login that answers the box's authentication request; only for the host and port
    // of `origin`, never for another server.
    virtual void setCredentials(const QUrl &origin, const QString &user, const QString &password)
        = 0;

signals:
    void statusTextChanged(const QString &text);
    void progressChanged(int progress, int maximum);
    void loadFinished(bool ok);
};

using BrowserFactory = std::function<BrowserView *(QWidget *parent)>;

// The browser on Qt WebEngine.
BrowserView *makeWebEngineBrowser(QWidget *parent);
