#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

// The report's font ("Arial", black) at a point size.
QFont reportFont(double pointSize, bool bold);

// Measures and wraps report text in millimetres. Measures are taken at a fixed resolution,
// never the screen's, so that a layout is the same on screen, printer and PDF; the painter
// draws text at that same resolution, scaled to the device, so that the widths it draws are
// the widths measured here.
class TextMeasurer
{
public:
    static constexpr int layoutDpi = 1200;

    TextMeasurer(double pointSize, bool bold);

    double lineHeight() const { return m_lineHeight; }
    double spaceWidth() const { return m_spaceWidth; }
    double width(const QString &text) const;
    // The same, from a cache: for the words of wrapped text, which repeat a lot.
    double wordWidth(const QString &word) const;

    // Breaks the text into lines no wider than maxWidth: at spaces where possible, inside a
    // word only when the word alone is wider than the line. A line break in the text starts
    // a new line.
    QStringList wrap(const QString &text, double maxWidth) const;

private:
    void breakLongWord(const QString &word, double maxWidth, QStringList &lines) const;

    QFontMetricsF m_metrics;
    double m_mmPerUnit;
    double m_lineHeight;
    double m_spaceWidth;
    mutable QHash<QString, double> m_wordWidths;
};
