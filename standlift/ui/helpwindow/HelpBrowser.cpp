// Loading from the help file: a page that is missing or unreadable shows a short page that
// says so, never an empty view.
#include "helpwindow/HelpBrowser.h"

#include <QStringDecoder>

#include "help/HelpFile.h"

namespace lecterna {

namespace {

const QString kScheme = QStringLiteral("chm");

// The manual is UTF-8; a page from an older compiler may be in Windows-1252, which Qt
// reads closely enough as Latin-1 for headings and text.
QString DecodePage(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString MissingPage(const QString& path) {
    return QStringLiteral(
               "<html><body><h2>Topic not found</h2><p>The help file has no readable topic "
               "<b>%1</b>. Choose another topic from the contents, or reinstall Standlift.chm."
               "</p></body></html>")
        .arg(path.toHtmlEscaped());
}

}  // namespace

HelpBrowser::HelpBrowser(const HelpFile& file, QWidget* parent) : QTextBrowser(parent), FFile(file) {
    // The help window follows links itself: the browser would hand "chm:" links to the
    // desktop as foreign addresses.
    setOpenLinks(false);
}

QUrl HelpBrowser::UrlOfPath(const std::string& path) {
    QUrl url;
    url.setScheme(kScheme);
    const std::string::size_type hash = path.find('#');
    url.setPath(QString::fromStdString(path.substr(0, hash)));
    if (hash != std::string::npos) url.setFragment(QString::fromStdString(path.substr(hash + 1)));
    return url;
}

std::string HelpBrowser::PathOfUrl(const QUrl& url) {
    if (url.scheme() != kScheme) return {};
    return url.path().toStdString();
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    // Relative addresses arrive resolved against the page's own "chm:" address.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    const std::string path = PathOfUrl(url);
    if (path.empty()) return QTextBrowser::loadResource(type, name);
    const std::optional<std::string> bytes = FFile.Read(path);
    if (type == QTextDocument::HtmlResource) {
        if (!bytes) return MissingPage(QString::fromStdString(path));
        return DecodePage(*bytes);
    }
    if (!bytes) return {};
    if (type == QTextDocument::StyleSheetResource) return DecodePage(*bytes);
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

void HelpBrowser::paintEvent(QPaintEvent* event) {
    QTextBrowser::paintEvent(event);
    emit Painted();
}

}  // namespace lecterna
