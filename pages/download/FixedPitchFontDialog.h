// The font dialog of the Asian font generator: it lists only fixed-pitch fonts, counting the
// dual-width fonts (half-width Latin beside full-width ideographs) that the glyph cells of an
// Asian font are made for, which Qt's own monospaced filter leaves out.
#pragma once

#include <QFontDialog>
#include <QString>

// Whether the installed family draws every character in one cell width, or in the two widths of a
// dual-width font.
bool IsFixedPitchFamily(const QString& family);

class TFixedPitchFontDialog : public QFontDialog {
public:
    explicit TFixedPitchFontDialog(QWidget* parent = nullptr);
    // The families the dialog lists now.
    QStringList ListedFamilies() const;

private:
    void FilterFamilies();
};
