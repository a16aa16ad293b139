/*
 * Builds a row of ten tool buttons that drive the client data set behind a TDataSource, and draws
 * their icons in code. The constructor makes one button per NavigateBtn value in enum order, so
 * m_buttons can be indexed by that value. setDataSource ties the source's change signals to
 * updateButtons, which enables each button from the data set's state and position marks. A click
 * runs btnClick through runHandler, and resizeEvent hands the width to layoutButtons, which shares
 * it out among the buttons.
 */
#include "dbnavigator.h"

#include "clientdataset.h"
#include "datasource.h"
#include "messageboxes.h"

#include <QMetaEnum>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

const QColor Ink(32, 32, 32);

// Draws a button's picture on a 16 x 16 grid.
void drawGlyph(QPainter& p, TDBNavigator::NavigateBtn which)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    // Draws a solid triangle with its vertical base at baseX, from y 3.5 to 12.5, and its point at
    // (tipX, 8). A tip left of the base points left, as triangle(6, 11.5) does for nbFirst, while
    // triangle(10.5, 5.5) points right for nbNext.
    const auto triangle = [&p](double tipX, double baseX) {
        const QPointF points[] = {{baseX, 3.5}, {baseX, 12.5}, {tipX, 8}};
        p.drawPolygon(points, 3);
    };
    switch (which) {
    case TDBNavigator::nbFirst:
        p.drawRect(QRectF(3.5, 3.5, 1.5, 9));
        triangle(6, 11.5);
        break;
    case TDBNavigator::nbPrior:
        triangle(5.5, 10.5);
        break;
    case TDBNavigator::nbNext:
        triangle(10.5, 5.5);
        break;
    case TDBNavigator::nbLast:
        triangle(10, 4.5);
        p.drawRect(QRectF(11, 3.5, 1.5, 9));
        break;
    case TDBNavigator::nbInsert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case TDBNavigator::nbDelete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case TDBNavigator::nbEdit: {
        // A pencil, tip down to the left.
        p.translate(8, 8);
        // After the translation to the centre, the 135-degree turn lets the pencil be drawn along
        // the x axis, with the body from -6 to 2.5 and the tip out to 6.5.
        p.rotate(135);
        p.setPen(QPen(Ink, 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(-6, -1.8, 8.5, 3.6));
        p.drawLine(QPointF(-4, -1.8), QPointF(-4, 1.8));
        // The outline pen stays set, so the filled tip gets the same thin edge as the body.
        p.setBrush(Ink);
        const QPointF tip[] = {{2.5, -1.8}, {2.5, 1.8}, {6.5, 0}};
        p.drawPolygon(tip, 3);
        break;
    }
    case TDBNavigator::nbPost: {
        QPen pen(QColor(0, 128, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPointF check[] = {{3, 8.5}, {6.5, 12}, {13, 4.5}};
        p.drawPolyline(check, 3);
        break;
    }
    case TDBNavigator::nbCancel: {
        p.setPen(QPen(QColor(192, 0, 0), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    case TDBNavigator::nbRefresh: {
        // A circular arrow: three quarters of a circle, the head at the top pointing clockwise.
        const QColor blue(0, 84, 166);
        const double radius = 4.5;
        const QPointF centre(7.5, 8.5);
        QPainterPath arc;
        // arcMoveTo starts the path at the 90-degree point, the top of the circle. arcTo then
        // sweeps 270 degrees counter-clockwise through the left and bottom to the right side,
        // which leaves the upper-right quarter open.
        arc.arcMoveTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90);
        arc.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90, 270);
        p.setPen(QPen(blue, 1.8, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        const QPointF top(centre.x(), centre.y() - radius);
        // The head's tip lies 4 units right of the arc's top end and its base 0.5 left of it, 6.4
        // units tall, so it points along the clockwise direction at that point.
        const QPointF head[] = {top + QPointF(4, 0), top + QPointF(-0.5, -3.2), top + QPointF(-0.5, 3.2)};
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawPolygon(head, 3);
        break;
    }
    }
}

QIcon buttonIcon(TDBNavigator::NavigateBtn which)
{
    QIcon icon;
    // Paints the glyph once at 16 pixels and once at 32 with the painter scaled by two, so the
    // same 16-unit drawing fills both and the icon can offer the larger pixmap where more pixels
    // are wanted.
    for (int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.scale(scale, scale);
        drawGlyph(painter, which);
        // Painting must be finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString buttonHint(TDBNavigator::NavigateBtn which)
{
    switch (which) {
    case TDBNavigator::nbFirst:
        return QStringLiteral("First record");
    case TDBNavigator::nbPrior:
        return QStringLiteral("Prior record");
    case TDBNavigator::nbNext:
        return QStringLiteral("Next record");
    case TDBNavigator::nbLast:
        return QStringLiteral("Last record");
    case TDBNavigator::nbInsert:
        return QStringLiteral("Insert record");
    case TDBNavigator::nbDelete:
        return QStringLiteral("Delete record");
    case TDBNavigator::nbEdit:
        return QStringLiteral("Edit record");
    case TDBNavigator::nbPost:
        return QStringLiteral("Post edit");
    case TDBNavigator::nbCancel:
        return QStringLiteral("Cancel edit");
    case TDBNavigator::nbRefresh:
        return QStringLiteral("Refresh data");
    }
    // This is reached only for a value outside the enum, and the tooltip is then empty.
    return {};
}

} // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent)
{
    const QMetaEnum names = QMetaEnum::fromType<NavigateBtn>();
    for (int i = 0; i < ButtonCount; ++i) {
        const auto which = NavigateBtn(i);
        auto* button = new QToolButton(this);
        // Q_ENUM makes the enum known to QMetaEnum, so each button is named after its enumerator,
        // for example "nbFirst", and can be found by that name.
        button->setObjectName(QString::fromLatin1(names.valueToKey(which)));
        button->setIcon(buttonIcon(which));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(buttonHint(which));
        button->setAccessibleName(buttonHint(which));
        // Like speed buttons, they take no focus: clicking one leaves the grid where it is.
        button->setFocusPolicy(Qt::NoFocus);
        // m_flat still holds its default here; setFlat later changes every button at once.
        button->setAutoRaise(m_flat);
        connect(button, &QToolButton::clicked, this,
                [this, which] { runHandler(this, [&] { btnClick(which); }); });
        // Appending in loop order makes m_buttons[i] the button for NavigateBtn(i), which
        // updateButtons, button() and layoutButtons depend on.
        m_buttons.append(button);
    }
    // No data source is set yet, so this call disables every button.
    updateButtons();
}

TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::setDataSource(TDataSource* dataSource)
{
    // Setting the same source again returns here, so its signals are never connected twice.
    if (dataSource == m_dataSource)
        return;
    // The stored links are emptied before the pointer changes, and the new source's links are then
    // kept in m_links.
    m_links.clear();
    m_dataSource = dataSource;
    if (dataSource) {
        // Every notification may change the position marks, the state or emptiness.
        m_links = {
            connect(dataSource, &TDataSource::dataSetChanged, this, &TDBNavigator::updateButtons),
            connect(dataSource, &TDataSource::stateChanged, this, &TDBNavigator::updateButtons),
            connect(dataSource, &TDataSource::recordsReset, this, &TDBNavigator::updateButtons),
            connect(dataSource, &TDataSource::recordInserted, this, &TDBNavigator::updateButtons),
            connect(dataSource, &TDataSource::recordRemoved, this, &TDBNavigator::updateButtons),
            connect(dataSource, &TDataSource::currentChanged, this, &TDBNavigator::updateButtons),
            connect(dataSource, &QObject::destroyed, this, &TDBNavigator::updateButtons),
        };
    }
    // This runs after the switch in every case, including a null source, which leaves all buttons
    // disabled.
    updateButtons();
}

void TDBNavigator::setFlat(bool flat)
{
    m_flat = flat;
    for (QToolButton* button : std::as_const(m_buttons))
        button->setAutoRaise(flat);
}

void TDBNavigator::updateButtons()
{
    const TClientDataSet* ds = m_dataSource ? m_dataSource->linkedDataSet() : nullptr;
    // Without a source, a linked data set or an open data set, every button is off.
    if (!ds || !ds->active()) {
        for (QToolButton* button : std::as_const(m_buttons))
            button->setEnabled(false);
        return;
    }
    const bool editing = ds->state() == dsEdit || ds->state() == dsInsert;
    // bof and eof guard the move buttons in pairs: at bof First and Prior are off, and at eof Next
    // and Last are off. When both hold, all four are off.
    const bool bof = ds->bof();
    const bool eof = ds->eof();
    m_buttons[nbFirst]->setEnabled(!bof);
    m_buttons[nbPrior]->setEnabled(!bof);
    m_buttons[nbNext]->setEnabled(!eof);
    m_buttons[nbLast]->setEnabled(!eof);
    m_buttons[nbInsert]->setEnabled(true);
    m_buttons[nbDelete]->setEnabled(!ds->isEmpty());
    // Edit is off while the record is being edited or inserted, and Post and Cancel are on only
    // then. Insert and Refresh are on whenever the data set is open.
    m_buttons[nbEdit]->setEnabled(!editing);
    m_buttons[nbPost]->setEnabled(editing);
    m_buttons[nbCancel]->setEnabled(editing);
    m_buttons[nbRefresh]->setEnabled(true);
}

void TDBNavigator::btnClick(NavigateBtn which)
{
    TClientDataSet* ds = m_dataSource ? m_dataSource->linkedDataSet() : nullptr;
    if (!ds || !ds->active())
        return;
    // A move or an insert first posts the record, with the text still open in a bound editor (the
    // cache asks its controls for it).
    switch (which) {
    case nbFirst:
        ds->first();
        break;
    case nbPrior:
        ds->prior();
        break;
    case nbNext:
        ds->next();
        break;
    case nbLast:
        ds->last();
        break;
    case nbInsert:
        ds->insert();
        break;
    case nbDelete:
        // With confirmation on, only OK in the box deletes the record; Cancel, or closing the box,
        // leaves it in place.
        if (!m_confirmDelete || confirmBox(QStringLiteral("Delete record?"), this))
            ds->deleteRecord();
        break;
    case nbEdit:
        ds->edit();
        break;
    case nbPost:
        ds->post(); // takes the text still open in a bound editor first, and announces both once
        break;
    case nbCancel:
        ds->cancel();
        break;
    case nbRefresh:
        // The cache's refresh raises BeforeRefresh before anything else: the text in an editor
        // is the refresh's to take or drop, never a reason to stop it here.
        ds->refresh();
        break;
    }
}

QSize TDBNavigator::sizeHint() const
{
    // 25 pixels per button gives 250 by 25 for ten buttons.
    return QSize(ButtonCount * 25, 25);
}

QSize TDBNavigator::minimumSizeHint() const
{
    // At least 10 pixels per button gives 100 by 18.
    return QSize(ButtonCount * 10, 18);
}

void TDBNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The base class runs first, and then the buttons are placed to fill the new size.
    layoutButtons();
}

void TDBNavigator::layoutButtons()
{
    // Each button gets width / 10; the pixels left over are spread evenly along the bar.
    const int total = width();
    const int base = total / ButtonCount;
    const int remainder = total % ButtonCount;
    int x = 0;
    for (int i = 0; i < ButtonCount; ++i) {
        // extra is the rise of (i + 1) * remainder / 10 between neighbours, so the extras add up
        // to the remainder and the last button ends exactly at the right edge. For a width of 253,
        // base is 25 and remainder is 3, and buttons 3, 6 and 9 get one extra pixel each.
        const int extra = (i + 1) * remainder / ButtonCount - i * remainder / ButtonCount;
        // Every button takes the full height of the bar.
        m_buttons[i]->setGeometry(x, 0, base + extra, height());
        x += base + extra;
    }
}
