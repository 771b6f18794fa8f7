// Keeps child widgets at fixed distances from the sides of their parent they are anchored to, as
// the page and the editor are laid out at fixed positions that follow the window's size.
#pragma once

#include <QObject>
#include <QRect>
#include <map>

class QWidget;

class AnchorLayout : public QObject {
public:
    enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };

    explicit AnchorLayout(QWidget* parent);

    // Puts the widget at the given bounds in the parent's coordinates and keeps the distances to
    // the anchored sides from now on.
    void Place(QWidget* widget, int left, int top, int width, int height, int anchors = Left | Top);
    // Takes the widget's present bounds as its new distances (after code has moved it).
    void Refresh(QWidget* widget);
    // Applies the distances to the parent's present size.
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        int anchors = Left | Top;
        int left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0;
    };
    void Record(QWidget* widget, Entry& entry);
    QWidget* parent_;
    std::map<QWidget*, Entry> entries_;
};
