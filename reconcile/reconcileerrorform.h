#pragma once

#include "recerrormodel.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

class EReconcileError;
class QButtonGroup;
class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class ReconcileGrid;
class TDataSet;

// The modal "Update Error" dialog: shows one failed change field by field and lets the user
// choose what becomes of it.
class TReconcileErrorForm : public QDialog
{
    Q_OBJECT
public:
    // Modal results of the two buttons.
    enum ModalResult { mrOk = 1, mrCancel = 2 };

    TReconcileErrorForm(TDataSet* dataSet, TUpdateKind updateKind, const EReconcileError& reconcileError,
                        QWidget* parent = nullptr);
    ~TReconcileErrorForm() override;

    // Cancel, Esc and the close button all end the dialog with mrCancel.
    void reject() override;

public slots:
    void FormCreate();
    void FormDestroy();
    void UpdateDataSetEditText(int ACol, int ARow, const QString& Value);
    void DisplayFieldValues();
    void UpdateDataSelectCell(int ACol, int ARow, bool& CanSelect);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void ActionGroupClick(QAbstractButton* button, bool checked);

private:
    friend TReconcileAction AskReconcileAction(TDataSet*, TUpdateKind, const EReconcileError&);

    void FitColumnWidths();
    void centreOnScreen();
    std::optional<TReconcileAction> selectedAction() const;
    void bindNewValueCell(int row, TFieldData* fieldRow);

    QLabel* UpdateType = nullptr;
    ReconcileGrid* UpdateData = nullptr;
    QGroupBox* ActionGroup = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QCheckBox* ConflictsOnly = nullptr;
    QLabel* IconImage = nullptr;
    QPlainTextEdit* ErrorMsg = nullptr;
    QCheckBox* ChangedOnly = nullptr;

    TDataSet* SourceDataSet = nullptr;
    const EReconcileError* FailureError = nullptr;
    TUpdateKind FailedKind = TUpdateKind::Modified;
    std::unique_ptr<TFieldRows> FieldRows;
    qint32 ConflictColumn = 0;
    qint32 NewColumn = 0;
    qint32 OldColumn = 0;

    TColumnPlan m_plan;
    QButtonGroup* m_actionButtons = nullptr;
    std::vector<TFieldData*> m_newValueCells; // by grid row: the field row a new-value cell feeds
};

// Shows the dialog for one failed change and returns the user's answer: the selected action on
// OK (writing the corrections first for Correct), Abort otherwise. The dialog is gone on return,
// also when writing a correction throws.
TReconcileAction AskReconcileAction(TDataSet* dataSet, TUpdateKind updateKind,
                                    const EReconcileError& reconcileError);
