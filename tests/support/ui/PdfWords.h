// Reading a printed PDF back with poppler-utils: its text lines per page (pdftotext -layout)
// and every word with its box (pdftotext -bbox), for the report printing tests.
#pragma once

#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace lecterna::test {

// The standard output of a program that must succeed; empty, with a warning, when it fails.
inline QString RunTool(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        qWarning("%s is missing: scripts/bootstrap.sh installs it", qPrintable(program));
        return {};
    }
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The non-empty lines of each page of `pdftotext -layout`, trimmed.
inline QList<QStringList> LayoutPages(const QString& pdf) {
    QList<QStringList> pages;
    QStringList pageTexts = RunTool("pdftotext", {"-layout", pdf, "-"}).split(QChar('\f'));
    if (!pageTexts.isEmpty() && pageTexts.last().trimmed().isEmpty()) pageTexts.removeLast();
    for (const QString& page : pageTexts) {
        QStringList lines;
        for (const QString& line : page.split('\n'))
            if (!line.trimmed().isEmpty()) lines << line.trimmed();
        pages << lines;
    }
    return pages;
}

struct Word {
    int Page;
    double XMin, YMin, XMax, YMax;
    QString Text;
};

// Every word with its box in points from the page's top-left corner, pages counted from 0.
inline QList<Word> Words(const QString& pdf) {
    QList<Word> words;
    const QString html = RunTool("pdftotext", {"-bbox", pdf, "-"});
    static const QRegularExpression item(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    int page = -1;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == "<page ") {
            ++page;
            continue;
        }
        words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), m.captured(5)});
    }
    return words;
}

inline QList<Word> WordsOn(const QList<Word>& words, int page, const QString& text) {
    QList<Word> found;
    for (const Word& w : words)
        if (w.Page == page && w.Text == text) found << w;
    return found;
}

inline int PageCount(const QList<Word>& words) {
    int pages = 0;
    for (const Word& w : words) pages = std::max(pages, w.Page + 1);
    return pages;
}

// The words of one page as lines, top to bottom, each left to right: words whose tops lie
// within `slack` points of the line's first word belong to its line.
inline QList<QList<Word>> LinesOn(const QList<Word>& words, int page, double slack = 1.0) {
    QList<Word> onPage;
    for (const Word& w : words)
        if (w.Page == page) onPage << w;
    std::stable_sort(onPage.begin(), onPage.end(), [](const Word& a, const Word& b) { return a.YMin < b.YMin; });
    QList<QList<Word>> lines;
    for (const Word& w : onPage) {
        if (lines.isEmpty() || std::abs(w.YMin - lines.last().first().YMin) > slack) lines.push_back({});
        lines.last().push_back(w);
    }
    for (QList<Word>& line : lines)
        std::stable_sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.XMin < b.XMin; });
    return lines;
}

}  // namespace lecterna::test
