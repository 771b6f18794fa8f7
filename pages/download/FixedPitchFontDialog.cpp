/*
 * Provides a font dialog that offers only fixed-pitch families, counting dual-width ones, plus the
 * test it filters by. IsFixedPitchFamily asks Qt first and then fontconfig, where a spacing of
 * dual or wider counts, and caches the answer per family string. The dialog locates its own family
 * list among its child views, hides the rows that fail the test, and filters again whenever that
 * list's model is reset; ListedFamilies reads back the rows left visible.
 */
#include "pages/download/FixedPitchFontDialog.h"

#include <QFontDatabase>
#include <QHash>
#include <QListView>
#include <QStringListModel>
#include <fontconfig/fontconfig.h>

namespace {

// Qt names a family found at several foundries "Family [foundry]".
QString BareFamily(const QString& family)
{
    const int bracket = family.indexOf(QLatin1String(" ["));
    // " [" must come after the first character and the text must end in "]": "Sans [Foundry]"
    // gives "Sans", while "[X]" stays as it is.
    return bracket > 0 && family.endsWith(QLatin1Char(']')) ? family.left(bracket) : family;
}

bool FontconfigFixedOrDual(const QString& family)
{
    const QByteArray name = BareFamily(family).toUtf8();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    // Only the spacing property is fetched for each matching face.
    FcObjectSet* objects = FcObjectSetBuild(FC_SPACING, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    bool fixed = false;
    for (int i = 0; set && i < set->nfont && !fixed; ++i) {
        int spacing = FC_PROPORTIONAL;
        // One face of the family reaching dual, mono or charcell spacing is enough; a face without
        // a spacing value counts as proportional, and an empty or failed list gives false.
        if (FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_DUAL)
            fixed = true;
    }
    if (set) FcFontSetDestroy(set);
    return fixed;
}

// The family list of the dialog: the list view whose entries are installed families.
QListView* FamilyList(const QFontDialog* dialog)
{
    // A dialog list counts as the family list when its first entry is an installed family; without
    // such a list the callers do nothing.
    const QStringList installed = QFontDatabase::families();
    for (QListView* view : dialog->findChildren<QListView*>()) {
        auto* model = qobject_cast<QStringListModel*>(view->model());
        if (!model) continue;
        const QStringList names = model->stringList();
        if (!names.isEmpty() && installed.contains(names.first())) return view;
    }
    return nullptr;
}

}  // namespace

bool IsFixedPitchFamily(const QString& family)
{
    // Kept for the life of the process and keyed by the full name, foundry bracket included, so
    // each family is tested once.
    static QHash<QString, bool> known;
    const auto it = known.constFind(family);
    if (it != known.constEnd()) return it.value();
    // fontconfig is asked only when Qt does not report the family as fixed-pitch.
    const bool fixed = QFontDatabase::isFixedPitch(family) || FontconfigFixedOrDual(family);
    known.insert(family, fixed);
    return fixed;
}

TFixedPitchFontDialog::TFixedPitchFontDialog(QWidget* parent) : QFontDialog(parent)
{
    // The filtering works on the dialog's own Qt child widgets, which only the non-native dialog
    // has.
    setOption(QFontDialog::DontUseNativeDialog);
    if (QListView* list = FamilyList(this)) {
        // The dialog rebuilds its family list when the writing system changes: filter it again.
        connect(list->model(), &QAbstractItemModel::modelReset, this, [this] { FilterFamilies(); });
    }
    // Runs once at construction, since the list is already filled before any reset comes.
    FilterFamilies();
}

QStringList TFixedPitchFontDialog::ListedFamilies() const
{
    QStringList listed;
    QListView* list = FamilyList(this);
    auto* model = list ? qobject_cast<QStringListModel*>(list->model()) : nullptr;
    if (!model) return listed;
    const QStringList names = model->stringList();
    for (int row = 0; row < names.size(); ++row)
        if (!list->isRowHidden(row)) listed << names.at(row);
    return listed;
}

void TFixedPitchFontDialog::FilterFamilies()
{
    // The rows stay in the dialog's own list (it finds families by their row); the others are
    // hidden.
    QListView* list = FamilyList(this);
    auto* model = list ? qobject_cast<QStringListModel*>(list->model()) : nullptr;
    if (!model) return;
    const QStringList names = model->stringList();
    // Hiding a row leaves the row numbers unchanged, so the dialog's row-based lookups still hold.
    for (int row = 0; row < names.size(); ++row) list->setRowHidden(row, !IsFixedPitchFamily(names.at(row)));
}
