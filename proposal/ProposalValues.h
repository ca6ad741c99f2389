#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

// Every value of a proposal that is not a table row: the header record, the participant
// with what loading derives from it, the lot record read last, and the observations. The
// members carry the names the program has always given these values, without the "gStr"
// prefix (nmFornecedor is the participant's name, gStrNmFornecedor of old).
struct ProposalValues
{
    // Lot record read last.
    QString tpModalidade;
    QString anoLicitacao;
    QString noLicitacao;
    QString noLote;
    QString dsLote;
    QString mmDescricao;
    QString flVlrPerc; // the proposal's pricing mode: "1" is discount pricing

    // Participant.
    QString cdFornecedor;
    QString nmFornecedor;
    QString tipoDocumento;
    QString documento;
    QString cpfCnpj;
    QString rua;
    QString numRua;
    QString bairro;
    QString cep;
    QString cidade;
    QString uf;
    QString codPorte;
    QString porteEmpresarial;
    int intPosCpf = 0;

    // Tender header and proposal.
    QString criterio;
    QString avaliacao;
    QString localAbertura;
    QString dtAbertura;
    QString horaAbertura;
    QString dtEntrega;
    QString horaEntrega;
    QString condPagto;
    QString objeto;
    QString ugEstado;
    QString ugCidade;
    QString ugCNPJ;
    QString dtValidade;
    QString dtPrazo;

    // The observations memo's text (no program-wide variable holds it).
    QString observacoes;

    bool operator==(const ProposalValues &) const = default;
};

// Every text value above by its name, for what keeps or compares them one by one (the
// recovery journal). A text value added to the struct and not here fails to compile below.
inline constexpr std::array proposalTextValues{
    std::pair{"tpModalidade", &ProposalValues::tpModalidade},
    std::pair{"anoLicitacao", &ProposalValues::anoLicitacao},
    std::pair{"noLicitacao", &ProposalValues::noLicitacao},
    std::pair{"noLote", &ProposalValues::noLote},
    std::pair{"dsLote", &ProposalValues::dsLote},
    std::pair{"mmDescricao", &ProposalValues::mmDescricao},
    std::pair{"flVlrPerc", &ProposalValues::flVlrPerc},
    std::pair{"cdFornecedor", &ProposalValues::cdFornecedor},
    std::pair{"nmFornecedor", &ProposalValues::nmFornecedor},
    std::pair{"tipoDocumento", &ProposalValues::tipoDocumento},
    std::pair{"documento", &ProposalValues::documento},
    std::pair{"cpfCnpj", &ProposalValues::cpfCnpj},
    std::pair{"rua", &ProposalValues::rua},
    std::pair{"numRua", &ProposalValues::numRua},
    std::pair{"bairro", &ProposalValues::bairro},
    std::pair{"cep", &ProposalValues::cep},
    std::pair{"cidade", &ProposalValues::cidade},
    std::pair{"uf", &ProposalValues::uf},
    std::pair{"codPorte", &ProposalValues::codPorte},
    std::pair{"porteEmpresarial", &ProposalValues::porteEmpresarial},
    std::pair{"criterio", &ProposalValues::criterio},
    std::pair{"avaliacao", &ProposalValues::avaliacao},
    std::pair{"localAbertura", &ProposalValues::localAbertura},
    std::pair{"dtAbertura", &ProposalValues::dtAbertura},
    std::pair{"horaAbertura", &ProposalValues::horaAbertura},
    std::pair{"dtEntrega", &ProposalValues::dtEntrega},
    std::pair{"horaEntrega", &ProposalValues::horaEntrega},
    std::pair{"condPagto", &ProposalValues::condPagto},
    std::pair{"objeto", &ProposalValues::objeto},
    std::pair{"ugEstado", &ProposalValues::ugEstado},
    std::pair{"ugCidade", &ProposalValues::ugCidade},
    std::pair{"ugCNPJ", &ProposalValues::ugCNPJ},
    std::pair{"dtValidade", &ProposalValues::dtValidade},
    std::pair{"dtPrazo", &ProposalValues::dtPrazo},
    std::pair{"observacoes", &ProposalValues::observacoes},
};
// The struct holds these texts and intPosCpf, nothing else.
static_assert(sizeof(ProposalValues)
                  == proposalTextValues.size() * sizeof(QString) + alignof(QString),
              "a text value of ProposalValues is missing from proposalTextValues");

namespace ProposalParticipant {

// "00000000": the participant is not registered with the body and identifies itself.
inline constexpr char unregisteredCode[] = "00000000";
// "00000000000000": no document.
inline constexpr char noDocument[] = "00000000000000";

// The path a save writes: the first "00000000000000" of the file's name replaced by the
// document. A folder's name is left alone: the file stays in its folder.
QString savedPath(const QString &path, const QString &documento);

// "CPF" when the document holds "cpf", otherwise "CNPJ". The letters of an alphanumeric CNPJ
// are capitals, so it never reads as a CPF.
QString documentType(const QString &documento);
// "999.999.999-99" from "cpf" and 11 digits, "99.999.999/9999-99" from the 14 characters of
// a CNPJ, letters of an alphanumeric one kept as they are ("12.ABC.345/01DE-35"); empty for
// no document. Taken by position from the stored 14 characters.
QString formattedDocument(const QString &documento);
// 1-based position of "cpf" in the document, 0 when it is a CNPJ.
int cpfPosition(const QString &documento);

// The five company sizes in the order of the combo box; "-1" is the first.
const QStringList &companySizeEntries();
// Index 0..4 for the codes "-1".."-5", -1 for any other whole number or an empty code;
// no value for a code that is not a whole number.
std::optional<int> companySizeIndex(const QString &codPorte);
// "-1".."-5" for index 0..4, empty otherwise.
QString companySizeCode(int index);

} // namespace ProposalParticipant
