#pragma once

#include <QString>

// The program's version, set in one place: project(VERSION ...) in the top CMakeLists.txt.
QString programVersion();
// The version as the windows' status bars show it: "Versão 9.11.2.1".
QString versionPanelText();
