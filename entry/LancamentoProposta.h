#pragma once

#include "PadraoGeral.h"

class QAction;

// The proposal entry window, where the supplier prices the tender lot by lot.
class TFLancamentoProposta : public TFPadraoGeral
{
    Q_OBJECT
public:
    explicit TFLancamentoProposta(QWidget *parent = nullptr);
    ~TFLancamentoProposta() override;

    QAction *ActSairProposta = nullptr;

    void bbtSairClick();
};

extern TFLancamentoProposta *FLancamentoProposta;
