/*
 * Builds the two variants and keeps the running one in a file-local copy, which is the default
 * variant until SetCurrentVariant replaces it.
 */
#include "services/ProgramVariant.h"

namespace {
ProgramVariant g_current;
}

ProgramVariant MedrixVariant() { return ProgramVariant(); }

ProgramVariant TavsetVariant()
{
    ProgramVariant v;
    v.kind = ProgramKind::Tavset;
    v.word = "Tavset";
    v.clientWidth = 760;
    v.clientHeight = 520;
    v.loopbackPrinters = false;
    return v;
}

const ProgramVariant& CurrentVariant() { return g_current; }
void SetCurrentVariant(const ProgramVariant& variant) { g_current = variant; }
