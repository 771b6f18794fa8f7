#include "services/AccessKeys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace accesskeys {

namespace {

bool CanBeKey(QChar c) { return c.isLetterOrNumber(); }

QChar Folded(QChar c) { return c.toCaseFolded(); }

// The caption without any key marking: every single '&' removed, "&&" kept as the escaped "&&".
QString Unmarked(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) {
            out += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
            out += QStringLiteral("&&");
            ++i;
        }
    }
    return out;
}

// The position in the caption of the character its first single '&' marks, or -1.
qsizetype MarkedPosition(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

}  // namespace

QString PlainCaption(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

QChar AccessKey(const QString& caption)
{
    const qsizetype at = MarkedPosition(caption);
    if (at < 0 || !CanBeKey(caption[at])) return QChar();
    return Folded(caption[at]);
}

QString WithAccessKey(const QString& caption, QSet<QChar>* taken)
{
    const QChar own = AccessKey(caption);
    if (!own.isNull() && !taken->contains(own)) {
        taken->insert(own);
        // Only the first marking stays; a '&' that marks nothing is shown as written.
        const qsizetype at = MarkedPosition(caption);
        return Unmarked(caption.left(at - 1)) + QLatin1Char('&') + Unmarked(caption.mid(at));
    }
    const QString bare = Unmarked(caption);
    for (qsizetype i = 0; i < bare.size(); ++i) {
        if (bare[i] == QLatin1Char('&')) {
            ++i;   // an escaped "&&"
            continue;
        }
        if (!CanBeKey(bare[i]) || taken->contains(Folded(bare[i]))) continue;
        taken->insert(Folded(bare[i]));
        return bare.left(i) + QLatin1Char('&') + bare.mid(i);
    }
    return bare;
}

void AssignLevel(const QList<QAction*>& actions)
{
    QList<QAction*> items;
    for (QAction* a : actions) {
        if (!a || a->isSeparator()) continue;
        if (a->isVisible()) {
            items.push_back(a);
        } else if (!AccessKey(a->text()).isNull()) {
            // A hidden menu or item is never reached by its key: it has none.
            a->setText(Unmarked(a->text()));
        }
    }
    // Keys the captions already carry are kept first (the first caption of a key wins it), then
    // the others take the first letter still free.
    QSet<QChar> taken;
    QList<QAction*> rest;
    for (QAction* a : items) {
        const QChar own = AccessKey(a->text());
        if (!own.isNull() && !taken.contains(own)) {
            const QString text = WithAccessKey(a->text(), &taken);
            if (text != a->text()) a->setText(text);
        } else {
            rest.push_back(a);
        }
    }
    for (QAction* a : rest) {
        // A key that another caption of the level won is given up for a free one.
        const QString text = WithAccessKey(Unmarked(a->text()), &taken);
        if (text != a->text()) a->setText(text);
    }
}

void AssignAccessKeys(QMenu* menu)
{
    if (!menu) return;
    const QList<QAction*> actions = menu->actions();
    AssignLevel(actions);
    for (QAction* a : actions) {
        if (a->menu() && a->menu() != menu) AssignAccessKeys(a->menu());
    }
}

void AssignAccessKeys(QMenuBar* bar)
{
    if (!bar) return;
    const QList<QAction*> actions = bar->actions();
    AssignLevel(actions);
    for (QAction* a : actions) AssignAccessKeys(a->menu());
}

}  // namespace accesskeys
