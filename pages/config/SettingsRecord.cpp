/*
 * Defines CurrentSettings, the one settings record shared program-wide.
 */
#include "pages/config/SettingsRecord.h"

stDataInfo CurrentSettings;
