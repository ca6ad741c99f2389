/*
 * Lays out the proposal report as millimetre boxes and rules on pages whose printable area is 277
 * by 190 mm. The builder turns the report data into a flow of bands in reading order: a title
 * block, then for each lot a heading, its item rows and a footer, and a closing block after each
 * tender year, while it sums the lot and grand totals. splitBand cuts bands taller than a page
 * body, breakPages gives each band a page and an offset while keeping keepWithNext chains
 * together, and each page then gets its header and footer. signatureFieldBox finds the signature
 * line in the finished model.
 */
#include "report/ReportLayout.h"

#include "proposal/MoneySum.h"
#include "report/ReportFormats.h"
#include "report/TextMeasurer.h"

#include <algorithm>
#include <cmath>

namespace {

// Tolerance for comparing sums of millimetres, so that a band that fills its room exactly is not
// pushed onto the next page by rounding.
constexpr double epsilon = 1e-6;

// Layout of the proposal report, in millimetres from the printable area's left edge or from
// the top of the band.
constexpr double pageWidth = 277.0;
// The header and footer take these heights off every page; with a printable height of 190 mm the
// body keeps 170 mm.
constexpr double pageHeaderHeight = 15.0;
constexpr double pageFooterHeight = 5.0;
constexpr double rowHeight = 5.0;
constexpr double ruleWidth = 25.4 / 96.0; // one pixel of the screen the report was drawn on
constexpr double thinRuleWidth = ruleWidth / 2;
// Height of the closing block while the observations fit their room; the signature box ends
// exactly there (20 + 12.5 + 8 = 40.5).
constexpr double closingBlockHeight = 40.5;
constexpr double observationsRoom = 14.0; // from the observations down to "Validade:"
constexpr size_t progressStep = 200;      // item rows between two progress reports

using Align = TextBox::Align;

// One column of the item table: its heading, how the heading and the item values are aligned, and
// its left edge and width in millimetres.
struct ItemColumn
{
    const char *heading;
    Align headingAlign;
    double x;
    double width;
    Align itemAlign;
};

// What a wrapping text leaves free before the next column, so that it never reads on into
// it ("lavagem de roupas e Omo").
constexpr double columnGap = 2.0;

// The eight columns in the order itemRow fills them; the description, brand and unit columns wrap,
// and each is narrowed to end columnGap short of the next column's x.
const ItemColumn itemColumns[] = {
    {"Código", Align::Left, 0.0, 10.7, Align::Right},
    {"Descrição", Align::Left, 14.0, 80.0, Align::Justify},
    {"Marca", Align::Left, 94.0, 59.6, Align::Left},
    {"Unidade", Align::Left, 153.4, 26.1, Align::Left},
    {"Quantidade", Align::Right, 180.4, 26.1, Align::Right},
    {"Valor unit. R$", Align::Right, 207.5, 26.1, Align::Right},
    {"% Desc.", Align::Center, 233.0, 18.0, Align::Center},
    {"Valor total R$", Align::Right, 250.7, 26.1, Align::Right},
};

// A horizontal rule across the whole printable width at height y of its band.
RuleLine rule(double y, double width = ruleWidth, RuleLine::Style style = RuleLine::Style::Solid)
{
    return {QLineF(0.0, y, pageWidth, y), width, style};
}

// Shifts every box and rule of a band; bands are built from their own top and are moved only once
// they are placed.
void moveBand(Band &band, double dx, double dy)
{
    for (TextBox &text : band.texts)
        text.box.translate(dx, dy);
    for (RuleLine &r : band.rules)
        r.line.translate(dx, dy);
}

// Moves a placed band down to its offset on the page and hands its texts and rules over to the
// page, which leaves the band empty.
void appendBand(ReportPage &page, Band &&band, double top)
{
    moveBand(band, 0.0, top);
    std::move(band.texts.begin(), band.texts.end(), std::back_inserter(page.texts));
    std::move(band.rules.begin(), band.rules.end(), std::back_inserter(page.rules));
    // Give the emptied boxes back at once: a large tender holds hundreds of thousands.
    std::vector<TextBox>().swap(band.texts);
    std::vector<RuleLine>().swap(band.rules);
}

// Builds the report in two passes: a flow of bands in reading order with their heights, then page
// placement of that flow. The totals are summed while the rows are read, so the footers must be
// built in row order.
class ProposalReportBuilder
{
public:
    // The three measurers are made once and are shared by every text of the report.
    ProposalReportBuilder(const ReportData &data, const BuildProgress &progress)
        : m_data(data)
        , m_progress(progress)
        , m_title(10.0, true)
        , m_bold(8.0, true)
        , m_regular(8.0, false)
    {}

    PageModel build();

private:
    // Every size above 9 points is measured with the 10-point bold measurer, whatever bold says;
    // smaller sizes get the bold or the regular 8-point one.
    const TextMeasurer &measurer(double pointSize, bool bold) const
    {
        return pointSize > 9.0 ? m_title : (bold ? m_bold : m_regular);
    }

    // A one-line text; a growing text wraps inside its width and grows downwards, its
    // first line where the one-line text would be.
    TextBox text(const QString &name,
                 const QString &value,
                 QRectF box,
                 Align align,
                 bool bold,
                 bool grows = false,
                 double pointSize = 8.0) const;
    // Adds a box and stretches the band down to the box's bottom, so one wrapped value makes the
    // whole row taller.
    static void addGrowing(Band &band, TextBox &&box);

    Band pageHeader() const;
    Band pageFooter(int page, int pageCount) const;
    void addTitleBlock();
    Band labelRow(const QString &label, double labelWidth = 33.4) const;
    Band infoRow(const QString &label, const QString &name, const QString &value) const;
    Band infoRow(const QString &label,
                 const QString &name,
                 const QString &value,
                 const QString &secondLabel,
                 const QString &secondName,
                 const QString &secondValue) const;
    Band lotHeading(const ReportItemRow &row) const;
    Band itemRow(const ReportItemRow &row) const;
    void addTotal(Band &band,
                  const QString &caption,
                  const QString &name,
                  const MoneySum &amount,
                  QRectF captionBox) const;
    Band lotFooter();
    // The lot's footer after its last row.
    void endLot();
    Band closingBlock();

    const ReportData &m_data;
    const BuildProgress &m_progress;
    TextMeasurer m_title;
    TextMeasurer m_bold;
    TextMeasurer m_regular;
    // Bands in reading order; build() moves them out and clears the vector.
    std::vector<Band> m_flow;
    // Exact sums: the footer adds the same totals, and both round only to show.
    MoneySum total_lote;
    MoneySum total_geral;
};

TextBox ProposalReportBuilder::text(const QString &name,
                                    const QString &value,
                                    QRectF box,
                                    Align align,
                                    bool bold,
                                    bool grows,
                                    double pointSize) const
{
    const TextMeasurer &m = measurer(pointSize, bold);
    TextBox t;
    t.name = name;
    t.text = value;
    t.box = box;
    t.pointSize = pointSize;
    t.bold = bold;
    t.align = align;
    // The line height is set for one-line texts too, because splitBand uses it to find the padding
    // and the lines it keeps.
    t.lineHeight = m.lineHeight();
    if (!grows)
        return t;
    // Wrapping leaves half a millimetre free on each side of the box.
    const double room = box.width() - 2 * TextBox::horizontalPadding;
    // Wrapping measures word by word from a cache; measuring the whole text first would
    // shape every long description once more.
    QStringList lines = m.wrap(value, room);
    // One line equal to the text needs no copy; one that differs has lost its runs of blanks.
    if (lines.size() == 1 && lines.constFirst() == value)
        return t;
    t.lines = std::move(lines);
    // Each line after the first adds one line height under the original box: three lines in a 5 mm
    // box give 5 + 2 × lineHeight.
    if (t.lines.size() > 1)
        t.box.setHeight(box.height() + (t.lines.size() - 1) * t.lineHeight);
    return t;
}

void ProposalReportBuilder::addGrowing(Band &band, TextBox &&box)
{
    band.height = std::max(band.height, box.box.bottom());
    band.texts.push_back(std::move(box));
}

// Three centred 10-point bold lines at 0, 5 and 10 mm, and a thin rule that closes the 15 mm band.
Band ProposalReportBuilder::pageHeader() const
{
    Band band;
    band.height = pageHeaderHeight;
    // On letterhead paper the body's lines stay blank, their room kept.
    if (!m_data.onLetterhead()) {
        const auto line = [&](const QString &name, const QString &value, double y) {
            band.texts.push_back(
                text(name, value, {0, y, pageWidth, 4.6}, Align::Center, true, false, 10.0));
        };
        line(QStringLiteral("gUgEstado"), m_data.gUgEstado, 0.0);
        line(QStringLiteral("gUgCidade"), m_data.gUgCidade, 5.0);
        line(QStringLiteral("gUgCNPJ"), QStringLiteral("CNPJ: ") + m_data.gUgCNPJ, 10.0);
    }
    // The rule is drawn on letterhead paper too.
    band.rules.push_back(rule(pageHeaderHeight, thinRuleWidth));
    return band;
}

// Placed 185 mm down each page, with a solid rule at its top; pageCount has to be final, so
// footers are built only after page breaking.
Band ProposalReportBuilder::pageFooter(int page, int pageCount) const
{
    Band band;
    band.height = pageFooterHeight;
    band.rules.push_back(rule(0.0));
    band.texts.push_back(text(QStringLiteral("maker"),
                              QStringLiteral("Gerado por Ofertix"),
                              {111.8, 0.0, 53.3, rowHeight},
                              Align::Center,
                              false));
    band.texts.push_back(text(QStringLiteral("pageNumber"),
                              QStringLiteral("Página: %1 de %2").arg(page).arg(pageCount),
                              {246.0, 0.0, 30.5, rowHeight},
                              Align::Right,
                              false));
    return band;
}

// Pushes the fixed heading bands in print order; growing values stretch their own rows, and
// placement comes later.
void ProposalReportBuilder::addTitleBlock()
{
    Band title;
    title.height = 17.5;
    title.texts.push_back(text(QStringLiteral("title"),
                               QStringLiteral("PROPOSTA DE PREÇOS"),
                               {0, 3.6, pageWidth, 4.6},
                               Align::Center,
                               true,
                               false,
                               10.0));
    const QString tender = m_data.gTpModalidade + QLatin1Char(' ') + m_data.gNoLicitacao
                           + QStringLiteral(" / ") + m_data.gAnoLicitacao;
    title.texts.push_back(text(QStringLiteral("tender"),
                               tender,
                               {0, 8.6, pageWidth, 4.6},
                               Align::Center,
                               true,
                               false,
                               10.0));
    title.rules.push_back(rule(17.5, thinRuleWidth));
    m_flow.push_back(std::move(title));

    const ReportData &d = m_data;

    Band participant = labelRow(QStringLiteral("Participante:"));
    addGrowing(participant,
               text(QStringLiteral("gCdFornecedor"),
                    d.gCdFornecedor,
                    {36.3, 0, 18.7, rowHeight},
                    Align::Left,
                    true,
                    true));
    addGrowing(participant,
               text(QStringLiteral("gNmFornecedor"),
                    d.gNmFornecedor,
                    {55.7, 0, 221.2, rowHeight},
                    Align::Left,
                    true,
                    true));
    m_flow.push_back(std::move(participant));

    Band document = infoRow(QStringLiteral("CNPJ / CPF:"), QStringLiteral("gCNPJ"), d.gCNPJ);
    document.texts.push_back(text(QStringLiteral("Porte empresarial:"),
                                  QStringLiteral("Porte empresarial:"),
                                  {99.0, 0, 28.4, rowHeight},
                                  Align::Right,
                                  true));
    addGrowing(document,
               text(QStringLiteral("gPorteEmpresarial"),
                    d.gPorteEmpresarial,
                    {128.0, 0, 75.2, rowHeight},
                    Align::Left,
                    true,
                    true));
    m_flow.push_back(std::move(document));

    m_flow.push_back(infoRow(QStringLiteral("Endereço:"),
                             QStringLiteral("gRua"),
                             d.gRua,
                             QStringLiteral("Nº:"),
                             QStringLiteral("gNumRua"),
                             d.gNumRua));
    m_flow.push_back(infoRow(QStringLiteral("Bairro:"),
                             QStringLiteral("gBairro"),
                             d.gBairro,
                             QStringLiteral("CEP:"),
                             QStringLiteral("gCep"),
                             d.gCep));
    m_flow.push_back(infoRow(QStringLiteral("Cidade:"),
                             QStringLiteral("gCidade"),
                             d.gCidade,
                             QStringLiteral("Estado:"),
                             QStringLiteral("gUF"),
                             d.gUF));

    // A 0.4 mm band that holds only a thin double rule, between the participant's address and the
    // tender's conditions.
    Band separator;
    separator.height = 0.4;
    separator.rules.push_back(rule(0.2, thinRuleWidth, RuleLine::Style::Double));
    m_flow.push_back(std::move(separator));

    m_flow.push_back(infoRow(QStringLiteral("Tipo de licitação:"),
                             QStringLiteral("gCriterio"),
                             d.gCriterio,
                             QStringLiteral("Apuração:"),
                             QStringLiteral("gAvaliacao"),
                             d.gAvaliacao));
    // The opening date and hour share one value box, with two spaces and "Hora:" between them.
    m_flow.push_back(infoRow(QStringLiteral("Local de abertura:"),
                             QStringLiteral("gLocalAbertura"),
                             d.gLocalAbertura,
                             QStringLiteral("Data:"),
                             QStringLiteral("gDtAbertura"),
                             d.gDtAbertura + QStringLiteral("  Hora: ") + d.gHoraAbertura));
    m_flow.push_back(infoRow(QStringLiteral("Prazo de entrega:"),
                             QStringLiteral("gDtEntrega"),
                             d.gDtEntrega,
                             QStringLiteral("Hora:"),
                             QStringLiteral("gHoraEntrega"),
                             d.gHoraEntrega));

    Band payment = labelRow(QStringLiteral("Condição de pagamento:"), 35.7);
    addGrowing(payment,
               text(QStringLiteral("gCondPagto"),
                    d.gCondPagto,
                    {36.3, 0, 75.2, rowHeight},
                    Align::Left,
                    true,
                    true));
    m_flow.push_back(std::move(payment));

    Band object = labelRow(QStringLiteral("Objeto:"));
    addGrowing(object,
               text(QStringLiteral("gObjeto_2"),
                    d.gObjeto_2,
                    {36.3, 0, 240.5, rowHeight},
                    Align::Left,
                    true,
                    true));
    m_flow.push_back(std::move(object));
}

// A row that holds only its bold label at the left; the label also serves as the box's name for
// lookups.
Band ProposalReportBuilder::labelRow(const QString &label, double labelWidth) const
{
    Band band;
    band.height = rowHeight;
    band.texts.push_back(text(label, label, {0, 0, labelWidth, rowHeight}, Align::Left, true));
    return band;
}

Band ProposalReportBuilder::infoRow(const QString &label,
                                    const QString &name,
                                    const QString &value) const
{
    Band band = labelRow(label);
    // The value starts at 36.3 mm, just right of the default 33.4 mm label, and wraps within 75.2
    // mm.
    addGrowing(band, text(name, value, {36.3, 0, 75.2, rowHeight}, Align::Left, true, true));
    return band;
}

// Adds a right-aligned second label that ends at 127.4 mm, and its wrapping value from 128 mm to
// the right edge.
Band ProposalReportBuilder::infoRow(const QString &label,
                                    const QString &name,
                                    const QString &value,
                                    const QString &secondLabel,
                                    const QString &secondName,
                                    const QString &secondValue) const
{
    Band band = infoRow(label, name, value);
    band.texts.push_back(
        text(secondLabel, secondLabel, {112.0, 0, 15.4, rowHeight}, Align::Right, true));
    addGrowing(
        band, text(secondName, secondValue, {128.0, 0, 148.9, rowHeight}, Align::Left, true, true));
    return band;
}

// Opens a lot with its number and description, a rule, the column headings and another rule;
// keepWithNext ties it to the lot's first item so it never ends a page alone.
Band ProposalReportBuilder::lotHeading(const ReportItemRow &row) const
{
    Band band;
    band.keepWithNext = true;
    band.height = rowHeight;
    band.texts.push_back(text(QStringLiteral("Lote:"),
                              QStringLiteral("Lote: "),
                              {0, 0, 14.0, rowHeight},
                              Align::Left,
                              true));
    // A long lot description wraps rather than running off the page.
    addGrowing(band,
               text(QStringLiteral("NO_LOTE"),
                    QString::number(row.NO_LOTE) + QStringLiteral(" - ") + row.DS_LOTE,
                    {14.0, 0, pageWidth - 14.0, rowHeight},
                    Align::Left,
                    true,
                    true));
    band.rules.push_back(rule(band.height));

    // The headings start below however many lines the lot description took: with one line the band
    // is 5 + 5 = 10 mm high.
    const double top = band.height;
    for (const ItemColumn &column : itemColumns) {
        const QString heading = QString::fromUtf8(column.heading);
        QRectF box(column.x, top, column.width, rowHeight);
        // "% Desc." is the only centred heading, and it gets a box of its own instead of its
        // column's.
        if (column.headingAlign == Align::Center)
            box = QRectF(234.0, top, 17.1, rowHeight);
        band.texts.push_back(text(heading, heading, box, column.headingAlign, true));
    }
    band.height = top + rowHeight;
    band.rules.push_back(rule(band.height));
    return band;
}

Band ProposalReportBuilder::itemRow(const ReportItemRow &row) const
{
    // A missing unit price or total goes through formatAmount and prints as a zero amount; a
    // missing discount prints as 0.
    const QString values[] = {
        QString::number(row.CD_ITEM),
        row.DS_ITEM,
        row.DS_MARCA,
        row.UN_MEDIDA,
        formatQuantity(row.QT_ITEM),
        formatAmount(row.VL_UNITARIO),
        formatGeneralNumber(row.PERC_DESC),
        formatAmount(row.VL_TOTAL),
    };
    static const QString names[] = {
        QStringLiteral("CD_ITEM"),
        QStringLiteral("DS_ITEM"),
        QStringLiteral("DS_MARCA"),
        QStringLiteral("UN_MEDIDA"),
        QStringLiteral("QT_ITEM"),
        QStringLiteral("VL_UNITARIO"),
        QStringLiteral("PERC_DESC"),
        QStringLiteral("VL_TOTAL"),
    };
    Band band;
    band.height = rowHeight;
    // The index runs in step through itemColumns, values and names.
    for (int i = 0; i < 8; ++i) {
        const ItemColumn &column = itemColumns[i];
        // Description, brand and unit wrap; the numbers stay on one line.
        const bool grows = i >= 1 && i <= 3;
        QRectF box(column.x, 0, column.width, rowHeight);
        // Example: the description box spans 14 to 94 mm, but the brand column starts at 94, so
        // its right edge becomes 92 and it wraps within 78 mm less padding.
        if (grows)
            box.setRight(std::min(box.right(), itemColumns[i + 1].x - columnGap));
        addGrowing(band, text(names[i], values[i], box, column.itemAlign, false, grows));
    }
    // The dotted rule under the item, kept on the item's page.
    band.rules.push_back(rule(band.height + 0.2, ruleWidth, RuleLine::Style::Dotted));
    // The extra 0.4 mm keeps the dotted rule inside the band, so page breaking cannot part it from
    // its item.
    band.height += 0.4;
    return band;
}

// The caption and the amount of a lot or grand total, right-aligned at the right edge.
void ProposalReportBuilder::addTotal(
    Band &band, const QString &caption, const QString &name, const MoneySum &amount,
    QRectF captionBox) const
{
    // The amount's box runs from 247.8 to 276.8 mm, the right edge; the caller places the caption.
    band.texts.push_back(text(caption, caption, captionBox, Align::Right, true));
    band.texts.push_back(text(name,
                              amount.text(4),
                              {247.8, captionBox.top(), 29.0, captionBox.height()},
                              Align::Right,
                              true));
}

void ProposalReportBuilder::endLot()
{
    // A lot's total never opens a page alone: its last row goes over with it.
    m_flow.back().keepWithNext = true;
    // endLot must run before the next lot heading or closing block is pushed, since it marks
    // whichever band is last in the flow.
    m_flow.push_back(lotFooter());
}

Band ProposalReportBuilder::lotFooter()
{
    Band band;
    band.height = rowHeight;
    addTotal(band,
             QStringLiteral("Total por lote: R$"),
             QStringLiteral("total_lote"),
             total_lote,
             {206.7, 0.4, 40.0, 4.6});
    // Cleared only after its amount went into the footer, so the next lot starts from zero.
    total_lote = MoneySum();
    return band;
}

Band ProposalReportBuilder::closingBlock()
{
    Band band;
    band.height = closingBlockHeight;
    // Holds the rows since the previous closing block; build() pushes one closing block for each
    // tender year, so each year shows its own grand total.
    addTotal(band,
             QStringLiteral("Total geral: R$"),
             QStringLiteral("total_geral"),
             total_geral,
             {206.7, 0, 40.0, rowHeight});
    // The reset is what makes the next year's total start from zero.
    total_geral = MoneySum();

    band.texts.push_back(text(QStringLiteral("Observações:"),
                              QStringLiteral("Observações:"),
                              {0, 6.0, 25.5, rowHeight},
                              Align::Left,
                              true));
    TextBox observations = text(QStringLiteral("gObs"),
                                m_data.gObs,
                                {26.2, 6.0, pageWidth - 26.2, rowHeight},
                                Align::Justify,
                                true,
                                true);
    // Long observations push the rest of the block down instead of being cut.
    const double extra = std::max(0.0, observations.box.height() - observationsRoom);
    band.texts.push_back(std::move(observations));

    // Example: observations that wrap into a 20 mm box exceed their 14 mm room by 6, so
    // "Validade:" moves from 20 to 26 mm and the band grows from 40.5 to 46.5 mm.
    const double y = 20.0 + extra;
    band.texts.push_back(text(QStringLiteral("Validade:"),
                              QStringLiteral("Validade:"),
                              {0, y, 25.5, rowHeight},
                              Align::Left,
                              true));
    band.texts.push_back(text(QStringLiteral("gDtValidade"),
                              m_data.gDtValidade,
                              {26.2, y, 22.4, rowHeight},
                              Align::Left,
                              true));
    band.texts.push_back(text(QStringLiteral("Prazo de entrega:"),
                              QStringLiteral("Prazo de entrega:"),
                              {0, y + 5.8, 25.5, rowHeight},
                              Align::Left,
                              true));
    band.texts.push_back(text(QStringLiteral("gDtPrazo"),
                              m_data.gDtPrazo,
                              {26.2, y + 5.8, 22.2, rowHeight},
                              Align::Left,
                              true));
    // The signature has no value; its underscores and caption become its two lines, and
    // signatureFieldBox finds it by its name.
    TextBox signature = text(
        QStringLiteral("signature"), QString(), {111.4, y + 12.5, 54.1, 8.0}, Align::Center, true);
    signature.lines
        = QStringList{QString(34, QLatin1Char('_')), QStringLiteral("Carimbo/Assinatura")};
    // Since lines is not empty, shownLines() returns these two lines; the joined text serves
    // lookups.
    signature.text = signature.lines.join(QLatin1Char('\n'));
    band.texts.push_back(std::move(signature));
    band.height += extra;
    return band;
}

PageModel ProposalReportBuilder::build()
{
    const std::vector<ReportItemRow> &rows = m_data.rows;
    addTitleBlock();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ReportItemRow &row = rows[i];
        // A year change always counts as a lot change: year A lot 1 followed by year B lot 1
        // closes the first lot, adds a closing block and opens a new heading.
        const bool yearChanges = i == 0 || row.AA_LICITACAO != rows[i - 1].AA_LICITACAO;
        const bool lotChanges = yearChanges || row.NO_LOTE != rows[i - 1].NO_LOTE;
        // The order matters: the old lot's footer comes first, then the year's closing block, then
        // the new heading.
        if (i > 0 && lotChanges)
            endLot();
        if (i > 0 && yearChanges)
            m_flow.push_back(closingBlock());
        if (lotChanges)
            m_flow.push_back(lotHeading(row));
        m_flow.push_back(itemRow(row));
        // A missing total adds 0 to both sums.
        const double itemTotal = row.VL_TOTAL.value_or(0.0);
        total_lote.add(itemTotal);
        total_geral.add(itemTotal);
        // Reports every 200 rows and once more at the end: 450 rows report 200, 400 and then 450.
        if (m_progress && (i + 1) % progressStep == 0)
            m_progress(int(i + 1), int(rows.size()));
    }
    // With no rows no lot was opened, so there is no lot footer to add.
    if (!rows.empty())
        endLot();
    // Without items the proposal still gets its heading and its signed closing block.
    m_flow.push_back(closingBlock());

    // 190 mm is the printable height of the default paper and margins (210 - 10 - 10), which
    // leaves 170 mm between the header and the footer.
    const double bodyHeight = 190.0 - pageHeaderHeight - pageFooterHeight;
    std::vector<Band> bands;
    bands.reserve(m_flow.size());
    for (Band &band : m_flow) {
        // A band taller than the body is cut into pieces that each fit, unless nothing could be
        // cut from it.
        if (band.height <= bodyHeight + epsilon) {
            bands.push_back(std::move(band));
            continue;
        }
        for (Band &piece : splitBand(std::move(band), bodyHeight))
            bands.push_back(std::move(piece));
    }
    // The moved-from bands are dropped to free their memory before the pages are filled.
    m_flow.clear();

    std::vector<BandExtent> extents;
    extents.reserve(bands.size());
    for (const Band &band : bands)
        extents.push_back({band.height, band.keepWithNext});
    const std::vector<BandPlacement> placements = breakPages(extents, bodyHeight);

    PageModel model;
    // The flow always ends with a closing block, so there is always at least one placement; one
    // page is the floor.
    const int pageCount = placements.empty() ? 1 : placements.back().page + 1;
    model.pages.resize(pageCount);
    for (size_t i = 0; i < bands.size(); ++i) {
        // Body bands sit below the header, at the offset breakPages gave them.
        appendBand(model.pages[placements[i].page],
                   std::move(bands[i]),
                   pageHeaderHeight + placements[i].top);
    }
    // Headers and footers are added after the body because the footer needs the final page count.
    for (int page = 0; page < pageCount; ++page) {
        ReportPage &target = model.pages[page];
        appendBand(target, pageHeader(), 0.0);
        appendBand(target, pageFooter(page + 1, pageCount), 190.0 - pageFooterHeight);
    }
    if (m_progress)
        m_progress(int(rows.size()), int(rows.size()));
    return model;
}

} // namespace

// Places bands from top to bottom, page after page. A keepWithNext chain that does not fit the
// rest of the current page but fits an empty one moves whole to a new page; a chain taller than a
// page is placed band by band. A band on an empty page is always placed, even when it is taller
// than the body.
std::vector<BandPlacement> breakPages(const std::vector<BandExtent> &bands, double bodyHeight)
{
    std::vector<BandPlacement> placements;
    placements.reserve(bands.size());
    int page = 0;
    double used = 0;
    const auto fits = [&](double height) {
        return used + height <= bodyHeight + epsilon;
    };
    size_t i = 0;
    while (i < bands.size()) {
        size_t last = i;
        double groupHeight = bands[i].height;
        // The chain ends at the first band without keepWithNext, or at the last band.
        while (last + 1 < bands.size() && bands[last].keepWithNext) {
            ++last;
            groupHeight += bands[last].height;
        }
        // Example: with 160 of 170 mm used, a 10 mm lot heading and a 5.4 mm item need 15.4 mm, so
        // both start the next page.
        if (used > 0 && !fits(groupHeight) && groupHeight <= bodyHeight + epsilon) {
            ++page;
            used = 0;
        }
        for (; i <= last; ++i) {
            // Inside a chain that fit, or that moved to a fresh page, no band breaks here; only
            // chains taller than a page reach this.
            if (used > 0 && !fits(bands[i].height)) {
                ++page;
                used = 0;
            }
            placements.push_back({page, used});
            used += bands[i].height;
        }
    }
    return placements;
}

// Cuts a band into pieces no taller than maxHeight, each measured from 0. Texts wholly above a cut
// stay, texts below move on, and a text that crosses the cut keeps the lines that fit above it and
// continues at the top of the next piece. A rule goes by the height of its first point.
std::vector<Band> splitBand(Band band, double maxHeight)
{
    std::vector<Band> pieces;
    while (band.height > maxHeight + epsilon) {
        const double cut = maxHeight;
        Band first;
        Band rest;
        // What the band is kept with follows its last piece.
        rest.keepWithNext = band.keepWithNext;
        first.height = cut;
        rest.height = band.height - cut;
        for (TextBox &t : band.texts) {
            if (t.box.bottom() <= cut + epsilon) {
                first.texts.push_back(std::move(t));
                continue;
            }
            if (t.box.top() >= cut - epsilon) {
                t.box.translate(0, -cut);
                rest.texts.push_back(std::move(t));
                continue;
            }
            // The text crosses the cut: the lines above it stay, the others go on.
            const QStringList lines = t.shownLines();
            // The padding is the room the box keeps around its centred block of lines, half above
            // the block and half below.
            const double padding = (t.box.height() - lines.size() * t.lineHeight) / 2;
            // Example: a box 10 mm above the cut with 0.5 mm padding and 4 mm lines keeps
            // floor((10 - 1) / 4) = 2 lines; with no line height nothing is kept.
            const int kept
                = t.lineHeight > 0
                      ? int(std::floor((cut - t.box.top() - 2 * padding) / t.lineHeight + epsilon))
                      : 0;
            if (kept <= 0) {
                // No line fits above the cut, so the whole text starts the next piece.
                t.box.moveTop(0);
                rest.texts.push_back(std::move(t));
                continue;
            }
            TextBox head = t;
            head.lines = lines.mid(0, kept);
            head.box.setHeight(kept * t.lineHeight + 2 * padding);
            // The head's last line is justified like the others, since its sentence goes on in the
            // next piece.
            head.justifyLastLine = true;
            // Each part's text becomes its lines joined by spaces.
            head.text = head.lines.join(QLatin1Char(' '));
            first.texts.push_back(std::move(head));
            t.lines = lines.mid(kept);
            t.text = t.lines.join(QLatin1Char(' '));
            t.box = QRectF(
                t.box.left(), 0, t.box.width(), t.lines.size() * t.lineHeight + 2 * padding);
            rest.texts.push_back(std::move(t));
        }
        for (RuleLine &r : band.rules) {
            if (r.line.y1() <= cut + epsilon) {
                first.rules.push_back(r);
            } else {
                r.line.translate(0, -cut);
                rest.rules.push_back(r);
            }
        }
        // A text moved whole can reach below band.height - cut, so the rest grows to hold it.
        for (const TextBox &t : rest.texts)
            rest.height = std::max(rest.height, t.box.bottom());
        pieces.push_back(std::move(first));
        if (rest.height >= band.height - epsilon) { // nothing could be cut off
            pieces.push_back(std::move(rest));
            return pieces;
        }
        // Otherwise the rest, now shorter, is cut again until it fits.
        band = std::move(rest);
    }
    pieces.push_back(std::move(band));
    return pieces;
}

// Progress, when set, gets the rows done and the row count.
PageModel buildProposalReport(const ReportData &data, const BuildProgress &progress)
{
    return ProposalReportBuilder(data, progress).build();
}

// Where a signature goes on the last page, in millimetres from the paper's top-left corner; none
// when there are no pages or no signature line.
std::optional<QRectF> signatureFieldBox(const PageModel &model)
{
    if (model.pages.empty())
        return std::nullopt;
    const std::vector<TextBox> &texts = model.pages.back().texts;
    // Searching from the end finds the last closing block's signature when several tender years
    // make several.
    const auto line = std::find_if(texts.rbegin(), texts.rend(), [](const TextBox &box) {
        return box.name == QLatin1String("signature");
    });
    if (line == texts.rend())
        return std::nullopt;
    // Between the end of the observations' room and the underscores, wider than the line, so
    // the underscores stay visible under it: room for four lines of readable text.
    constexpr double width = 80.0;
    constexpr double height = 13.5;
    const QRectF &box = line->box;
    // Centred on the signature box with its bottom 1.5 mm below the box's top; the margins turn
    // printable-area positions into paper ones. Example: a box from 111.4 mm, 54.1 wide, centres
    // the field at 138.45, from 98.45 to 178.45 mm, then 10 mm more.
    const QRectF field(box.center().x() - width / 2, box.top() + 1.5 - height, width, height);
    return field.translated(model.margins.left(), model.margins.top());
}
