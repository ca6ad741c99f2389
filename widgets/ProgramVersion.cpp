/*
 * Returns the version string the build defines, and the status-bar text built from it.
 */
#include "widgets/ProgramVersion.h"

#ifndef OFERTIX_VERSION
#error "OFERTIX_VERSION comes from the build (project VERSION in CMakeLists.txt)"
#endif

QString programVersion()
{
    return QStringLiteral(OFERTIX_VERSION);
}

QString versionPanelText()
{
    return QStringLiteral("Versão ") + programVersion();
}
