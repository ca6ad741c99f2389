// Any bytes read as a spreadsheet's text table and imported into a proposal: the import
// either refuses the table with ProposalError or plans changes, and every change it counts
// must then be saved as counted. A change the save refuses, or writes as another value,
// is a price the supplier saw in the preview and the body never gets.

#include "proposal/Proposal.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalFormat.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalRules.h"
#include "proposal/ProposalWriter.h"
#include "spreadsheet/ItemEdits.h"
#include "spreadsheet/SpreadsheetImport.h"

#include <QBuffer>
#include <QLocale>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Two lots, quantities from one to a billion, one item already priced; one copy with
// discount pricing. The body's file is Windows-1252 with CR LF.
QByteArray bodyFile(bool discount)
{
    QByteArray file = "C|00000000|Fornecedor|00000000000000|Rua|1|Bairro|88.000-000|Cidade|SC|"
                      "Menor pre\xE7o|Global|Sala 1|01/03/2027|09:00|28/02/2027|18:00|30 dias|"
                      "Objeto|00/00/0000|00/00/0000|Estado de Santa Catarina|"
                      "Prefeitura de Exemplo|12345678000195|Obs||\r\n"
                      "H|Pregao|2027|4|1|Material|Desc|0|\r\n"
                      "A|1|Caneta|000000000010,0000|||UN||||1|1|\r\n"
                      "A|2|Papel|1.234,5000|000000000002,5000||UN|Bic|||2|1|\r\n"
                      "A|3|Clipes|1.000.000.000,0000|||UN||||3|1|\r\n"
                      "A|4|L\xE1pis|0,0001|||UN||||4|1|\r\n"
                      "H|Pregao|2027|4|2|Limpeza|Desc|0|\r\n"
                      "A|1|Sab\xE3o|000000000002,0000|||UN||||11|2|\r\n"
                      "A|2|Detergente|7|||UN||||12|2|\r\n";
    if (discount)
        file.replace("|Desc|0|", "|Desc|1|");
    return file;
}

Proposal load(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    Proposal proposal;
    readProposal(buffer, proposal);
    ProposalRules::recomputeAll(proposal);
    return proposal;
}

[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    std::abort();
}

// The value as the file writes it, read back.
double written(const RealValue &value, ItemField field)
{
    const auto form
        = ProposalFormat::fixedForm(value.value_or(0.0), ProposalRules::writtenDecimals(field));
    return form ? ProposalFormat::numberFromText(*form).value_or(-1) : -1;
}

Proposal g_proposals[2];

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The desktop's language must not matter to the body's file: an English one here.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    g_proposals[0] = load(bodyFile(false));
    g_proposals[1] = load(bodyFile(true));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the pricing; the rest is the table.
    const Proposal &original = g_proposals[data[0] & 1];
    const QByteArray table(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    SpreadsheetImport::ImportPlan plan;
    try {
        const SpreadsheetImport::ImportSheet sheet
            = SpreadsheetImport::readTextTable(table, QStringLiteral("itens.csv"));
        plan = SpreadsheetImport::planImport(original, sheet, {});
    } catch (const ProposalError &) {
        return 0; // refused with a message
    }

    Proposal imported = original;
    ItemEdits::apply(imported, plan.step());
    QByteArray saved;
    try {
        saved = proposalBytes(imported);
    } catch (const ProposalError &error) {
        fail("the import took what the save refuses", error.message());
    }
    const Proposal read = load(saved);
    for (const SpreadsheetImport::ImportChange &change : plan.changes) {
        const ItemRow &item = read.items[size_t(change.itemId)];
        if (change.brandChanges && item.DS_MARCA.trimmed() != change.brandAfter.trimmed())
            fail("a brand was saved otherwise", change.brandAfter + u" / " + item.DS_MARCA);
        if (!change.valueChanges)
            continue;
        const RealValue &value
            = plan.valueField == ItemField::PERC_DESC ? item.PERC_DESC : item.VL_UNITARIO;
        if (written(value, plan.valueField) != written(change.valueAfter, plan.valueField))
            fail("a value was saved otherwise", QString::number(*change.valueAfter, 'g', 17));
    }
    return 0;
}
