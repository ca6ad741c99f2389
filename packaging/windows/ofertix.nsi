; The Windows installer, made with NSIS by tools/windows/build.sh from build-windows/deploy:
;   makensis -INPUTCHARSET UTF8 -DVERSION=9.11.2.1 -DDIST=... -DICON=... -DOUTFILE=... ofertix.nsi
; Installs for every user into Program Files; /S installs silently, and the uninstaller
; takes /S too.
; A 64-bit installer for a 64-bit program (Unicode).
Target amd64-unicode
!include "MUI2.nsh"
!include "x64.nsh"

!ifndef VERSION
  !error "Pass the version of project() in CMakeLists.txt: -DVERSION=..."
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ofertix"
!define APPLICATION_KEY "Software\Classes\Applications\ofertix.exe"

Name "Ofertix"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Ofertix"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Ofertix ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductName" "Ofertix"
VIAddVersionKey /LANG=1046 "CompanyName" "Norvale"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalação do Ofertix"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "Norvale"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\ofertix.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "O Ofertix precisa do Windows de 64 bits." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Ofertix"
  SetShellVarContext all
  ; A new version replaces the old one's files: none of the old stays behind.
  RMDir /r "$INSTDIR"
  SetOutPath "$INSTDIR"
  File /r "${DIST}\*.*"
  WriteUninstaller "$INSTDIR\desinstalar.exe"

  CreateShortcut "$SMPROGRAMS\Ofertix.lnk" "$INSTDIR\ofertix.exe" "" "$INSTDIR\ofertix.exe" 0

  ; "Abrir com" offers Ofertix for the body's .TXT files; the default program stays as it was.
  WriteRegStr HKLM "${APPLICATION_KEY}" "FriendlyAppName" "Ofertix"
  WriteRegStr HKLM "${APPLICATION_KEY}\SupportedTypes" ".txt" ""
  WriteRegStr HKLM "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\ofertix.exe" "%1"'
  WriteRegStr HKLM "Software\Classes\.txt\OpenWithList\ofertix.exe" "" ""

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Ofertix"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Norvale"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ofertix.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Ofertix.lnk"
  DeleteRegKey HKLM "${APPLICATION_KEY}"
  DeleteRegKey HKLM "Software\Classes\.txt\OpenWithList\ofertix.exe"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  RMDir /r "$INSTDIR"
SectionEnd
