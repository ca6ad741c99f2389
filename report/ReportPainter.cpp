#include "report/ReportPainter.h"

#include "proposal/ProposalError.h"
#include "report/TextMeasurer.h"

#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>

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

void drawText(const TextBox &text, QPainter &painter, double kx, double ky)
{
    const QStringList lines = text.shownLines();
    const double pad = TextBox::horizontalPadding;
    const double blockTop
        = text.box.top() + (text.box.height() - lines.size() * text.lineHeight) / 2;
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF rect((text.box.left() + pad) * kx,
                          (blockTop + i * text.lineHeight) * ky,
                          (text.box.width() - 2 * pad) * kx,
                          text.lineHeight * ky);
        // Never cut: a number wider than its column still prints whole.
        int flags = Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;
        const bool lastLine = i == lines.size() - 1;
        if (text.align == TextBox::Align::Justify && (!lastLine || text.justifyLastLine))
            flags |= Qt::AlignJustify | Qt::TextJustificationForced;
        else
            flags |= horizontalFlags(text.align);
        painter.drawText(rect, flags, lines.at(i));
    }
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
    if (page < 0 || page >= model.pageCount())
        return;
    const ReportPage &content = model.pages[size_t(page)];
    const double kx = painter.device()->logicalDpiX() / 25.4;
    const double ky = painter.device()->logicalDpiY() / 25.4;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const RuleLine &rule : content.rules)
        drawRule(rule, painter, kx, ky);

    painter.setPen(Qt::black);
    double fontSize = -1;
    bool fontBold = false;
    for (const TextBox &text : content.texts) {
        if (text.pointSize != fontSize || text.bold != fontBold) {
            fontSize = text.pointSize;
            fontBold = text.bold;
            painter.setFont(reportFont(fontSize, fontBold));
        }
        drawText(text, painter, kx, ky);
    }
    painter.restore();
}

bool exportPdf(const PageModel &model, const QString &path, const PageProgress &progress)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ProposalError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                              .arg(shownPath, file.errorString()));
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setPageLayout(reportPageLayout(model));
        writer.setTitle(QStringLiteral("PROPOSTA DE PREÇOS"));
        writer.setCreator(QStringLiteral("Ofertix"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            throw ProposalError(
                QStringLiteral("Não foi possível gravar o arquivo %1.").arg(shownPath));
        }
        for (int page = 0; page < model.pageCount(); ++page) {
            if (page > 0)
                writer.newPage();
            paintPage(model, page, painter);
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
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw ProposalError(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(shownPath, reason));
    }
    if (!file.commit()) {
        throw ProposalError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                              .arg(shownPath, file.errorString()));
    }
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
    const double scale = std::min({1.0,
                                   area.width() / size.width(),
                                   area.height() / size.height()});
    QPainter painter;
    if (!painter.begin(&printer))
        throw ProposalError(QStringLiteral("Não foi possível iniciar a impressão."));
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        painter.save();
        if (scale > 0 && scale < 1.0)
            painter.scale(scale, scale);
        paintPage(model, page - 1, painter);
        painter.restore();
    }
    painter.end();
}
