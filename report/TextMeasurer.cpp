/*
 * Measures and wraps report text in millimetres, using font metrics taken against a 1×1 image set
 * to the layout resolution rather than any screen. reportFont loads the bundled fonts once, and
 * each TextMeasurer builds its metrics from that font. wrap splits the text into paragraphs and
 * words and packs the words greedily using cached word widths. When a single word is too wide for
 * the line, breakLongWord splits it by characters.
 */
#include "report/TextMeasurer.h"

#include <QFontDatabase>
#include <QImage>

namespace {

constexpr int measuringDpi = TextMeasurer::layoutDpi;

const QPaintDevice *measuringDevice()
{
    // Built once, on first use. The image's dots per metre carry the resolution (1200 / 0.0254 ≈
    // 47244), and QFontMetricsF takes its resolution from this device.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = qRound(measuringDpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

// The font the program carries (Arial's metrics): the same text and the same page breaks on
// every system, whatever fonts it has. Where it could not be loaded, Arial as the system has it.
const QString &reportFamily()
{
    // Loaded once, on the first call, from the program's resources; the family name is read from
    // the regular face.
    static const QString family = [] {
        const int regular = QFontDatabase::addApplicationFont(
            QStringLiteral(":/fonts/LiberationSans-Regular.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/LiberationSans-Bold.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(regular);
        return families.isEmpty() ? QStringLiteral("Arial") : families.first();
    }();
    return family;
}

} // namespace

QFont reportFont(double pointSize, bool bold)
{
    QFont font(reportFamily());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // With kerning off, a line that wrap builds from word widths and space widths is as wide as
    // the joined text measures.
    font.setKerning(false);
    // Hinting would make widths depend on the output's resolution.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The metrics are in 1200-dpi device units, and m_mmPerUnit = 25.4 / 1200 ≈ 0.0212 mm converts
// them, so 120 units is 2.54 mm. The later initialisers use the earlier ones, which relies on the
// members' declaration order.
TextMeasurer::TextMeasurer(double pointSize, bool bold)
    : m_metrics(reportFont(pointSize, bold), measuringDevice())
    , m_mmPerUnit(25.4 / measuringDpi)
    , m_lineHeight(m_metrics.lineSpacing() * m_mmPerUnit)
    , m_spaceWidth(m_metrics.horizontalAdvance(QLatin1Char(' ')) * m_mmPerUnit)
{}

double TextMeasurer::width(const QString &text) const
{
    return m_metrics.horizontalAdvance(text) * m_mmPerUnit;
}

double TextMeasurer::wordWidth(const QString &word) const
{
    // Descriptions repeat their words a lot; measuring each word once keeps large
    // tenders fast.
    auto it = m_wordWidths.constFind(word);
    if (it != m_wordWidths.constEnd())
        return *it;
    const double w = width(word);
    // The cache is bounded: past 200000 entries it is emptied all at once rather than trimmed
    // entry by entry.
    if (m_wordWidths.size() > 200000)
        m_wordWidths.clear();
    m_wordWidths.insert(word, w);
    return w;
}

// Greedy by characters: each character is added while the piece stays within maxWidth. A piece
// always takes its first character, so a single glyph wider than the line still makes a line of
// its own. A surrogate pair moves as one unit.
void TextMeasurer::breakLongWord(const QString &word, double maxWidth, QStringList &lines) const
{
    QString part;
    for (int i = 0; i < word.size(); ++i) {
        int len = word.at(i).isHighSurrogate() && i + 1 < word.size() ? 2 : 1;
        const QString candidate = part + word.mid(i, len);
        if (!part.isEmpty() && width(candidate) > maxWidth) {
            lines.append(part);
            part = word.mid(i, len);
        } else {
            part = candidate;
        }
        // Together with the loop's ++i, this skips the low surrogate taken along with its high
        // one.
        i += len - 1;
    }
    if (!part.isEmpty())
        lines.append(part);
}

QStringList TextMeasurer::wrap(const QString &text, double maxWidth) const
{
    QStringList lines;
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // CRLF and lone CR both become LF, so every style of line break starts a new paragraph.
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QString line;
        double lineWidth = 0;
        // Empty parts are dropped, so runs of spaces collapse to single ones; tabs stay inside
        // words.
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &word : words) {
            const double w = wordWidth(word);
            // A word fits when the current width plus one space plus the word is within maxWidth.
            // On a 40 mm line, 38 + 1 + 2 = 41 does not fit, so the word starts the next line.
            if (!line.isEmpty() && lineWidth + m_spaceWidth + w <= maxWidth) {
                line += QLatin1Char(' ') + word;
                lineWidth += m_spaceWidth + w;
                continue;
            }
            if (!line.isEmpty())
                lines.append(line);
            if (w <= maxWidth) {
                line = word;
                lineWidth = w;
            } else {
                breakLongWord(word, maxWidth, lines);
                // The last piece of the broken word stays open as the current line, so the words
                // that follow may still join it.
                line = lines.takeLast();
                lineWidth = width(line);
            }
        }
        // Each paragraph adds its last line even when it is empty, so an empty text or a blank
        // line yields one empty line.
        lines.append(line);
    }
    return lines;
}
