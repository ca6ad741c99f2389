#include "report/ReportPainter.h"

#include "proposal/FileFailure.h"
#include "proposal/ProposalError.h"
#include "report/TextMeasurer.h"

#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>
#include <map>

namespace {

void drawRule(const RuleLine &rule, QPainter &painter, double kx, double ky)
{
    QPen pen(Qt::black, rule.width * kx);
    if (rule.style == RuleLine::Style::Dotted)
        pen.setDashPattern({1.0, 2.0});
    painter.setPen(pen);
    const QLineF line(
        rule.line.x1() * kx, rule.line.y1() * ky, rule.line.x2() * kx, rule.line.y2() * ky);
    if (rule.style != RuleLine::Style::Double) {
        painter.drawLine(line);
        return;
    }
    const double gap = rule.width * ky;
    painter.drawLine(line.translated(0, -gap));
    painter.drawLine(line.translated(0, gap));
}

// The report's font for a painter on `device` scaled from the layout's resolution to the
// device's: glyphs of the size the layout measured, whatever the device's own resolution.
QFont layoutFont(double pointSize, bool bold, const QPaintDevice *device)
{
    QFont font = reportFont(pointSize, bold);
    font.setPointSizeF(pointSize * TextMeasurer::layoutDpi / device->logicalDpiY());
    return font;
}

Qt::Alignment horizontalFlags(TextBox::Align align)
{
    switch (align) {
    case TextBox::Align::Center:
        return Qt::AlignHCenter;
    case TextBox::Align::Right:
        return Qt::AlignRight;
    case TextBox::Align::Left:
    case TextBox::Align::Justify:
        break;
    }
    return Qt::AlignLeft;
}

// Draws each line the layout made on its own, in its own place, with the widths the layout
// measured: Qt is never left to break or justify a line again, which with another device's
// metrics could put part of it on the next line, over the text below.
void drawText(const TextBox &text, QPainter &painter, const TextMeasurer &measurer, double k)
{
    const QStringList lines = text.shownLines();
    const double pad = TextBox::horizontalPadding;
    const double room = text.box.width() - 2 * pad;
    const double blockTop
        = text.box.top() + (text.box.height() - lines.size() * text.lineHeight) / 2;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QRectF rect((text.box.left() + pad) * k,
                          (blockTop + i * text.lineHeight) * k,
                          room * k,
                          text.lineHeight * k);
        // Never cut: a number wider than its column still prints whole.
        const int flags = Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;
        const bool lastLine = i == lines.size() - 1;
        const qsizetype gaps = line.count(QLatin1Char(' '));
        if (text.align != TextBox::Align::Justify || (lastLine && !text.justifyLastLine)
            || gaps == 0) {
            painter.drawText(rect, flags | horizontalFlags(text.align), line);
            continue;
        }
        // Justified: the room left is shared among the spaces between the words.
        double natural = gaps * measurer.spaceWidth();
        for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            natural += measurer.wordWidth(word);
        const QFont font = painter.font();
        QFont spaced = font;
        spaced.setWordSpacing(std::max(0.0, (room - natural) / gaps * k));
        painter.setFont(spaced);
        painter.drawText(rect, flags | Qt::AlignLeft, line);
        painter.setFont(font);
    }
}

// The measurers of the report's fonts, kept over the pages of one export or print: words
// repeat from page to page and each is measured once.
class Measurers
{
public:
    const TextMeasurer &get(double pointSize, bool bold)
    {
        return m_measurers.try_emplace({pointSize, bold}, pointSize, bold).first->second;
    }

private:
    std::map<std::pair<double, bool>, TextMeasurer> m_measurers;
};

void paintPage(const PageModel &model, int page, QPainter &painter, Measurers &measurers)
{
    if (page < 0 || page >= model.pageCount())
        return;
    const ReportPage &content = model.pages[size_t(page)];
    const QPaintDevice *device = painter.device();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Everything is drawn in the layout's own units, whatever the device's resolution and
    // the preview's zoom: text keeps the widths and breaks it was laid out with.
    painter.scale(double(device->logicalDpiX()) / TextMeasurer::layoutDpi,
                  double(device->logicalDpiY()) / TextMeasurer::layoutDpi);
    const double k = TextMeasurer::layoutDpi / 25.4;
    for (const RuleLine &rule : content.rules)
        drawRule(rule, painter, k, k);

    painter.setPen(Qt::black);
    const TextMeasurer *measurer = nullptr;
    double fontSize = -1;
    bool fontBold = false;
    for (const TextBox &text : content.texts) {
        if (!measurer || text.pointSize != fontSize || text.bold != fontBold) {
            fontSize = text.pointSize;
            fontBold = text.bold;
            painter.setFont(layoutFont(fontSize, fontBold, device));
            measurer = &measurers.get(fontSize, fontBold);
        }
        drawText(text, painter, *measurer, k);
    }
    painter.restore();
}

} // namespace

QPageLayout reportPageLayout(const PageModel &model)
{
    const QSizeF size = model.paperSize;
    const bool landscape = size.width() > size.height();
    const QSizeF portrait = landscape ? size.transposed() : size;
    // Fuzzy matching makes 210 × 297 mm the named A4, as printer drivers expect.
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       model.margins,
                       QPageLayout::Millimeter);
}

void paintPage(const PageModel &model, int page, QPainter &painter)
{
    Measurers measurers;
    paintPage(model, page, painter, measurers);
}

bool exportPdf(const PageModel &model, const QString &path, const PageProgress &progress)
{
    QSaveFile file(path);
    FileFailure::clearSystemError();
    if (!file.open(QIODevice::WriteOnly))
        throw FileWriteError(FileFailure::writeMessage(path, FileFailure::systemError()));
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setPageLayout(reportPageLayout(model));
        writer.setTitle(QStringLiteral("PROPOSTA DE PREÇOS"));
        writer.setCreator(QStringLiteral("Ofertix"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw FileWriteError(FileFailure::writeMessage(path, 0));
        Measurers measurers;
        for (int page = 0; page < model.pageCount(); ++page) {
            if (page > 0)
                writer.newPage();
            paintPage(model, page, painter, measurers);
            if (progress && !progress(page + 1, model.pageCount())) {
                painter.end();
                file.cancelWriting();
                return false;
            }
        }
        painter.end();
    }
    // commit() alone misses a failure to write the last buffered bytes (a full disk) and
    // would put a cut PDF in place of the old file.
    // A write that failed while painting has its code overwritten since: the disk is asked.
    const bool failedBefore = file.error() != QFileDevice::NoError;
    FileFailure::clearSystemError();
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const int error = failedBefore ? 0 : FileFailure::systemError();
        file.cancelWriting();
        throw FileWriteError(FileFailure::writeMessage(path, error));
    }
    FileFailure::clearSystemError();
    if (!file.commit())
        throw FileWriteError(FileFailure::writeMessage(path, FileFailure::systemError()));
    return true;
}

void printReport(const PageModel &model, QPrinter &printer)
{
    printer.setFullPage(false);
    int first = 1;
    int last = model.pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(first, printer.fromPage());
        last = std::min(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Millimeter);
    const QSizeF size = model.printableSize();
    const double scale
        = std::min({1.0, area.width() / size.width(), area.height() / size.height()});
    QPainter painter;
    if (!painter.begin(&printer))
        throw ProposalError(QStringLiteral("Não foi possível iniciar a impressão."));
    Measurers measurers;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        painter.save();
        if (scale > 0 && scale < 1.0)
            painter.scale(scale, scale);
        paintPage(model, page - 1, painter, measurers);
        painter.restore();
    }
    painter.end();
}
