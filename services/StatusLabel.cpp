/*
 * A QLabel that gives only its minimum width in both size hints and paints its own text on one
 * line, elided on the right to fit the room it gets. SetStatusText pairs a text with a tool tip
 * that holds the trimmed text.
 */
#include "services/StatusLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

// However long the text, the label asks only for its minimum width: the layout gives it the room
// there is.
QSize StatusLabel::minimumSizeHint() const
{
    return QSize(minimumWidth(), QLabel::minimumSizeHint().height());
}

QSize StatusLabel::sizeHint() const { return QSize(minimumWidth(), QLabel::sizeHint().height()); }

bool StatusLabel::Elided() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void StatusLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // The contents rectangle is narrowed by the label's margin on every side before eliding, so
    // the ellipsis ends inside the margin.
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), option.palette,
                          isEnabled(), shown, foregroundRole());
}

void SetStatusText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setToolTip(text.trimmed().isEmpty() ? QString() : text.trimmed());
}
