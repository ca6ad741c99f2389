#pragma once

#include <QString>

// The proposal's header, the participant and the values of the lot record read last.
// They outlive the entry window: a new window starts with what the previous one left
// until its own load replaces them.

// Path of the proposal file as the user typed it in the file selection window.
extern QString gStrCaminhoArquivo;

// Loading and saving state.
extern bool gBolCarregarArquivo;
extern QString gStrLinha;
extern QString gStrResto;
extern int gIntPosicao;
extern QString gStrTipoRegistro;
extern int gIntPosCpf;

// Lot record read last.
extern QString gStrTpModalidade;
extern QString gStrAnoLicitacao;
extern QString gStrNoLicitacao;
extern QString gStrNoLote;
extern QString gStrDsLote;
extern QString gStrMmDescricao;
extern QString gStrFlVlrPerc;

// Participant.
extern QString gStrCdFornecedor;
extern QString gStrNmFornecedor;
extern QString gStrTipoDocumento;
extern QString gStrDocumento;
extern QString gStrCpfCnpj;
extern QString gStrRua;
extern QString gStrNumRua;
extern QString gStrBairro;
extern QString gStrCep;
extern QString gStrCidade;
extern QString gStrUF;
extern QString gStrCodPorte;
extern QString gStrPorteEmpresarial;

// Tender header and proposal.
extern QString gStrCriterio;
extern QString gStrAvaliacao;
extern QString gStrLocalAbertura;
extern QString gStrDtAbertura;
extern QString gStrHoraAbertura;
extern QString gStrDtEntrega;
extern QString gStrHoraEntrega;
extern QString gStrCondPagto;
extern QString gStrObjeto;
extern QString gStrUgEstado;
extern QString gStrUgCidade;
extern QString gStrUgCNPJ;
extern QString gStrDtValidade;
extern QString gStrDtPrazo;

struct ProposalValues;

// The variables above as one value, and back. The observations have no variable: the first
// leaves them empty and the second ignores them. The loading and saving state (gStrLinha ...)
// is not part of a proposal and is left alone.
ProposalValues proposalValuesFromVariables();
void setProposalVariables(const ProposalValues &values);
