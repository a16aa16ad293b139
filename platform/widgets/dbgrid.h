#pragma once

#include "connectionset.h"
#include "datasource.h"

#include <QPointer>
#include <QTableView>

class DataSetModel;

// The data grid: shows and edits the records of a data source's client cache, one column per
// field, with a row indicator. The current row follows the cache and moves it.
class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TDataSource* dataSource);
    DataSetModel* dataModel() const { return m_model; }

    // The mark of a row in the indicator column: the current record, in edit or in insert.
    enum Indicator { NoIndicator, CurrentIndicator, EditIndicator, InsertIndicator };
    Q_ENUM(Indicator)
    Indicator indicator(int row) const;

    // Font of the column titles.
    QFont titleFont() const;
    void setTitleFont(const QFont& font);

    // Ctrl+Delete asks "Delete record?" first (on by default).
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }

    // The width a column takes when the data set opens: the width of "0" in the grid's font
    // times the field's display width plus 4, at least the title's width plus 4.
    int defaultColumnWidth(int column) const;

    // Writes the text still open in the cell editor into its field; the editor stays open.
    // False when the field refused the text (the error box has told the user).
    bool commitEditor();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void changeEvent(QEvent* event) override;

private:
    void startAutoEdit();
    void syncCurrent();
    void updateIndicator();
    void dropEditor();
    void dataSetStateChanged();
    void focusMoved(QWidget* old, QWidget* now);
    void deleteCurrentRecord();
    void cancelRecord();
    void applyColumnWidths();
    void applyRowHeight();
    void applyInactiveSelection();
    bool ownsWidget(const QWidget* widget) const;

    DataSetModel* m_model;
    QPointer<TDataSource> m_dataSource;
    ConnectionSet m_links;
    // The application's focusChanged. Cut with the members, before ~QWidget moves the focus off
    // the grid and the signal would reach a grid that is half destroyed.
    ConnectionSet m_focusLink;
    bool m_confirmDelete = true;
    bool m_syncing = false;
    bool m_closingEditor = false;
    // The row whose mark the indicator column shows, and the mark.
    int m_markedRow = -1;
    Indicator m_mark = NoIndicator;

    friend class DBGridDelegate;
};
