#pragma once

#include <QString>

#include <optional>
#include <vector>

// One item as the proposal report prints it. Numbers that may be missing are optional:
// a missing value prints and sums as 0, but it is not the same as a typed 0.
struct ReportItemRow
{
    int NO_LOTE = 0;
    QString DS_LOTE;
    int CD_ITEM = 0;
    QString DS_ITEM;
    QString QT_ITEM; // the quantity as the body's file gives it
    std::optional<double> VL_UNITARIO;
    std::optional<double> VL_TOTAL;
    QString UN_MEDIDA;
    QString DS_MARCA;
    std::optional<double> PERC_DESC;
    std::optional<double> VLR_DESC;
    QString TP_MODALIDADE;
    QString NO_LICITACAO;
    int AA_LICITACAO = 0;
};

// Everything the proposal report shows, already trimmed: each text prints literally.
// The rows come in print order (lot by lot, in the order chosen on screen).
struct ReportData
{
    // The public body's heading.
    QString gUgEstado;
    QString gUgCidade;
    QString gUgCNPJ;

    // The tender.
    QString gTpModalidade;
    QString gNoLicitacao;
    QString gAnoLicitacao;

    // The participant.
    QString gCdFornecedor;
    QString gNmFornecedor;
    QString gCNPJ;
    // The participant's document as the proposal stores it (14 characters, "cpf" and the
    // digits for a CPF): what a signing certificate is held against.
    QString documento;
    QString gPorteEmpresarial;
    QString gRua;
    QString gNumRua;
    QString gBairro;
    QString gCep;
    QString gCidade;
    QString gUF;

    // Opening and conditions.
    QString gCriterio;
    QString gAvaliacao;
    QString gLocalAbertura;
    QString gDtAbertura;
    QString gHoraAbertura;
    QString gDtEntrega;
    QString gHoraEntrega;
    QString gCondPagto;
    QString gObjeto_2;

    // The supplier's closing.
    QString gObs;
    QString gDtValidade;
    QString gDtPrazo;

    // "S" when the report goes on the supplier's letterhead paper.
    QString lStrTimbrado;

    std::vector<ReportItemRow> rows;

    bool onLetterhead() const { return lStrTimbrado == QLatin1String("S"); }
};
