#include "app/help_window.h"

#include "platform/apperror.h"
#include "platform/widgets/user_messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace gpc {

namespace {

TfmHelp::BrowserOpener& browserOpener()
{
    static TfmHelp::BrowserOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// Pictures wider than the page come at the page's width, as a browser shows them with the
// guide's style; the text browser alone would show them at full size, cut at the edge. The
// page is read with a width on each such picture.
class GuideBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override
    {
        QVariant data = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::HtmlResource || !name.isLocalFile())
            return data;
        QString html = data.typeId() == QMetaType::QString ? data.toString() : QString::fromUtf8(data.toByteArray());
        const QDir folder = QFileInfo(name.toLocalFile()).dir();
        // The page's side margins and padding (about 3em each side), and the vertical
        // scroll bar that a long page brings.
        const int em = fontInfo().pixelSize();
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        const int room = viewport()->width() - scrollBar - 2 * int(document()->documentMargin()) - 6 * em - 8;
        static const QRegularExpression picture(QStringLiteral("<img\\s+src=\"([^\"]+)\""));
        QString out;
        qsizetype last = 0;
        for (auto it = picture.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(html).mid(last, m.capturedEnd() - last);
            last = m.capturedEnd();
            const QSize size = QImageReader(folder.filePath(m.captured(1))).size();
            if (room > 200 && size.width() > room)
                out += QStringLiteral(" width=\"%1\"").arg(room);
        }
        out += QStringView(html).mid(last);
        // The text browser takes a style's greatest width as the page's width (a page meant
        // to stay narrow on a wide screen would scroll sideways in a narrow window), and a
        // proportional line height also for the line a picture stands on (a picture 500
        // pixels high would leave 250 blank ones under it).
        static const QRegularExpression unsuited(QStringLiteral("(max-width|line-height)\\s*:[^;}]*;?"));
        out.remove(unsuited);
        // A picture between blocks gets a paragraph of its own: the text browser would put
        // it on the line of the heading before it, whose lines then all take its height.
        static const QRegularExpression loosePicture(QStringLiteral("(?<!<p>)(<img[^>]*>)\\s*(?!</p>)"));
        out.replace(loosePicture, QStringLiteral("<p>\\1</p>"));
        return out;
    }
};

} // namespace

TfmHelp::TfmHelp(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("fmHelp"));
    setWindowTitle(QStringLiteral("User Guide"));
    setAttribute(Qt::WA_DeleteOnClose);

    edGuide = new GuideBrowser(this);
    edGuide->setObjectName(QStringLiteral("edGuide"));
    // Links out of the guide go to the browser; links inside it stay here.
    edGuide->setOpenExternalLinks(false);
    edGuide->setOpenLinks(false);
    connect(edGuide, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        const QUrl target = edGuide->source().resolved(link);
        if (target.isLocalFile())
            edGuide->setSource(target);
        else if (!openInBrowser(target))
            userMessages().information(
                QStringLiteral("No web browser could be started for %1.").arg(target.toString()));
    });

    btnBack = new QPushButton(QStringLiteral("&Back"), this);
    btnForward = new QPushButton(QStringLiteral("&Forward"), this);
    btnContents = new QPushButton(QStringLiteral("Con&tents"), this);
    btnBrowser = new QPushButton(QStringLiteral("&Open in Browser"), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnBack->setEnabled(false);
    btnForward->setEnabled(false);
    connect(btnBack, &QPushButton::clicked, edGuide, &QTextBrowser::backward);
    connect(btnForward, &QPushButton::clicked, edGuide, &QTextBrowser::forward);
    connect(edGuide, &QTextBrowser::backwardAvailable, btnBack, &QPushButton::setEnabled);
    connect(edGuide, &QTextBrowser::forwardAvailable, btnForward, &QPushButton::setEnabled);
    connect(btnContents, &QPushButton::clicked, this, [this] {
        if (m_home.isValid())
            edGuide->setSource(m_home);
    });
    connect(btnBrowser, &QPushButton::clicked, this, &TfmHelp::btnBrowserClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnBack);
    buttons->addWidget(btnForward);
    buttons->addWidget(btnContents);
    buttons->addStretch(1);
    buttons->addWidget(btnBrowser);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(buttons);
    layout->addWidget(edGuide, 1);
    // Wide enough for the guide's widest table and pictures at a readable size.
    resize(1000, 720);
}

void TfmHelp::showGuide(const QUrl& source)
{
    const QString path = source.toLocalFile();
    if (!source.isLocalFile() || !QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        throw AppError(QStringLiteral("The user guide cannot be read: %1").arg(source.toDisplayString()));
    m_home = source;
    if (QLayout* l = layout())
        l->activate(); // the page's width, which the pictures are fitted to
    edGuide->setSource(source);
    edGuide->clearHistory();
}

QUrl TfmHelp::source() const
{
    return edGuide->source();
}

void TfmHelp::setBrowserOpener(BrowserOpener opener)
{
    browserOpener() = opener ? std::move(opener) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool TfmHelp::openInBrowser(const QUrl& url)
{
    return browserOpener()(url);
}

void TfmHelp::btnBrowserClick()
{
    const QUrl page = edGuide->source().isValid() ? edGuide->source() : m_home;
    if (!openInBrowser(page))
        userMessages().information(QStringLiteral("No web browser could be started. The guide stays open here; its "
                                                  "file is %1")
                                       .arg(page.toDisplayString(QUrl::PreferLocalFile)));
}

void TfmHelp::keyPressEvent(QKeyEvent* event)
{
    // A window for reading: Escape puts it away, as it does a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace gpc
