// A status line's text that never widens its window: drawn on one line and cut with an ellipsis
// where the room it is given ends, with the whole text as its tool tip.
#pragma once

#include <QLabel>

class StatusLabel : public QLabel {
public:
    explicit StatusLabel(QWidget* parent = nullptr);

    // Asks for no more width than the label's minimum width, whatever its text.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // True when the text does not fit the label's present width.
    bool Elided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Sets a status text and its tool tip: the whole text, or none for a text of blanks only.
void SetStatusText(QLabel* label, const QString& text);
