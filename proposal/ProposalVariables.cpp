/*
 * Defines the program-wide proposal variables and copies them to and from a ProposalValues. One
 * table pairs each ProposalValues member with its variable, and both directions run over that
 * table. proposalValuesFromVariables() reads the table into a fresh value, and
 * setProposalVariables() writes it back. A field missing from the table is lost in both
 * directions, and adding a pair updates both at once. The observations have no variable and are
 * not in the table.
 */
#include "proposal/ProposalVariables.h"

#include "proposal/ProposalValues.h"

QString gStrCaminhoArquivo;
bool gBolCarregarArquivo = false;
QString gStrLinha;
QString gStrResto;
int gIntPosicao = 0;
QString gStrTipoRegistro;
// The only loading-state variable carried by ProposalValues, as intPosCpf.
int gIntPosCpf = 0;
QString gStrTpModalidade;
QString gStrAnoLicitacao;
QString gStrNoLicitacao;
QString gStrNoLote;
QString gStrDsLote;
QString gStrMmDescricao;
QString gStrFlVlrPerc;
QString gStrCdFornecedor;
QString gStrNmFornecedor;
QString gStrTipoDocumento;
QString gStrDocumento;
QString gStrCpfCnpj;
QString gStrRua;
QString gStrNumRua;
QString gStrBairro;
QString gStrCep;
QString gStrCidade;
QString gStrUF;
QString gStrCodPorte;
QString gStrPorteEmpresarial;
QString gStrCriterio;
QString gStrAvaliacao;
QString gStrLocalAbertura;
QString gStrDtAbertura;
QString gStrHoraAbertura;
QString gStrDtEntrega;
QString gStrHoraEntrega;
QString gStrCondPagto;
QString gStrObjeto;
QString gStrUgEstado;
QString gStrUgCidade;
QString gStrUgCNPJ;
QString gStrDtValidade;
QString gStrDtPrazo;

namespace {

// Each member of ProposalValues with its program-wide variable.
template<typename Values, typename Copy>
void forEachVariable(Values &v, Copy &&copy)
{
    // Each call passes the member first and the variable second. The two lambdas rely on this
    // order to decide which side is assigned.
    copy(v.tpModalidade, gStrTpModalidade);
    copy(v.anoLicitacao, gStrAnoLicitacao);
    copy(v.noLicitacao, gStrNoLicitacao);
    copy(v.noLote, gStrNoLote);
    copy(v.dsLote, gStrDsLote);
    copy(v.mmDescricao, gStrMmDescricao);
    copy(v.flVlrPerc, gStrFlVlrPerc);
    copy(v.cdFornecedor, gStrCdFornecedor);
    copy(v.nmFornecedor, gStrNmFornecedor);
    copy(v.tipoDocumento, gStrTipoDocumento);
    copy(v.documento, gStrDocumento);
    copy(v.cpfCnpj, gStrCpfCnpj);
    copy(v.rua, gStrRua);
    copy(v.numRua, gStrNumRua);
    copy(v.bairro, gStrBairro);
    copy(v.cep, gStrCep);
    copy(v.cidade, gStrCidade);
    copy(v.uf, gStrUF);
    copy(v.codPorte, gStrCodPorte);
    copy(v.porteEmpresarial, gStrPorteEmpresarial);
    copy(v.criterio, gStrCriterio);
    copy(v.avaliacao, gStrAvaliacao);
    copy(v.localAbertura, gStrLocalAbertura);
    copy(v.dtAbertura, gStrDtAbertura);
    copy(v.horaAbertura, gStrHoraAbertura);
    copy(v.dtEntrega, gStrDtEntrega);
    copy(v.horaEntrega, gStrHoraEntrega);
    copy(v.condPagto, gStrCondPagto);
    copy(v.objeto, gStrObjeto);
    copy(v.ugEstado, gStrUgEstado);
    copy(v.ugCidade, gStrUgCidade);
    copy(v.ugCNPJ, gStrUgCNPJ);
    copy(v.dtValidade, gStrDtValidade);
    copy(v.dtPrazo, gStrDtPrazo);
    copy(v.intPosCpf, gIntPosCpf);
}

} // namespace

ProposalValues proposalValuesFromVariables()
{
    ProposalValues values;
    // Starts from a default-constructed ProposalValues. Members that have no pair in the table,
    // such as the observations, keep that default.
    forEachVariable(values, [](auto &member, const auto &variable) { member = variable; });
    return values;
}

void setProposalVariables(const ProposalValues &values)
{
    // Values is deduced as const ProposalValues here, so the member side can only be read and only
    // the variables change.
    forEachVariable(values, [](const auto &member, auto &variable) { variable = member; });
}
