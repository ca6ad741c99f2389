#pragma once

#include "widgets/PadraoGeral.h"

#include "ui_InformaCaminho.h"

class QAction;
class QFileDialog;

// The main window: the user names the body's proposal file and opens it for entry. Its widgets
// and their places are the form in InformaCaminho.ui; the class holds the behaviour.
class TFInformaCaminho : public TFPadraoGeral, private Ui::TFInformaCaminho
{
    Q_OBJECT
    using Form = Ui::TFInformaCaminho;

public:
    explicit TFInformaCaminho(QWidget *parent = nullptr);
    ~TFInformaCaminho() override;

    using Form::grbCaminho, Form::cxImage1, Form::cxLabel1, Form::edtCaminho, Form::bbtCaminho,
        Form::bbtConfirmar, Form::bbtSair, Form::dxStatusBar1;
    QFileDialog *otdCaminho = nullptr;

    QAction *ActImportar = nullptr;
    QAction *ActSair = nullptr;
    QAction *actBuscarDestino = nullptr;
    QAction *ActHistoricoPrecos = nullptr;
    QToolButton *bbtHistorico = nullptr;

    void bbtConfirmarClick();
    void bbtSairClick();
    void actBuscarDestinoExecute();
    // Where the price history is kept, and importing a folder of proposals into it.
    void bbtHistoricoClick();

    // The file named on the command line: fills the path and confirms it as Ctrl+I does, with
    // the same checks and messages, once the program's event loop runs.
    void openFromCommandLine(const QString &path);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormActivate();

    bool m_activatedOnce = false;
};
