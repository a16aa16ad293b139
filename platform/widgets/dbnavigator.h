#pragma once

#include "connectionset.h"
#include "datasource.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QToolButton;

// The navigator bar: ten buttons that move through, edit, post, cancel and refresh the client
// cache of a data source. Buttons are enabled as the cache's position and state allow.
class TDBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum NavigateBtn {
        nbFirst,
        nbPrior,
        nbNext,
        nbLast,
        nbInsert,
        nbDelete,
        nbEdit,
        nbPost,
        nbCancel,
        nbRefresh
    };
    Q_ENUM(NavigateBtn)
    static constexpr int ButtonCount = nbRefresh + 1;

    explicit TDBNavigator(QWidget* parent = nullptr);
    ~TDBNavigator() override;

    TDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TDataSource* dataSource);

    bool flat() const { return m_flat; }
    void setFlat(bool flat);

    // nbDelete asks "Delete record?" first (on by default).
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }

    QToolButton* button(NavigateBtn which) const { return m_buttons.at(which); }

    // Runs a button's action, as clicking it does. Nothing happens while the data set is
    // closed. Errors (the silent abort too) go to the caller; a click ends them at the button,
    // in the standard error box.
    void btnClick(NavigateBtn which);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateButtons();
    void layoutButtons();

    QList<QToolButton*> m_buttons;
    QPointer<TDataSource> m_dataSource;
    ConnectionSet m_links;
    bool m_flat = false;
    bool m_confirmDelete = true;
};
