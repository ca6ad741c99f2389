#include "LancamentoProposta.h"

#include "CommandGuard.h"

#include <QAction>

TFLancamentoProposta *FLancamentoProposta = nullptr;

TFLancamentoProposta::TFLancamentoProposta(QWidget *parent)
    : TFPadraoGeral(parent)
{
    setObjectName(QStringLiteral("FLancamentoProposta"));
    setWindowTitle(QStringLiteral("Norvale - Ofertix"));
    setFixedWindow(QSize(846, 680));

    ActSairProposta = addWindowAction(QStringLiteral("ActSairProposta"), QStringLiteral("Sair"),
                                      QKeySequence(Qt::CTRL | Qt::Key_F4),
                                      imgCadastro().value(12));
    connect(ActSairProposta, &QAction::triggered, this, [this] {
        runGuarded(this, [this] { bbtSairClick(); });
    });

}

TFLancamentoProposta::~TFLancamentoProposta() = default;

void TFLancamentoProposta::bbtSairClick()
{
    close();
}
