/*
 * Finds a help page on disk and shows it in a text browser filling the widget. Initialize asks
 * FindPage for a full path, which tries the language folder and then the English one, and then
 * loads that file as a local URL. Failure, including a caught exception, reaches the caller as a
 * false result and not as a message.
 */
#include "XHtmlHelp.h"

#include "MControlLayout.h"
#include "tavra/Host.h"
#include "tavra/Resources.h"

#include <QDir>
#include <QFileInfo>
#include <QResizeEvent>
#include <QTextBrowser>
#include <QUrl>

namespace dravo {

namespace {

const tavra::ClassRegistration xHtmlHelpRegistration(QStringLiteral("NordalDravo.XHtmlHelp"),
                                                     [] { return new XHtmlHelp(); });

// The help folder when the host names none: installed next to the program, else in the sources.
QString DefaultHelpFolder() {
    return tavra::ResourceFolder(QStringLiteral("help")) + QLatin1Char('/');
}

bool IsFile(const QString& path) {
    return QFileInfo(path).isFile();
}

}  // namespace

XHtmlHelp::XHtmlHelp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("XHtmlHelp"));
    tavra::IgnoreErrors([this] {
        web_ = new QTextBrowser(this);
        web_->setObjectName(QStringLiteral("web"));
        // Links between the help pages stay in the viewer; anything else goes to the system.
        web_->setOpenLinks(true);
        web_->setOpenExternalLinks(true);
        web_->setAccessibleName(QStringLiteral("Help"));
        setAccessibleName(web_->accessibleName());
        // Lays the browser out before the first real resize; the null event tells resizeEvent to
        // skip the base class.
        resizeEvent(nullptr);
        web_->setVisible(true);
    });
}

QString XHtmlHelp::FindPage(const QString& pageName) {
    if (pageName.isEmpty()) return {};
    QString base =
        QDir::fromNativeSeparators(tavra::host().setting(QStringLiteral("Path"), DefaultHelpFolder()));
    // A "Path" setting stored as empty would become "/" on the next line and point at the file
    // system's root.
    if (base.isEmpty()) base = DefaultHelpFolder();
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    const QString language =
        tavra::host().setting(QStringLiteral("GUI"), tavra::host().language().language());
    QString path = base + QStringLiteral("Dravo/") + language + QLatin1Char('/') + pageName;
    // With no language the path would collapse to the Dravo folder itself, so such a hit is not
    // accepted.
    if (!language.isEmpty() && IsFile(path)) return path;
    path = base + QStringLiteral("Dravo/English/") + pageName;
    if (IsFile(path)) return path;
    return {};
}

bool XHtmlHelp::Initialize(const QString& pageName, const QString& /*text*/) {
    if (!web_) return false;
    try {
        const QString path = FindPage(pageName);
        if (path.isEmpty()) return false;
        const QFileInfo file(path);
        web_->setSearchPaths({file.absolutePath()});
        web_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
        // A page without a title leaves the accessible names as they were.
        if (!web_->documentTitle().isEmpty()) {
            web_->setAccessibleName(web_->documentTitle());
            setAccessibleName(web_->documentTitle());
        }
        return true;
    } catch (...) {
        return false;
    }
}

void XHtmlHelp::resizeEvent(QResizeEvent* event) {
    if (event) QWidget::resizeEvent(event);
    if (!web_) return;
    tavra::IgnoreErrors([this] {
        // The browser's own frame lies just outside the control, so the page meets its edges.
        const int w = MControlLayout::Twips(width(), this);
        const int h = MControlLayout::Twips(height(), this);
        // Shifting by 30 twips needs 60 more in size: 3000 wide becomes 3060, from -30 to 3030.
        web_->setGeometry(MControlLayout::TwipsRect(this, -30, -30, w + 60, h + 60));
    });
}

}  // namespace dravo
