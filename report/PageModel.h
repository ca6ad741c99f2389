#pragma once

#include <QLineF>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

// A laid-out report, ready to draw. All measures are millimetres; positions are taken from
// the top-left corner of the printable area (inside the margins).

struct TextBox
{
    enum class Align { Left, Center, Right, Justify };

    // Room kept free on both sides of the text inside its box.
    static constexpr double horizontalPadding = 0.5;

    QString name;      // which field or caption the box shows, for lookups
    QString text;      // the full text
    QStringList lines; // the text broken into the lines that fit the box
    QRectF box;
    double pointSize = 8;
    bool bold = false;
    Align align = Align::Left;
    double lineHeight = 0; // distance between lines; the block is centred in the box
    // A justified text ends flush left on its last line, unless its text goes on in a box on
    // the next page.
    bool justifyLastLine = false;

    // The lines to draw: the wrapped ones, or the text on one line.
    QStringList shownLines() const { return lines.isEmpty() ? QStringList{text} : lines; }
};

struct RuleLine
{
    enum class Style { Solid, Dotted, Double };

    QLineF line;
    double width = 0.2;
    Style style = Style::Solid;
};

struct ReportPage
{
    std::vector<TextBox> texts;
    std::vector<RuleLine> rules;
};

struct PageModel
{
    QSizeF paperSize{297.0, 210.0}; // A4 landscape
    QMarginsF margins{10.0, 10.0, 10.0, 10.0};
    std::vector<ReportPage> pages;

    int pageCount() const { return int(pages.size()); }
    QSizeF printableSize() const
    {
        return {paperSize.width() - margins.left() - margins.right(),
                paperSize.height() - margins.top() - margins.bottom()};
    }
};
