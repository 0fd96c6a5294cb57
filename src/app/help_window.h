#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

class QPushButton;
class QTextBrowser;

namespace gpc {

// The user guide in a window of the program's own: it needs no web browser, which a
// machine may not have. "Open in Browser" hands the page to the desktop's browser.
class TfmHelp : public QWidget {
    Q_OBJECT
public:
    explicit TfmHelp(QWidget* parent = nullptr);

    // Shows the guide at `source` (a local HTML file; its pictures are read beside it).
    // Raises when the file cannot be read.
    void showGuide(const QUrl& source);
    QUrl source() const;

    // How an address goes to the desktop's browser; false when none could be started.
    using BrowserOpener = std::function<bool(const QUrl&)>;
    static void setBrowserOpener(BrowserOpener opener);
    static bool openInBrowser(const QUrl& url);

    QTextBrowser* edGuide;
    QPushButton* btnBack;
    QPushButton* btnForward;
    QPushButton* btnContents;
    QPushButton* btnBrowser;
    QPushButton* btnClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btnBrowserClick();
    QUrl m_home;
};

} // namespace gpc
