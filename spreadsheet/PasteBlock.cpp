/*
 * Turns tab-separated clipboard text into rows of cells and back, and plans a paste over the item
 * grid. plan lays parsed rows over the given item ids and fields, while planCells takes cells that
 * each name their item and field. Both read every cell through CellValues as typing would,
 * collecting refusals, counts and an EditStep that only holds values that change. problemsMessage
 * turns a plan's refusals and overflows into one message for the user.
 */
#include "spreadsheet/PasteBlock.h"

#include "spreadsheet/CellValues.h"

namespace PasteBlock {

// Rows end at CR LF, CR or LF and cells end at tabs: A, tab, "x<tab>y", CR LF, B gives [[A,
// x<tab>y], [B]].
std::vector<QStringList> parse(QStringView text)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    qsizetype i = 0;
    const qsizetype size = text.size();
    bool cellStarted = false;
    while (i < size) {
        const QChar c = text[i];
        // A quote opens a quoted cell only at a cell's start; elsewhere it is ordinary text.
        if (!cellStarted && c == u'"') {
            // A quoted cell, closed by a quote that is not doubled.
            qsizetype j = i + 1;
            QString quoted;
            bool closed = false;
            while (j < size) {
                if (text[j] == u'"') {
                    if (j + 1 < size && text[j + 1] == u'"') {
                        quoted += u'"';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                quoted += text[j++];
            }
            // Only a cell wholly in quotes is a quoted cell; "12" cm stays as it is.
            if (closed && (j == size || text[j] == u'\t' || text[j] == u'\n' || text[j] == u'\r')) {
                cell = quoted;
                i = j;
                cellStarted = true;
                continue;
            }
        }
        // When the quoted scan fails, i is unchanged and the opening quote falls through to the
        // text branch, so the cell keeps its quotes.
        if (c == u'\t') {
            row << cell;
            cell.clear();
            cellStarted = false;
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            row << cell;
            cell.clear();
            cellStarted = false;
            rows.push_back(row);
            row.clear();
            // CR LF counts as a single break; a lone CR or LF also ends a row.
            i += (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ? 2 : 1;
        } else {
            cell += c;
            cellStarted = true;
            ++i;
        }
    }
    // A trailing line break adds no empty last row, since that break already pushed its row. Text
    // ending in a tab does add a final empty cell.
    if (cellStarted || !row.isEmpty()) {
        row << cell;
        rows.push_back(row);
    }
    return rows;
}

QString compose(const std::vector<QStringList> &rows)
{
    QString text;
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c)
                text += u'\t';
            QString cell = row[c];
            // A cell holding a tab, line break or quote is wrapped in quotes with its inner quotes
            // doubled: a"b becomes "a""b".
            if (cell.contains(u'\t') || cell.contains(u'\n') || cell.contains(u'\r')
                || cell.contains(u'"'))
                cell = u'"' + cell.replace(u'"', QLatin1String("\"\"")) + u'"';
            text += cell;
        }
        // Every row, the last one included, ends in CR LF.
        text += QLatin1String("\r\n");
    }
    return text;
}

namespace {

// One cell read as typing reads it into that item and field: refused cells are said in the
// plan, the others become edits of its step when they change the item.
void planCell(Plan &result, const Proposal &proposal, int id, ItemField field, const QString &text)
{
    // The id indexes proposal.items directly, so it must lie within it.
    const ItemRow &item = proposal.items[size_t(id)];
    const Spreadsheet::Cell cell = Spreadsheet::Cell::fromText(text);
    const CellValues::Reading reading = field == ItemField::DS_MARCA
                                            ? CellValues::readBrand(cell)
                                            : CellValues::readItemPrice(cell, field, item);
    if (reading.refused()) {
        result.refusals << QStringLiteral("Item %1, %2: %3")
                               .arg(item.text(ItemField::CD_ITEM),
                                    gridCaption(field),
                                    reading.error);
        return;
    }
    // A blank cell empties the grid's cell, as typing nothing there does.
    QVariant after = reading.blank
                         ? (field == ItemField::DS_MARCA ? QVariant(QString()) : QVariant())
                         : reading.value;
    // Cells that are not refused all count as pasted, but only a value that differs from what the
    // item holds becomes an edit.
    const QVariant before = item.value(field);
    ++result.pastedCells;
    // A stored brand may be padded with blanks, so a stored "abc   " and a pasted "abc" make no
    // edit.
    const bool samePaddedBrand
        = field == ItemField::DS_MARCA && after.toString() == before.toString().trimmed();
    if (!samePaddedBrand && !ItemEdits::sameValue(before, after))
        result.step.edits.push_back({id, field, before, after});
}

} // namespace

Plan plan(const Proposal &proposal,
          const std::vector<int> &itemIds,
          const std::vector<ItemField> &fields,
          QStringView text)
{
    Plan result;
    result.step.name = QStringLiteral("colagem");
    const std::vector<QStringList> rows = parse(text);
    for (size_t r = 0; r < rows.size(); ++r) {
        const QStringList &cells = rows[r];
        // Rows past the last item id are only counted. With 3 ids, 2 fields and 4 rows of 3 cells,
        // this gives rowsBeyondLot 1, columnsBeyondGrid 1, coveredRows 3 and coveredColumns 2.
        if (r >= itemIds.size()) {
            ++result.rowsBeyondLot;
            continue;
        }
        // A row narrower than the grid gives a negative difference, which the max keeps from
        // lowering the count already held.
        result.columnsBeyondGrid
            = std::max<int>(result.columnsBeyondGrid, int(cells.size()) - int(fields.size()));
        result.coveredRows = int(r) + 1;
        result.coveredColumns
            = std::max(result.coveredColumns, std::min(int(cells.size()), int(fields.size())));
        for (qsizetype c = 0; c < cells.size() && size_t(c) < fields.size(); ++c)
            planCell(result, proposal, itemIds[r], fields[size_t(c)], cells[c]);
    }
    return result;
}

Plan planCells(const Proposal &proposal, const std::vector<CellText> &cells, const QString &name)
{
    Plan result;
    result.step.name = name;
    for (const CellText &cell : cells)
        planCell(result, proposal, cell.itemId, cell.field, cell.text);
    return result;
}

QString problemsMessage(const Plan &plan)
{
    QStringList lines;
    // At most ten refusals are listed, and the rest are summed in one line: 13 refusals show ten
    // lines and "... e mais 3".
    constexpr qsizetype shownRefusals = 10;
    for (qsizetype i = 0; i < plan.refusals.size() && i < shownRefusals; ++i)
        lines << plan.refusals[i];
    if (plan.refusals.size() > shownRefusals)
        lines << QStringLiteral("... e mais %1 valores recusados.")
                     .arg(plan.refusals.size() - shownRefusals);
    if (plan.rowsBeyondLot == 1)
        lines << QStringLiteral("1 linha ficou abaixo do último item do lote.");
    else if (plan.rowsBeyondLot > 1)
        lines << QStringLiteral("%1 linhas ficaram abaixo do último item do lote.")
                     .arg(plan.rowsBeyondLot);
    if (plan.columnsBeyondGrid == 1)
        lines << QStringLiteral("1 coluna ficou à direita da última coluna que aceita valores.");
    else if (plan.columnsBeyondGrid > 1)
        lines << QStringLiteral("%1 colunas ficaram à direita da última coluna que aceita "
                                "valores.")
                     .arg(plan.columnsBeyondGrid);
    // With no refusals and no overflow the message is empty, however many cells were pasted.
    if (lines.isEmpty())
        return QString();
    // The heading follows pastedCells: 0 keeps "Nada foi colado", and 1 and more get the singular
    // and plural counts.
    QString head = QStringLiteral("Nada foi colado:");
    if (plan.pastedCells == 1)
        head = QStringLiteral("Foi colado 1 valor; não foram colados:");
    else if (plan.pastedCells > 1)
        head = QStringLiteral("Foram colados %1 valores; não foram colados:").arg(plan.pastedCells);
    return head + u'\n' + lines.join(u'\n');
}

} // namespace PasteBlock
